#include "store/settings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace vellomar::store {

namespace {

namespace fs = std::filesystem;

using vellomar::testing::read_text;
using vellomar::testing::reset_file;
using vellomar::testing::TempFolder;
using vellomar::testing::write_text;

TEST(SettingsParse, DamagedOrHostileFilesAreIgnoredWholeWithAReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* problem;  // a part of the reason
    };

    const std::string oversized =
        R"({"zoom": {"main": 125})" + std::string(max_settings_file_size, ' ') + "}";
    const Case cases[] = {
        {"empty", "", "not valid JSON"},
        {"truncated", R"({"zoom": {"main": 1)", "not valid JSON"},
        {"binary", std::string("\0\x01\x02\xff", 4), "not valid JSON"},
        {"two documents", "{} {}", "not valid JSON"},
        {"invalid UTF-8 in a key", "{\"zoom\": {\"ma\xff\": 125}}", "not valid JSON"},
        {"array", R"([{"zoom": {"main": 125}}])", "not hold a JSON object"},
        {"string", R"("zoom")", "not hold a JSON object"},
        {"deep array", std::string(5000, '[') + std::string(5000, ']'), "nests too deeply"},
        {"deep under a known key", R"({"zoom": {"main": [[[[1]]]]}})", "nests too deeply"},
        {"over the size limit", oversized, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSettings parsed = parse_settings(c.text);
        EXPECT_EQ(parsed.values, SettingsValues{});
        ASSERT_TRUE(parsed.problem.has_value());
        EXPECT_NE(parsed.problem->find(c.problem), std::string::npos) << *parsed.problem;
    }
}

TEST(SettingsParse, AWrongValueIsDroppedAndTheRestKept) {
    struct Case {
        const char* name;
        std::string text;
        SettingsValues kept;
        const char* problem;  // a part of the reason; none when nothing is wrong
    };

    const SettingsValues main_125{{{"main", 125}}, {}};
    const SettingsValues mic_allowed{{}, {{MediaKind::Microphone, MediaAnswer::Allow}}};
    const Case cases[] = {
        {"all good",
         R"({"zoom": {"main": 125, "compose": 50}, "media": {"microphone": "allow",
             "camera": "deny"}})",
         {{{"main", 125}, {"compose", 50}},
          {{MediaKind::Microphone, MediaAnswer::Allow}, {MediaKind::Camera, MediaAnswer::Deny}}},
         nullptr},
        {"unknown members and devices are ignored quietly",
         R"({"later": {"x": 1}, "zoom": {"main": 125}, "media": {"screen": 7}})", main_125,
         nullptr},
        {"the range's ends are kept",
         R"({"zoom": {"a": 50, "b": 300}})",
         {{{"a", 50}, {"b", 300}}, {}},
         nullptr},
        {"zoom as text",
         R"({"zoom": {"main": "125", "x": 125}})",
         {{{"x", 125}}, {}},
         "the zoom level of \"main\" is damaged: it is not an integer"},
        {"fractional zoom", R"({"zoom": {"main": 1.25}})", {}, "not an integer"},
        {"zoom below the range", R"({"zoom": {"main": 49}})", {}, "out of range"},
        {"zoom above the range", R"({"zoom": {"main": 301}})", {}, "out of range"},
        {"negative zoom", R"({"zoom": {"main": -125}})", {}, "out of range"},
        {"huge unsigned zoom", R"({"zoom": {"main": 18446744073709551615}})", {}, "out of range"},
        {"zoom not an object", R"({"zoom": [125], "media": {"microphone": "allow"}})", mic_allowed,
         "\"zoom\" is not an object"},
        {"media not an object", R"({"zoom": {"main": 125}, "media": "allow"})", main_125,
         "\"media\" is not an object"},
        {"answer of another case",
         R"({"media": {"microphone": "Allow", "camera": "deny"}})",
         {{}, {{MediaKind::Camera, MediaAnswer::Deny}}},
         "the answer for the microphone is damaged"},
        {"answer as a boolean", R"({"media": {"camera": true, "microphone": "allow"}})",
         mic_allowed, "the answer for the camera is damaged"},
        {"caret browsing on", R"({"caret_browsing": true})", {{}, {}, true}, nullptr},
        {"caret browsing off", R"({"caret_browsing": false, "zoom": {"main": 125}})", main_125,
         nullptr},
        {"caret browsing as text", R"({"caret_browsing": "true", "zoom": {"main": 125}})", main_125,
         "\"caret_browsing\" is not true or false"},
        {"caret browsing as a number", R"({"caret_browsing": 1})", {}, "not true or false"},
        {"several wrong values make one reason",
         R"({"zoom": {"a": 0, "b": null, "main": 125}, "media": {"camera": 1}})", main_125,
         "the zoom level of \"a\" is damaged: it is out of range (and 2 more)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedSettings parsed = parse_settings(c.text);
        EXPECT_EQ(parsed.values, c.kept);
        if (c.problem == nullptr) {
            EXPECT_EQ(parsed.problem, std::nullopt) << *parsed.problem;
        } else {
            ASSERT_TRUE(parsed.problem.has_value());
            EXPECT_NE(parsed.problem->find(c.problem), std::string::npos) << *parsed.problem;
        }
    }
}

