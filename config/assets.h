#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellomar::config {

// The embedded asset set: the loader page and its files, stored compressed.

// The bytes answering a request for `path` below the local origin ("" and "/" mean the
// page). Tries the path, then path + ".html", then path + "/index.html", then the page
// itself, so every path yields an asset. Decompresses on each call. Any thread.
std::string asset_for_path(std::string_view path);

// The key of the asset that asset_for_path(path) serves, for picking its content type.
std::string_view asset_key_for_path(std::string_view path);

// The stored asset under exactly `key` ("/loader.js"), decompressed; none when absent.
std::optional<std::string> find_asset(std::string_view key);

// A content type for an asset key, by its extension.
std::string_view content_type_for(std::string_view key);

}  // namespace vellomar::config
