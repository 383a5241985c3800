#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// Reading and writing the small files the program keeps in its configuration folder (the
// window state, the settings). Reads are bounded and never block on something planted at the
// path; writes are atomic and private to the user. Any thread, one writer per file.

namespace vellomar::store {

// What a bounded read found: the text, or the reason it could not be read. A missing file
// is neither (no text, no problem).
struct PrivateFileText {
    std::optional<std::string> text;
    std::optional<std::string> problem;
};

// Reads the file when it is a regular file of at most `max_size` bytes. A FIFO, a folder, a
// device or a larger file is refused unread with the reason.
PrivateFileText read_private_file(const std::filesystem::path& file, std::size_t max_size);

// Writes the text atomically: a temporary file in the same folder, written, flushed and
// synced, then renamed over the old one. The folder is created (mode 0700) when missing and
// the file is readable by the user only. On any failure the old file is left as it was and
// the temporary file is removed; temporaries left by a write that was cut short go as well.
Result<void> write_private_file(const std::filesystem::path& file, std::string_view text);

// A name or key from a file, as a diagnostic line may show it: printable ASCII only, cut to
// 40 characters.
std::string printable_name(std::string_view name);

}  // namespace vellomar::store