TEST(SettingsParse, AHostileLabelIsShownShortAndPrintable) {
    const std::string text =
        "{\"zoom\": {\"\\u001b]0;owned\\u0007" + std::string(300, 'x') + "\": 5}}";
    const ParsedSettings parsed = parse_settings(text);
    ASSERT_TRUE(parsed.problem.has_value());
    EXPECT_EQ(parsed.problem->find('\x1b'), std::string::npos);
    EXPECT_EQ(parsed.problem->find('\x07'), std::string::npos);
    EXPECT_LT(parsed.problem->size(), 120u) << *parsed.problem;
}

TEST(Settings, ChangesAreWrittenAtOnceAndReadBackByTheNextRun) {
    TempFolder temp;
    const fs::path file = temp.path() / "app" / settings_file_name;
    {
        Settings settings(file);
        settings.load();
        settings.set_zoom_percent("main", 150);
        settings.set_media_answer(MediaKind::Camera, MediaAnswer::Deny);
        settings.set_caret_browsing(true);
        // Written before the run ends: a killed process keeps what was chosen.
        EXPECT_EQ(parse_settings(read_text(file)).values, settings.values());
        // Out of range: ignored, the level stays.
        settings.set_zoom_percent("main", 301);
        settings.set_zoom_percent("compose", 10);
    }
    Settings next(file);
    next.load();
    EXPECT_EQ(next.zoom_percent("main"), 150);
    EXPECT_EQ(next.zoom_percent("compose"), std::nullopt);
    EXPECT_EQ(next.media_answer(MediaKind::Camera), MediaAnswer::Deny);
    EXPECT_EQ(next.media_answer(MediaKind::Microphone), std::nullopt);
    EXPECT_TRUE(next.caret_browsing());
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write);

    // The default level and forgotten answers leave nothing behind in the file.
    next.set_zoom_percent("main", 100);
    next.forget_media_answers();
    next.set_caret_browsing(false);
    EXPECT_EQ(read_text(file), "{}\n");
    EXPECT_EQ(next.zoom_percent("main"), std::nullopt);
}

TEST(Settings, LoadWritesOneLineForWhatItIgnoresAndASaveRepairsTheFile) {
    TempFolder temp;
    const fs::path file = temp.path() / settings_file_name;

    struct Case {
        const char* name;
        std::optional<std::string> text;
        const char* line;
        SettingsValues kept;
    };

    const Case cases[] = {
        {"missing", std::nullopt, "", {}},
        {"valid", R"({"zoom": {"main": 80}})", "", {{{"main", 80}}, {}}},
        {"not JSON", "zoom=80", "[vellomar] ignoring settings: the file is not valid JSON\n", {}},
        {"one bad value",
         R"({"zoom": {"main": 80, "x": 9000}})",
         "[vellomar] ignoring settings: the zoom level of \"x\" is damaged: it is out of range\n",
         {{{"main", 80}}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_file(file, c.text);
        Settings settings(file);
        ::testing::internal::CaptureStderr();
        settings.load();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(settings.values(), c.kept);

        settings.set_media_answer(MediaKind::Microphone, MediaAnswer::Allow);
        const ParsedSettings reread = parse_settings(read_text(file));
        EXPECT_EQ(reread.problem, std::nullopt);
        EXPECT_EQ(reread.values.zoom_percent, c.kept.zoom_percent);
    }

    // A FIFO planted at the path is refused without blocking the start.
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    Settings fifo(file);
    ::testing::internal::CaptureStderr();
    fifo.load();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[vellomar] ignoring settings: it is not a regular file\n");
}

TEST(Settings, AFailedSaveIsOneLineAndTheValueHoldsForTheRun) {
    TempFolder temp;
    // A regular file where the folder should be.
    write_text(temp.path() / "blocked", "");
    Settings settings(temp.path() / "blocked" / settings_file_name);
    ::testing::internal::CaptureStderr();
    settings.set_zoom_percent("main", 90);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(text.rfind("[vellomar] cannot save settings: ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(settings.zoom_percent("main"), 90);

    // Without a file the settings live in memory and saving succeeds.
    Settings memory;
    memory.set_zoom_percent("main", 110);
    EXPECT_EQ(memory.zoom_percent("main"), 110);
    EXPECT_TRUE(memory.save());
}

}  // namespace
}  // namespace vellomar::store
