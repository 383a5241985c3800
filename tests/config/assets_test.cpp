/*
 * Checks the web files embedded in the program: which keys exist, what a request path resolves to,
 * its content type and how stored Brotli data is unpacked. Expected contents are read from disk,
 * the page and loader files from the source folder, the logo, font and licence from the stage
 * folder, and compared byte for byte with the lookup's answer. Lookup order and decompression also
 * run on small tables made here, so those tests do not depend on the embedded files. The last
 * tests read image, font and icon bytes at fixed offsets.
 */
#include "config/assets.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>

#include <gtest/gtest.h>

#include "config/asset_table.h"
#include "config/window_icon.h"
#include "support.h"

namespace vellomar::config {

namespace {

// An unreadable file fails the test but still returns an empty string, so the caller goes on. A
// test in which empty content could match by accident has to check for it itself.
std::string source_file(std::string_view name) {
    const std::string path = std::string(VELLOMAR_WEB_SOURCE_DIR) + "/" + std::string(name);
    auto content = tools::read_file(path);
    EXPECT_TRUE(content.has_value()) << "cannot read " << path;
    return content.value_or("");
}

// Serves the logo, font and licence, whose expected bytes lie in the stage folder and not among
// the web sources.
std::string staged_file(std::string_view name) {
    const std::string path = std::string(VELLOMAR_WEB_STAGE_DIR) + "/" + std::string(name);
    auto content = tools::read_file(path);
    EXPECT_TRUE(content.has_value()) << "cannot read " << path;
    return content.value_or("");
}

// The span points into the memory of `text` and copies nothing, so the text must outlive it.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads a big-endian number, the byte order of both PNG and TrueType: 00 00 00 A0 gives 160. The
// caller must have checked that four bytes exist from `at`, because operator[] does not.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The cast has to come before the OR. Where char is signed, 0xA0 would otherwise widen to
        // 0xFFFFFFA0 and set all the higher bits.
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// The same for two bytes, with the same duty on the caller: 02 58 gives 0x0258, which is 600.
std::uint16_t be16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                      static_cast<unsigned char>(bytes[at + 1]));
}

// ---- The embedded table ----

TEST(Assets, TableHoldsExactlyThePageFiles) {
    std::vector<std::string_view> keys;
    for (const EmbeddedAsset& asset : embedded_assets()) {
        keys.push_back(asset.key);
    }
    // The whole list is compared in order, so an added, missing, repeated or moved entry fails.
    // Capitals sort before small letters in byte order, which puts /OFL.txt first.
    EXPECT_EQ(keys,
              (std::vector<std::string_view>{"/OFL.txt", "/index.html", "/loader.css", "/loader.js",
                                             "/newsreader-600.ttf", "/vello.png"}));
}

