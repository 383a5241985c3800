#include "config/assets.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <brotli/decode.h>

#include "common/ascii.h"
#include "common/diagnostics.h"
#include "config/asset_table.h"

namespace vellomar::config {

namespace {

constexpr std::string_view page_key = "/index.html";

const EmbeddedAsset* find_entry(std::span<const EmbeddedAsset> table, std::string_view key) {
    for (const EmbeddedAsset& asset : table) {
        if (asset.key == key) {
            return &asset;
        }
    }
    return nullptr;
}

std::string decompress_or_die(const EmbeddedAsset& asset) {
    auto bytes = decompress_asset(asset);
    if (!bytes) {
        // The table is generated and compiled in; bad data there is a broken build.
        fatal("embedded asset " + std::string(asset.key) + " does not decompress");
    }
    return std::move(*bytes);
}

const EmbeddedAsset& resolve_or_die(std::string_view path) {
    const EmbeddedAsset* asset = resolve_asset(embedded_assets(), path);
    if (asset == nullptr) {
        fatal("the embedded asset table has no /index.html");
    }
    return *asset;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    const auto byte = [](char c) { return static_cast<unsigned char>(c); };
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (ascii_lower(byte(tail[i])) != byte(suffix[i])) {
            return false;
        }
    }
    return true;
}

struct ContentType {
    std::string_view extension;
    std::string_view type;
};

constexpr std::array<ContentType, 7> content_types = {{
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".ttf", "font/ttf"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

const EmbeddedAsset* resolve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
    if (path.empty() || path == "/") {
        return find_entry(table, page_key);
    }
    const std::string base(path);
    // A path that already ends in "/" names a folder; doubling the slash would name nothing.
    const std::string folder_page = base + (base.back() == '/' ? "index.html" : "/index.html");
    for (const std::string& key : {base, base + ".html", folder_page}) {
        if (const EmbeddedAsset* asset = find_entry(table, key)) {
            return asset;
        }
    }
    return find_entry(table, page_key);
}

std::optional<std::string> decompress_asset(const EmbeddedAsset& asset) {
    std::string out(asset.original_size, '\0');
    // The decoder wants somewhere to write even for an empty result.
    std::uint8_t empty = 0;
    auto* buffer = out.empty() ? &empty : reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t size = asset.original_size;
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(asset.data.size(), asset.data.data(), &size, buffer);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.original_size) {
        return std::nullopt;
    }
    return out;
}

std::string_view asset_key_for_path(std::string_view path) {
    return resolve_or_die(path).key;
}

std::string asset_for_path(std::string_view path) {
    return decompress_or_die(resolve_or_die(path));
}

std::optional<std::string> find_asset(std::string_view key) {
    const EmbeddedAsset* asset = find_entry(embedded_assets(), key);
    if (asset == nullptr) {
        return std::nullopt;
    }
    return decompress_or_die(*asset);
}

std::string_view content_type_for(std::string_view key) {
    // Only the last path segment can carry the extension.
    const std::size_t slash = key.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    for (const ContentType& entry : content_types) {
        if (ends_with_ignoring_case(name, entry.extension)) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

}  // namespace vellomar::config
