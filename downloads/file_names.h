#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The names downloads are saved under: the suggested name made safe for one folder entry,
// and the next free variant of it. Pure functions; any thread.

namespace vellomar::downloads {

// The longest file name most Linux file systems store, in bytes.
inline constexpr std::size_t max_file_name_bytes = 255;

// The name used when nothing of the suggestion is left.
inline constexpr std::string_view fallback_file_name = "download";

// The suggested name as one safe folder entry: only its last path component (after the last
// slash or backslash), without control characters, invalid UTF-8 replaced by U+FFFD, no
// leading dots and no surrounding white space, at most `max_bytes` long (the stem is cut
// at a character boundary, a short extension kept); "download" when nothing is left.
std::string clean_file_name(std::string_view suggested,
                            std::size_t max_bytes = max_file_name_bytes);

// The name with " (n)" before its extension ("report (2).pdf", "archive (1).tar.gz"), the
// stem cut so that the result fits `max_bytes`.
std::string numbered_file_name(std::string_view name, unsigned n,
                               std::size_t max_bytes = max_file_name_bytes);

// The name itself when `taken` says it is free, else the first free numbered variant; none
// when the first 9999 are all taken.
std::optional<std::string> free_file_name(std::string_view name,
                                          const std::function<bool(std::string_view)>& taken,
                                          std::size_t max_bytes = max_file_name_bytes);

}  // namespace vellomar::downloads
