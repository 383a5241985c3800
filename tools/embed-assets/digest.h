#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vellomar::tools {

// SHA-256 as defined in FIPS 180-4, fed in pieces of any size.
class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();

    void update(std::span<const std::uint8_t> bytes);

    void update(std::string_view text);

    // Pads the message and returns its digest; the object is spent afterwards.
    Digest finish();

private:
    void compress(const std::uint8_t* block);

    std::array<std::uint32_t, 8> m_state;
    std::array<std::uint8_t, 64> m_block{};
    std::size_t m_block_used = 0;
    std::uint64_t m_length = 0;
};

Sha256::Digest sha256(std::string_view text);

// Base64 with the standard alphabet and padding (RFC 4648, section 4).
std::string base64_encode(std::span<const std::uint8_t> bytes);

// A content-security source expression for a script: "'sha256-" + Base64(digest) + "'".
std::string script_hash_source(std::string_view script);

}  // namespace vellomar::tools
