#pragma once

#include <optional>
#include <string>

namespace vellomar {

// A random UUID of version 4 (RFC 9562) in the hyphenated lower-case form of 36 characters,
// from the kernel's cryptographic random source. None when the source cannot supply the bytes.
// Any thread.
std::optional<std::string> random_uuid_v4();

}  // namespace vellomar
