#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomar::tools {

// The whole content of the file at `path`; none when it cannot be opened or read.
std::optional<std::string> read_file(const std::string& path);

// Writes `content` to `path` through a temporary file beside it, so a failed run never leaves
// a half-written output that the build would take as up to date. False on any failure.
bool write_file_atomically(const std::string& path, std::string_view content);

// The bytes as the comma-separated body of a C++ array initializer, 16 to a line.
std::string cpp_byte_list(std::string_view bytes);

// `text` as a C++ string literal with everything but printable ASCII escaped.
std::string cpp_string_literal(std::string_view text);

// Prints "<tool>: <message>" on standard error and returns the exit status of a failed run.
int fail(std::string_view tool, std::string_view message);

}  // namespace vellomar::tools
