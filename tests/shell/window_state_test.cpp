/*
 * Exercises saving and restoring window geometry, from JSON text up to the store the shell uses.
 * The parse tests feed text straight to the parser; the file tests go through real files in a
 * temporary folder and cover refused reads, failed writes and a writer killed half-way. The
 * placement test checks how a saved position is matched against the monitors present now. The
 * store tests combine these: a store is loaded or filled, events are recorded under its flags and
 * deny list, and the result is saved or turned into a restore plan.
 */
#include "shell/window_state.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"
#include "tests/support/window_state_print.h"

namespace vellomar::shell {

namespace {

namespace fs = std::filesystem;

using vellomar::testing::read_text;
using vellomar::testing::reset_file;
using vellomar::testing::TempFolder;
using vellomar::testing::write_text;

// Lists what a folder holds, so that a test can show that no temporary file stayed behind.
// Subfolders are listed by name but not entered.
std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) {
        names.push_back(item.path().filename().string());
    }
    // A directory iterator gives entries in no fixed order, and the callers compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Every part is set, so a part lost on the way through the file makes the comparison fail.
const SavedWindowState full_main{Size{1280, 840}, Point{100, 200}, false, false, true};

// The initialisers are positional: the fourth flag is the one left out, so a flag added to or
// moved in the struct changes what the store tests track.
constexpr WindowStateFlags all_but_visible{true, true, true, false, true, true};

const std::vector<Rect> one_monitor{{0, 0, 1920, 1080}};

TEST(WindowStateParse, DamagedOrHostileFilesAreIgnoredWithAReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* problem;  // a part of the reason
    };

