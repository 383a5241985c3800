/*
 * Checks how a suggested file name becomes one that can be saved: it is cleaned to a single folder
 * entry, given a number if needed, and matched against the names in use. Lengths are counted in
 * bytes, and the extension is kept where possible when a name is cut. The functions work on
 * strings alone, with a callback saying which names are taken, so no files are needed.
 */
#include "downloads/file_names.h"

#include <set>

#include <gtest/gtest.h>

namespace vellomar::downloads {
namespace {

// `times` counts copies, not bytes: 130 copies of a two-byte character make 260 bytes.
std::string repeat(std::string_view text, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out.append(text);
    }
    return out;
}

TEST(CleanFileName, KeepsOneSafeFolderEntry) {
    struct Case {
        const char* name;
        // A std::string because one case holds a NUL byte, where a C string would end. Its length
        // of 9 is given explicitly to include the NUL and the ".txt" after it.
        std::string suggested;
        std::string expected;
    };

    // The limit is 255 bytes with the extension. After ".txt" 251 bytes remain, and as 125
    // two-byte characters take 250, the name ends at 254 rather than with half a character.
    // ".tar.gz" takes 7 and leaves 248. Each invalid byte becomes one replacement character, so
    // the two bytes of the overlong slash give two. Some literals are split because a hex escape
    // would swallow a following letter such as b or d.
    const Case cases[] = {
        {"plain", "report.pdf", "report.pdf"},
        {"climbing folders", "../../etc/passwd", "passwd"},
        {"absolute path", "/etc/cron.d/job", "job"},
        {"backslash folders", "C:\\Users\\me\\..\\evil.exe", "evil.exe"},
        {"a folder only", "reports/", "download"},
        {"leading dot", ".bashrc", "bashrc"},
        {"leading dots and spaces", "  . .. hidden.txt ", "hidden.txt"},
        {"only dots", "..", "download"},
        {"empty", "", "download"},
        {"C0 controls and DEL",
         std::string("a\x01"
                     "b\nc\x7f"
                     "d\t.txt"),
         "abcd.txt"},
        {"C1 control (NEL)", "\xC2\x85next.txt", "next.txt"},
        {"NUL byte", std::string("evil\0.txt", 9), "evil.txt"},
        {"control characters hiding a dot", std::string("\x1b.profile"), "profile"},
        {"invalid UTF-8", "caf\xE9.txt", "caf\xEF\xBF\xBD.txt"},
        {"overlong slash is not a folder",
         "a\xC0\xAF"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"non-ASCII kept", "\xE6\x97\xA5\xE6\x9C\xAC.txt", "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        {"spaces inside kept", "my report (final).pdf", "my report (final).pdf"},
        {"exactly 255 bytes", repeat("a", 251) + ".pdf", repeat("a", 251) + ".pdf"},
        {"too long keeps the extension", repeat("a", 300) + ".pdf", repeat("a", 251) + ".pdf"},
        {"too long cut at a character boundary", repeat("\xC3\xA9", 130) + ".txt",
         repeat("\xC3\xA9", 125) + ".txt"},
        {"a long extension is cut as part of the name", "a." + repeat("b", 300),
         "a." + repeat("b", 253)},
        {"compound extension kept whole", repeat("a", 300) + ".tar.gz",
         repeat("a", 248) + ".tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cleaned = clean_file_name(c.suggested);
        EXPECT_EQ(cleaned, c.expected);
        EXPECT_LE(cleaned.size(), max_file_name_bytes);
    }
}

TEST(CleanFileName, LeavesRoomForTheRunningSuffix) {
    // 244 is 255 less the 11 bytes of ".wkdownload", so the name still fits while that suffix is
    // attached. The extension takes 4 of them and leaves 240 for the stem.
    const std::string cleaned = clean_file_name(repeat("x", 300) + ".zip", 244);
    EXPECT_EQ(cleaned, repeat("x", 240) + ".zip");
}

TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
    struct Case {
        const char* name;
        unsigned n;
        std::string expected;
    };

    // ".tar.gz" counts as one extension only when a stem stands before it. In plain "tar.gz" the
    // stem is "tar", so the number goes between the two.
    const Case cases[] = {
        {"report.pdf", 1, "report (1).pdf"}, {"archive.tar.gz", 2, "archive (2).tar.gz"},
        {"README", 3, "README (3)"},         {"photo.2024.jpeg", 12, "photo.2024 (12).jpeg"},
        {"tar.gz", 1, "tar (1).gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(numbered_file_name(c.name, c.n), c.expected);
    }
    // A name of the full length gives up the end of its stem for the number.
    const std::string longest = repeat("a", 251) + ".pdf";
    // " (7)" and ".pdf" take 4 bytes each, which leaves 255 - 8 = 247 for the stem.
    EXPECT_EQ(numbered_file_name(longest, 7), repeat("a", 247) + " (7).pdf");
}

TEST(FreeFileName, TakesTheFirstNameNotInUse) {
    struct Case {
        const char* name;
        // The transparent comparison lets contains take a string_view without building a string.
        std::set<std::string, std::less<>> taken;
        std::string expected;
    };

    // The plain name is tried first, then the numbers from 1 upwards. The search stops at the
    // first free one, so a gap is filled before a higher number is used.
    const Case cases[] = {
        {"free", {}, "report.pdf"},
        {"taken once", {"report.pdf"}, "report (1).pdf"},
        {"taken twice", {"report.pdf", "report (1).pdf"}, "report (2).pdf"},
        {"a gap is reused", {"report.pdf", "report (2).pdf"}, "report (1).pdf"},
        {"other names do not matter", {"report (1).pdf", "report.txt"}, "report.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto taken = [&](std::string_view candidate) { return c.taken.contains(candidate); };
        EXPECT_EQ(free_file_name("report.pdf", taken), c.expected);
    }
    // When every name is refused the search must end and return nothing, not run forever.
    EXPECT_EQ(free_file_name("report.pdf", [](std::string_view) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace vellomar::downloads