TEST(Assets, EveryPathYieldsTheBuildsFiles) {
    const std::string page = source_file("index.html");
    // Most cases below expect the page. Were it empty, an empty answer from the lookup would pass
    // them, so the test ends here instead.
    ASSERT_FALSE(page.empty());

    struct Case {
        std::string_view path;
        std::string expected;
    };

    // A path that names no file gets the page, even /missing.png with its image extension. The
    // trailing slash makes /vello.png/ a different path from the logo's, so it gets the page too.
    const Case cases[] = {
        {"", page},
        {"/", page},
        {"/index.html", page},
        {"/index", page},  // path + ".html"
        {"/app/inbox", page},
        {"/app/inbox/", page},
        {"/vello.png/", page},
        {"/missing.png", page},
        {"/INDEX.HTML", page},
        {"/loader.js", source_file("loader.js")},
        {"/loader.css", source_file("loader.css")},
        {"/vello.png", staged_file("vello.png")},
        {"/newsreader-600.ttf", staged_file("newsreader-600.ttf")},
        {"/OFL.txt", staged_file("OFL.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(asset_for_path(c.path), c.expected);
    }
}

TEST(Assets, FindAssetTakesExactKeysOnly) {
    EXPECT_EQ(find_asset("/loader.js"), source_file("loader.js"));
    EXPECT_EQ(find_asset("/index.html"), source_file("index.html"));
    // There is no fallback here: "/" and "/index" yield the page through asset_for_path but
    // nothing through find_asset. The leading slash and the case of the letters count as well.
    for (const std::string_view key :
         {"", "/", "/index", "index.html", "/app/inbox", "/Loader.js"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(find_asset(key).has_value());
    }
}

TEST(Assets, ServedKeyNamesWhatIsServed) {
    EXPECT_EQ(asset_key_for_path("/"), "/index.html");
    EXPECT_EQ(asset_key_for_path("/app/inbox"), "/index.html");
    // The key is that of the file served, not of the path asked for. A content type chosen by it
    // is therefore text/html for /missing.png, which matches the page that is sent.
    EXPECT_EQ(asset_key_for_path("/missing.png"), "/index.html");
    EXPECT_EQ(asset_key_for_path("/vello.png"), "/vello.png");
}

TEST(Assets, ContentTypesFollowTheExtension) {
    struct Case {
        std::string_view key;
        std::string_view type;
    };

    // The extension is compared without regard to case and must belong to the last part of the
    // path: the dot in /a.png/readme is in a folder name, and /js has no dot at all. Whatever is
    // not recognised becomes application/octet-stream.
    const Case cases[] = {
        {"/index.html", "text/html; charset=utf-8"},
        {"/loader.js", "text/javascript; charset=utf-8"},
        {"/loader.css", "text/css; charset=utf-8"},
        {"/vello.png", "image/png"},
        {"/newsreader-600.ttf", "font/ttf"},
        {"/OFL.txt", "text/plain; charset=utf-8"},
        {"/PAGE.HTML", "text/html; charset=utf-8"},
        {"/data.bin", "application/octet-stream"},
        {"/app/inbox", "application/octet-stream"},
        {"/a.png/readme", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"/js", "application/octet-stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(content_type_for(c.key), c.type);
    }
}

// ---- Lookup order over a table of our own ----

TEST(AssetLookup, TriesPathThenHtmlThenIndexThenPage) {
    // Only keys matter here, so the data is empty. /a stands beside /a.html, and /b.html beside
    // /b/index.html, so that two candidates exist and the order of the attempts decides. The
    // entries are not sorted, so the lookup has to work without that.
    const EmbeddedAsset table[] = {
        {"/index.html", {}, 0}, {"/docs.html", {}, 0}, {"/guide/index.html", {}, 0}, {"/a", {}, 0},
        {"/a.html", {}, 0},     {"/b.html", {}, 0},    {"/b/index.html", {}, 0},
    };

    struct Case {
        std::string_view path;
        std::string_view key;
    };

    const Case cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/docs", "/docs.html"},
        {"/guide", "/guide/index.html"},
        {"/guide/", "/guide/index.html"},
        {"/a", "/a"},       // the path itself comes before path + ".html"
        {"/b", "/b.html"},  // path + ".html" comes before path + "/index.html"
        {"/unknown", "/index.html"},
        {"/docs.html", "/docs.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const EmbeddedAsset* asset = resolve_asset(table, c.path);
        // The next line dereferences the pointer, so a null must end the test first.
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->key, c.key);
    }
}

TEST(AssetLookup, TableWithoutPageResolvesOnlyItsOwnKeys) {
    // Without /index.html the last fallback has nothing to give, and a path that matches no key
    // resolves to null. Adding ".html" still works, as /a shows.
    const EmbeddedAsset table[] = {{"/a.html", {}, 0}};
    EXPECT_EQ(resolve_asset(table, "/a")->key, "/a.html");
    EXPECT_EQ(resolve_asset(table, "/"), nullptr);
    EXPECT_EQ(resolve_asset(table, "/b"), nullptr);
}

// ---- Decompression of stored data ----

std::vector<std::uint8_t> brotli(std::string_view text) {
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // The encoder reads this as the room available and overwrites it with the number of bytes
    // written; the resize below then drops the unused tail. An empty text still yields a stream
    // that is not empty.
    std::size_t size = out.size();
    EXPECT_EQ(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                    text.size(), as_bytes(text).data(), &size, out.data()),
              BROTLI_TRUE);
    out.resize(size);
    return out;
}

TEST(AssetDecompression, GivesBackOnlyExactlySizedValidData) {
    const std::string text = "<!doctype html><p>hello, hello, hello</p>";
    const std::vector<std::uint8_t> good = brotli(text);
    const std::vector<std::uint8_t> empty = brotli("");
    const std::vector<std::uint8_t> garbage = {0xde, 0xad, 0xbe, 0xef, 0x00, 0x11};
    // The first half of a good stream decodes without error until the input runs out, so this
    // catches a decoder that hands back partial output.
    std::vector<std::uint8_t> truncated = good;
    truncated.resize(good.size() / 2);

    struct Case {
        const char* name;
        EmbeddedAsset asset;
        std::optional<std::string> expected;
    };

    // The recorded size must be exactly the unpacked size. The text has 41 bytes, so 40 and 42 are
    // both refused although the stream itself is valid. An empty file yields an empty string,
    // which is a success and differs from nullopt.
    const Case cases[] = {
        {"valid", {"/a", good, text.size()}, text},
        {"empty file", {"/e", empty, 0}, std::string()},
        {"recorded size too small", {"/a", good, text.size() - 1}, std::nullopt},
        {"recorded size too large", {"/a", good, text.size() + 1}, std::nullopt},
        {"not Brotli", {"/g", garbage, 4}, std::nullopt},
        {"truncated", {"/t", truncated, text.size()}, std::nullopt},
        {"no data", {"/n", {}, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decompress_asset(c.asset), c.expected);
    }
}

// ---- The generated files themselves ----

TEST(GeneratedAssets, LogoIsA160PixelRgbaPng) {
    const std::string png = *find_asset("/vello.png");
    // 33 bytes are the 8-byte signature and the whole header chunk: 4 for its length, 4 for its
    // type, 13 of data and 4 of checksum. All offsets read below lie within them.
    ASSERT_GE(png.size(), 33U);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // The chunk's data begins at 8 + 4 + 4 = 16 with the width, followed by the height at 20.
    EXPECT_EQ(be32(png, 16), 160U);
    EXPECT_EQ(be32(png, 20), 160U);
    EXPECT_EQ(png[24], 8);  // bits per channel
    EXPECT_EQ(png[25], 6);  // colour type: RGB with alpha
}

TEST(GeneratedAssets, FontIsAStaticSemiBoldTrueType) {
    const std::string font = *find_asset("/newsreader-600.ttf");
    ASSERT_GE(font.size(), 12U);
    EXPECT_EQ(be32(font, 0), 0x00010000U) << "not a TrueType outline font";
    const std::size_t tables = be16(font, 4);
    // The table directory follows a 12-byte header and takes 16 bytes a table, so ten tables need
    // 172 bytes. Checking this first keeps the reads in the loop inside the file.
    ASSERT_GE(font.size(), 12 + tables * 16);
    std::vector<std::string> tags;
    std::size_t os2 = 0;
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = 12 + i * 16;
        tags.push_back(font.substr(record, 4));
        if (tags.back() == "OS/2") {
            // A record holds tag, checksum, offset and length, four bytes apiece, so the offset is
            // at +8. It counts from the start of the file.
            os2 = be32(font, record + 8);
        }
    }
    for (const char* tag : {"glyf", "loca", "cmap", "head", "name", "OS/2"}) {
        EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    }
    // Variable fonts carry their axes and variations in tables such as these; a font fixed at one
    // weight must have none of them left.
    for (const char* tag : {"fvar", "gvar", "avar", "HVAR", "MVAR", "STAT"}) {
        EXPECT_EQ(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
    }
    // Zero means that no OS/2 record was found, since a real table cannot start at the file's own
    // header. The weight is two bytes at +4, hence the six bytes required next.
    ASSERT_GT(os2, 0U);
    ASSERT_GE(font.size(), os2 + 6);
    EXPECT_EQ(be16(font, os2 + 4), 600) << "usWeightClass";
}

TEST(GeneratedAssets, LicenceIsTheOpenFontLicence) {
    const std::string licence = *find_asset("/OFL.txt");
    EXPECT_NE(licence.find("SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    // The font's name must appear too, so another font's copy of the same licence does not pass.
    EXPECT_NE(licence.find("Newsreader"), std::string::npos);
}

TEST(GeneratedAssets, WindowIconIsStraightRgbaTopToBottom) {
    // 4096 bytes are 32 x 32 pixels of four bytes. The last pixel, (31, 31), starts at (31 * 32 +
    // 31) * 4 = 4092 and ends with the array.
    static_assert(sizeof window_icon_rgba == 4096);
    const auto pixel = [](int x, int y) {
        const std::size_t at = static_cast<std::size_t>((y * window_icon_width + x) * 4);
        return std::vector<int>{window_icon_rgba[at], window_icon_rgba[at + 1],
                                window_icon_rgba[at + 2], window_icon_rgba[at + 3]};
    };
    // The rounded square leaves the corners clear; its edge away from the mark is solid ink.
    EXPECT_EQ(pixel(0, 0)[3], 0);
    EXPECT_EQ(pixel(31, 31)[3], 0);
    // The three colour values differ, so swapped red and blue channels would fail here.
    EXPECT_EQ(pixel(2, 16), (std::vector<int>{0x1c, 0x1a, 0x16, 0xff}));
    // The sail is paper-coloured near the top left and the ink shows below its point.
    EXPECT_EQ(pixel(9, 8), (std::vector<int>{0xff, 0xfd, 0xf8, 0xff}));
    EXPECT_EQ(pixel(16, 30), (std::vector<int>{0x1c, 0x1a, 0x16, 0xff}));
}

}  // namespace

}  // namespace vellomar::config