    // A parser that recursed without a limit would go 30000 calls deep here, so the depth has to
    // be bounded while parsing and not checked afterwards.
    const std::string deep_array = std::string(30000, '[') + std::string(30000, ']');
    // The nesting sits in a field the parser does not know. Unknown fields are otherwise accepted,
    // so this shows that the depth limit covers them too.
    const std::string deep_in_entry =
        "{\"main\": {\"width\": 800, \"height\": 600, \"extra\": [[[[[[[[[[1]]]]]]]]]]}}";
    // Blanks between JSON tokens are legal, so the length alone gets this text refused. The
    // padding is as long as the whole limit, which puts the text over it by the length of the JSON
    // around it.
    const std::string oversized = "{\"main\": {\"width\": 800, \"height\": 600}" +
                                  std::string(max_window_state_file_size, ' ') + "}";
    const Case cases[] = {
        {"empty", "", "not valid JSON"},
        {"truncated", "{\"main\": {\"width\": 80", "not valid JSON"},
        {"garbage",
         "\x7f"
         "ELF\x02\x01",
         "not valid JSON"},
        {"trailing text", "{} {}", "not valid JSON"},
        {"invalid UTF-8 label", "{\"ma\xff\xfein\": {}}", "not valid JSON"},
        {"array", "[{\"width\": 800}]", "not hold a JSON object"},
        {"number", "42", "not hold a JSON object"},
        {"null", "null", "not hold a JSON object"},
        {"deep array", deep_array, "nests too deeply"},
        {"deep inside an entry", deep_in_entry, "nests too deeply"},
        {"over the size limit", oversized, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedWindowState parsed = parse_window_state(c.text);
        EXPECT_TRUE(parsed.windows.empty());
        // This has to be an assertion that ends the test, because the next line reads the
        // problem's text.
        ASSERT_TRUE(parsed.problem.has_value());
        EXPECT_NE(parsed.problem->find(c.problem), std::string::npos) << *parsed.problem;
    }
}

TEST(WindowStateParse, ADamagedEntryIsDroppedWholeAndTheOthersKept) {
    struct Case {
        const char* name;
        std::string entry;
        const char* problem;
    };

    // Each entry breaks one rule. The huge unsigned width is 2^64 - 1, which would become -1 if it
    // were squeezed into a signed 64-bit number; it has to be reported as out of range. The last
    // case has a valid size next to a bad flag and shows that the good parts of a damaged entry
    // are not kept.
    const Case cases[] = {
        {"not an object", "5", "not an object"},
        {"width as text", R"({"width": "800", "height": 600})", "\"width\" is not an integer"},
        {"fractional x", R"({"x": 1.5, "y": 2})", "\"x\" is not an integer"},
        {"zero width", R"({"width": 0, "height": 600})", "\"width\" is out of range"},
        {"negative height", R"({"width": 800, "height": -600})", "\"height\" is out of range"},
        {"absurd width", R"({"width": 1000000000, "height": 600})", "\"width\" is out of range"},
        {"huge unsigned", R"({"width": 18446744073709551615, "height": 1})", "out of range"},
        {"far off position", R"({"x": -1000000, "y": 0})", "\"x\" is out of range"},
        {"width alone", R"({"width": 800})", "only one of \"width\" and \"height\""},
        {"y alone", R"({"y": 10})", "only one of \"x\" and \"y\""},
        {"flag as number", R"({"maximized": 1})", "\"maximized\" is not a boolean"},
        {"flag as text", R"({"decorated": "true"})", "\"decorated\" is not a boolean"},
        {"good size, bad flag", R"({"width": 800, "height": 600, "fullscreen": null})",
         "\"fullscreen\" is not a boolean"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sound entry stands beside the damaged one in the same text, so one parse shows both
        // the dropping and the keeping.
        const std::string text =
            "{\"main\": {\"width\": 1280, \"height\": 840}, \"other\": " + c.entry + "}";
        const ParsedWindowState parsed = parse_window_state(text);
        // A size of one proves that "other" is gone completely, not kept with its bad field
        // cleared.
        ASSERT_EQ(parsed.windows.size(), 1u);
        EXPECT_EQ(parsed.windows.at("main").size, (Size{1280, 840}));
        ASSERT_TRUE(parsed.problem.has_value());
        EXPECT_NE(parsed.problem->find("\"other\""), std::string::npos) << *parsed.problem;
        EXPECT_NE(parsed.problem->find(c.problem), std::string::npos) << *parsed.problem;
    }
}

TEST(WindowStateParse, ManyDamagedEntriesMakeOneReasonAndAHostileLabelIsShownSafely) {
    // The backslash is doubled, so the JSON text holds an escape sequence that the parser turns
    // into a real ESC character in the label. All three entries are numbers instead of objects, so
    // the reason names one and counts the other two.
    const std::string text =
        "{\"" + std::string("\\u001b[31m") + std::string(200, 'a') + "\": 1, \"b\": 2, \"c\": 3}";
    const ParsedWindowState parsed = parse_window_state(text);
    EXPECT_TRUE(parsed.windows.empty());
    ASSERT_TRUE(parsed.problem.has_value());
    // A raw ESC byte in the message would let the label change a terminal's colours when the
    // message is printed.
    EXPECT_EQ(parsed.problem->find('\x1b'), std::string::npos);
    // The label alone is longer than 200 characters, so staying under 120 means that it is cut
    // before it goes into the message.
    EXPECT_LT(parsed.problem->size(), 120u) << *parsed.problem;
    EXPECT_NE(parsed.problem->find("(and 2 more)"), std::string::npos) << *parsed.problem;
}

TEST(WindowStateParse, PartialEntriesAndUnknownFieldsAreAccepted) {
    // An entry may leave out any part, but width and height, and x and y, come in pairs. The
    // negative x is a normal position on a monitor to the left of the primary one.
    const ParsedWindowState parsed = parse_window_state(R"({
        "main": {"maximized": true, "later": {"a": 1}},
        "side": {"x": -1920, "y": 0},
        "empty": {}
    })");
    EXPECT_FALSE(parsed.problem.has_value());
    // What the entry does not mention stays unset instead of turning into false or zero, so a
    // restore can tell "not saved" from "saved as off".
    const WindowStateMap expected{
        {"main", SavedWindowState{std::nullopt, std::nullopt, true, std::nullopt, std::nullopt}},
        {"side", SavedWindowState{std::nullopt, Point{-1920, 0}, {}, {}, {}}},
        {"empty", SavedWindowState{}},
    };
    EXPECT_EQ(parsed.windows, expected);
}

TEST(WindowStateFile, RoundTripsThroughTheFile) {
    TempFolder temp;
    const fs::path file = temp.path() / "app" / window_state_file_name;
    // The entries cover a full state, sizes and positions at the ends of what is accepted, a
    // nearly empty state and a label that needs escaping. Its last two bytes are one character in
    // UTF-8.
    const WindowStateMap windows{
        {"main", full_main},
        {"left", SavedWindowState{Size{1, 1}, Point{-32768, 32767}, true, true, false}},
        {"sparse", SavedWindowState{std::nullopt, std::nullopt, std::nullopt, true, {}}},
        {"label with \"quotes\" and \xc3\xa9", SavedWindowState{}},
    };
    // A temporary file left by a write that was cut short goes with the next write.
    fs::create_directories(file.parent_path());
    // The leftover has the state file's name followed by a dot and six more characters. The other
    // file does not follow that pattern and has to survive the clean-up.
    write_text(file.parent_path() / "window-state.json.a1B2c3", "{\"partial");
    write_text(file.parent_path() / "notes.txt", "not ours to remove");
    ASSERT_TRUE(write_window_state_file(file, windows));
    const ParsedWindowState parsed = read_window_state_file(file);
    EXPECT_FALSE(parsed.problem.has_value()) << *parsed.problem;
    EXPECT_EQ(parsed.windows, windows);
    EXPECT_EQ(file_names(file.parent_path()),
              (std::vector<std::string>{"notes.txt", "window-state.json"}));

    // Folders the write creates are private to the user, and so is the file.
    const fs::path fresh = temp.path() / "new" / "deeper" / window_state_file_name;
    ASSERT_TRUE(write_window_state_file(fresh, windows));
    // Masks the mode down to the permission bits, so that it compares equal to the plain constants
    // below.
    const auto permissions = [](const fs::path& p) {
        return fs::status(p).permissions() & fs::perms::mask;
    };
    // Both missing levels are checked, because creating the parents in one call could give the
    // inner and the outer folder different modes.
    EXPECT_EQ(permissions(fresh.parent_path().parent_path()), fs::perms::owner_all);
    EXPECT_EQ(permissions(fresh.parent_path()), fs::perms::owner_all);
    EXPECT_EQ(permissions(fresh), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WindowStateFile, WhatCannotBeReadIsReportedAndAMissingFileIsNot) {
    TempFolder temp;
    // A missing file is the normal state before anything has been saved, so it gives no windows
    // and no problem.
    EXPECT_EQ(read_window_state_file(temp.path() / "missing.json").problem, std::nullopt);

    const fs::path fifo = temp.path() / "fifo.json";
    // Opening a FIFO for reading waits until someone opens it for writing. Nobody does here, so a
    // reader that opened it in the ordinary blocking way would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = temp.path() / "folder.json";
    fs::create_directory(folder);
    const fs::path big = temp.path() / "big.json";
    // Newlines after the object keep the text valid JSON, so its length is the only reason to
    // refuse it.
    write_text(big, "{}" + std::string(max_window_state_file_size, '\n'));

    struct Case {
        const char* name;
        fs::path file;
        const char* problem;
    };

    const Case cases[] = {
        {"a FIFO does not block", fifo, "not a regular file"},
        {"a folder", folder, "not a regular file"},
        {"one byte over the limit", big, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedWindowState parsed = read_window_state_file(c.file);
        ASSERT_TRUE(parsed.problem.has_value());
        EXPECT_NE(parsed.problem->find(c.problem), std::string::npos) << *parsed.problem;
    }

    // Exactly at the limit is still read.
    write_text(big, "{}" + std::string(max_window_state_file_size - 2, '\n'));
    // The two braces count towards the limit, hence two newlines fewer than before. The reader has
    // to refuse sizes above the limit, not sizes equal to it.
    EXPECT_EQ(read_window_state_file(big).problem, std::nullopt);
}

// Fails writes past a size limit with EFBIG for the fixture's lifetime, which also stops a
// process running as root (folder permissions would not).
class FileSizeLimit {
public:
    // The limit and the signal handler belong to the whole process, so other files written
    // meanwhile are bound by it too. Keep the object's scope as short as the one write it is meant
    // for.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // The default action of SIGXFSZ ends the process. With the signal ignored, the write call
        // returns an error that the code under test can report.
        m_old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // The hard limit stays as it was, since a process without privileges could not raise it
        // again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        // The handler comes back after the limit, so there is no moment with the low limit and the
        // deadly default action together.
        std::signal(SIGXFSZ, m_old_handler);
    }

private:
    rlimit m_old{};
    void (*m_old_handler)(int) = nullptr;
};

TEST(WindowStateFile, AFailedWriteLeavesTheOldFileAsItWas) {
    TempFolder temp;
    const fs::path file = temp.path() / window_state_file_name;
    ASSERT_TRUE(write_window_state_file(file, {{"main", full_main}}));
    const std::string before = read_text(file);

    WindowStateMap bigger;
    // Fifty more entries make the new file far longer than the old one, so it cannot fit under the
    // limit set below.
    for (int i = 0; i < 50; ++i) {
        bigger.emplace("window-" + std::to_string(i), full_main);
    }
    {
        // Ten bytes more than the old file lets a write of the new one begin and then fail part of
        // the way through.
        const FileSizeLimit limit(before.size() + 10);
        const Result<void> written = write_window_state_file(file, bigger);
        // The error's message is read next, which needs a failed result.
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find("cannot write"), std::string::npos)
            << written.error().message;
    }
    EXPECT_EQ(read_text(file), before);
    // The failed write has to remove its own temporary file, not leave it for the next write.
    EXPECT_EQ(file_names(temp.path()), std::vector<std::string>{"window-state.json"});

    // Root may write into a folder whatever its permissions say, so the check would fail there.
    if (::geteuid() != 0) {
        // Without root, a read-only folder refuses the temporary file.
        fs::permissions(temp.path(), fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(write_window_state_file(file, bigger));
        // Without write permission on the folder nothing in it could be deleted afterwards.
        fs::permissions(temp.path(), fs::perms::owner_all);
        EXPECT_EQ(read_text(file), before);
    }
}

// The file a write produces for generation `n`: the main window's width names the
// generation, and enough other windows make the file a few pages long, so a kill can land in
// the middle of writing it.
WindowStateMap generation(int n) {
    WindowStateMap windows{
        {"main", SavedWindowState{Size{1000 + n, 700}, Point{n, 0}, false, false, true}}};
    // These entries are the same in each generation; the main window alone tells generations
    // apart.
    for (int i = 0; i < 60; ++i) {
        windows.emplace("window-" + std::to_string(i), full_main);
    }
    return windows;
}

// A child process writes one generation after another and is killed at a random moment:
// whatever the moment, the file is the generation before the child started or one it wrote
// whole, never a mixture or a part; and at most one temporary file is left behind.
TEST(WindowStateFile, AKillAtAnyMomentOfAWriteLeavesTheOldFileOrANewOne) {
    TempFolder temp;
    const fs::path file = temp.path() / window_state_file_name;
    // There has to be a whole file before the first kill, which may come before the child has
    // written anything.
    ASSERT_TRUE(write_window_state_file(file, generation(0)));
    // The seed fixes the waiting times, not how far the child gets in them, so a repeated run is
    // similar but not identical.
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::minstd_rand random(seed);

    constexpr int rounds = 300;
    int kept = 0;
    int current = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Starting one above the last generation found makes the numbers rise over all rounds,
            // so a file from an earlier round shows up as a step back. The loop has no end of its
            // own: the child is killed, or leaves with status 3 if a write fails, without running
            // the exit handlers it inherited from the test program.
            for (int n = current + 1;; ++n) {
                if (!write_window_state_file(file, generation(n))) {
                    ::_exit(3);
                }
            }
        }
        // Waits between 0 and 2999 microseconds, so that kills fall before, during and after a
        // write.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Once the child has been collected it can no longer touch the folder, so the checks below
        // see a state that stands still.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that gave up because a write failed has exited with status 3 and was not ended
        // by a signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself with " << status;

        const ParsedWindowState parsed = read_window_state_file(file);
        ASSERT_FALSE(parsed.problem.has_value()) << *parsed.problem;
        const auto main = parsed.windows.find("main");
        ASSERT_NE(main, parsed.windows.end());
        ASSERT_TRUE(main->second.size.has_value());
        // Undoes the numbering of generation(): a width of 1042 means generation 42.
        const int found = main->second.size->width - 1000;
        ASSERT_GE(found, current) << "an older generation came back";
        // The width may come from one generation and the rest from another, so the whole map is
        // compared with a newly built one.
        ASSERT_EQ(parsed.windows, generation(found)) << "generation " << found << " is not whole";
        // A round that finds the generation it started from was killed before the child's first
        // file had replaced it.
        kept += found == current ? 1 : 0;
        current = found;
        const auto names = file_names(temp.path());
        // That is the state file and at most one leftover. The folder is kept over all rounds, so
        // leftovers that no later write removed would soon exceed this.
        ASSERT_LE(names.size(), 2U) << "temporary files pile up";
    }
    // The split depends on the machine's speed. It is printed and not checked, so that a reader
    // can see whether both outcomes really came up.
    std::cout << "[          ] " << rounds << " kills: the old file kept " << kept
              << " times, a new whole file " << rounds - kept << " times (generation " << current
              << ")\n";
}

