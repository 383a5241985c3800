#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellomar::config {

// One file of the embedded asset set, stored Brotli-compressed.
struct EmbeddedAsset {
    std::string_view key;
    std::span<const std::uint8_t> data;
    std::size_t original_size = 0;
};

// The table that the build generates from the web folder, in key order. Static data; any
// thread.
std::span<const EmbeddedAsset> embedded_assets();

// The entry of `table` that answers a request for `path`: the path itself, then path +
// ".html", then path + "/index.html" (one slash when the path ends in one), then
// "/index.html"; "" and "/" mean "/index.html".
// Null only when `table` holds none of these, not even "/index.html".
const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The asset's original bytes; none when the stored data does not decode to exactly
// original_size bytes.
std::optional<std::string> decompress_asset(const EmbeddedAsset& asset);

}  // namespace vellomar::config
