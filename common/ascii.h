#pragma once

// ASCII case, for the protocol and file-name text the program compares byte by byte.
namespace vellomar {

// https://infra.spec.whatwg.org/#ascii-lowercase, for one byte.
constexpr unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c | 0x20) : c;
}

}  // namespace vellomar