TEST(WindowStateFile, AFolderInTheWayIsAnErrorAndLeavesNothingBehind) {
    TempFolder temp;
    const fs::path file = temp.path() / window_state_file_name;
    fs::create_directories(file / "occupied");  // rename cannot replace a non-empty folder
    EXPECT_FALSE(write_window_state_file(file, {{"main", full_main}}));
    // The one name left is the folder itself; the temporary file that could not take its place is
    // gone.
    EXPECT_EQ(file_names(temp.path()), std::vector<std::string>{"window-state.json"});

    // The path leads through a regular file, so the missing parent folders cannot be created.
    const fs::path blocked = temp.path() / "plain" / "sub" / window_state_file_name;
    write_text(temp.path() / "plain", "a file where a folder should be");
    const Result<void> written = write_window_state_file(blocked, {{"main", full_main}});
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().message.find("not a folder"), std::string::npos)
        << written.error().message;
}

TEST(WindowStatePlacement, APositionOnNoMonitorMovesOntoThePrimaryOne) {
    const std::vector<Rect> two_monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const std::vector<Rect> left_of_primary{{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};

    struct Case {
        const char* name;
        Point position;
        Size size;
        std::vector<Rect> monitors;
        std::size_t primary;
        std::optional<Point> expected;
    };

    // Windows that move are centred on the primary monitor: (1920 - 800) / 2 = 560 and (1080 -
    // 600) / 2 = 240. At x -780 a strip of 20 pixels is visible, too little to grab, while 100
    // pixels at x -700 are enough. A top edge above the screen hides the title bar and moves the
    // window; 20 pixels above the bottom edge are accepted. On the second monitor the centre is
    // 1920 + (1280 - 800) / 2 = 2160. A primary index of 5 falls back to the one monitor there is.
    const Case cases[] = {
        {"on screen", {100, 200}, {800, 600}, one_monitor, 0, Point{100, 200}},
        {"partly off the left edge", {-700, 100}, {800, 600}, one_monitor, 0, Point{-700, 100}},
        {"partly below the bottom", {100, 1060}, {800, 600}, one_monitor, 0, Point{100, 1060}},
        {"only a sliver on the left", {-780, 100}, {800, 600}, one_monitor, 0, Point{560, 240}},
        {"title bar above the top", {100, -30}, {800, 600}, one_monitor, 0, Point{560, 240}},
        {"right of every monitor", {4000, 100}, {800, 600}, one_monitor, 0, Point{560, 240}},
        {"on the second monitor", {2000, 100}, {800, 600}, two_monitors, 0, Point{2000, 100}},
        {"second monitor gone", {2000, 100}, {800, 600}, one_monitor, 0, Point{560, 240}},
        {"monitor at negative x", {-1000, 50}, {800, 600}, left_of_primary, 0, Point{-1000, 50}},
        {"centred on the primary", {9000, 9000}, {800, 600}, two_monitors, 1, Point{2160, 212}},
        {"larger than the monitor", {9000, 9000}, {2500, 1200}, two_monitors, 0, Point{0, 0}},
        {"primary index out of range", {9000, 9000}, {800, 600}, one_monitor, 5, Point{560, 240}},
        {"extreme coordinates", {-32768, -32768}, {32767, 32767}, one_monitor, 0, Point{0, 0}},
        {"no monitors known", {100, 200}, {800, 600}, {}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_on_monitors(c.position, c.size, c.monitors, c.primary), c.expected);
    }
}

TEST(WindowStateStore, RestorePlanFollowsFlagsDenyListAndMinimumSize) {
    // The "compose" entry is complete, so an empty plan for it can come from the deny list alone.
    const WindowStateMap saved{
        {"main", SavedWindowState{Size{600, 400}, Point{100, 200}, true, false, false}},
        {"compose", full_main},
        {"offscreen", SavedWindowState{Size{800, 600}, Point{5000, 5000}, {}, {}, {}}},
    };

    struct Case {
        const char* name;
        WindowStateFlags flags;
        const char* label;
        std::optional<Size> min_size;
        RestorePlan expected;
    };

    // The minimum works on each dimension by itself: 600 is raised to 820, while 400 is above 300
    // and stays. A part whose flag is off is absent from the plan even though it was saved, and
    // the last field then stays unset instead of false.
    const Case cases[] = {
        {"everything, raised to the minimum", all_but_visible, "main", Size{820, 300},
         RestorePlan{Size{820, 400}, Point{100, 200}, true, false, false}},
        {"no minimum", all_but_visible, "main", std::nullopt,
         RestorePlan{Size{600, 400}, Point{100, 200}, true, false, false}},
        {"only size", WindowStateFlags{.size = true}, "main", std::nullopt,
         RestorePlan{Size{600, 400}, std::nullopt, false, false, std::nullopt}},
        {"only maximised", WindowStateFlags{.maximized = true}, "main", std::nullopt,
         RestorePlan{std::nullopt, std::nullopt, true, false, std::nullopt}},
        {"denied label", all_but_visible, "compose", std::nullopt, RestorePlan{}},
        {"unknown label", all_but_visible, "nobody", std::nullopt, RestorePlan{}},
        {"moved onto the monitor", all_but_visible, "offscreen", std::nullopt,
         RestorePlan{Size{800, 600}, Point{560, 240}, false, false, std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is neither loaded nor saved here, so the file name is never used.
        WindowStateStore store("unused.json", c.flags, {"compose"});
        store.set_windows(saved);
        EXPECT_EQ(store.plan_restore(c.label, c.min_size, one_monitor, 0), c.expected);
    }
}

TEST(WindowStateStore, RecordsTrackedPartsAndKeepsOtherLabelsOnSave) {
    TempFolder temp;
    const fs::path file = temp.path() / "cfg" / window_state_file_name;
    // "old" stands for a window that is not opened in this session, and the tiny size of "main"
    // has to be replaced.
    ASSERT_TRUE(write_window_state_file(
        file, {{"old", full_main}, {"main", SavedWindowState{Size{10, 10}, {}, {}, {}, {}}}}));

    {
        WindowStateStore store(file, all_but_visible, {"compose"});
        // Loading comes first, since the save writes what the store holds: without it "old" would
        // vanish from the file.
        store.load();
        store.record_geometry("main", Size{1024, 700}, Point{-5, 30});
        store.record_maximized("main", true);
        store.record_fullscreen("main", false);
        store.record_decorated("main", false);
        store.record_geometry("compose", Size{480, 680}, Point{1, 1});
        store.record_maximized("compose", true);
        // Values no file may hold are not recorded.
        store.record_geometry("main", Size{0, 99999}, Point{-99999, 0});
        ASSERT_TRUE(store.save());
    }

    // "compose" is missing although it was recorded twice, and "main" keeps its first geometry
    // because the later one was refused whole.
    const WindowStateMap expected{
        {"old", full_main},
        {"main", SavedWindowState{Size{1024, 700}, Point{-5, 30}, true, false, false}},
    };
    EXPECT_EQ(read_window_state_file(file).windows, expected);

    // With only the size tracked, nothing else is recorded.
    WindowStateStore size_only(temp.path() / "size.json", WindowStateFlags{.size = true}, {});
    // The position arrives in the same call as the size but is dropped, as its flag is off.
    size_only.record_geometry("main", Size{900, 500}, Point{3, 4});
    size_only.record_maximized("main", true);
    size_only.record_decorated("main", true);
    EXPECT_EQ(size_only.windows(),
              (WindowStateMap{{"main", SavedWindowState{Size{900, 500}, {}, {}, {}, {}}}}));
}

TEST(WindowStateStore, RecordingOnlyTheSizeKeepsThePositionSavedBefore) {
    // A Wayland session knows sizes only; the position an X11 session saved must survive it.
    WindowStateStore store("unused.json", all_but_visible, {"compose"});
    store.set_windows({{"main", SavedWindowState{Size{800, 600}, Point{311, 207}, false, {}, {}}}});
    // Unlike record_geometry, this call carries no position, so it has to leave the stored one
    // alone.
    store.record_size("main", Size{1000, 700});
    store.record_size("main", Size{0, 700});  // no file may hold it
    store.record_size("compose", Size{480, 680});
    EXPECT_EQ(store.windows(),
              (WindowStateMap{
                  {"main", SavedWindowState{Size{1000, 700}, Point{311, 207}, false, {}, {}}}}));

    // A new label gets a size and no position at all, never a made-up one.
    store.record_size("other", Size{640, 480});
    EXPECT_EQ(store.windows().at("other"), (SavedWindowState{Size{640, 480}, {}, {}, {}, {}}));
}

TEST(WindowStateStore, LoadWritesOneLineForADamagedFileAndNoneForAMissingOne) {
    TempFolder temp;
    const fs::path file = temp.path() / window_state_file_name;

    struct Case {
        const char* name;
        std::optional<std::string> text;
        const char* line;
        std::size_t kept;
    };

    // In the last case the valid entry is kept, the reason describes the first damaged one and the
    // second is counted. The lines are compared in full, so a change of wording in the parser
    // shows up here as well.
    const Case cases[] = {
        {"missing", std::nullopt, "", 0},
        {"valid", R"({"main": {"width": 900, "height": 700}})", "", 1},
        {"not JSON", "{{{", "[vellomar] ignoring window state: the file is not valid JSON\n", 0},
        {"two bad entries",
         R"({"main": {"width": 900, "height": 700}, "a": [], "b": {"x": "1", "y": 2}})",
         "[vellomar] ignoring window state: the entry \"a\" is damaged: the entry is not an "
         "object (and 1 more)\n",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_file(file, c.text);
        WindowStateStore store(file, all_but_visible, {});
        ::testing::internal::CaptureStderr();
        // The capture starts after the store is built, so the comparison covers what load itself
        // prints.
        store.load();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(store.windows().size(), c.kept);
    }
}

}  // namespace
}  // namespace vellomar::shell
