/*
 * Checks which recorded window geometries are kept when a window enters a state such as maximised.
 * The window system may move and resize the window shortly before it reports the state, and those
 * steps must not become the geometry to return to. recordings_before_state looks back from the
 * newest recording and tells how many from the front to keep.
 */
#include "shell/state_steps.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

// A work area below a 30-pixel panel on a 1920x1080 screen.
constexpr Rect area{0, 30, 1920, 1050};
// The times below are set against this one, which the tests pass as the moment the state arrives.
constexpr std::int64_t now = 10'000'000;
constexpr std::int64_t just = now - 100'000;  // well within the time a state may follow
constexpr std::int64_t long_ago = now - 5'000'000;

// Takes the position first and the size second, the reverse of the order in the recording.
GeometryRecording at(int x, int y, int width, int height, std::int64_t when, bool leaving = false) {
    return GeometryRecording{Size{width, height}, Point{x, y}, when, leaving};
}

TEST(StateSteps, TheStepsOnTheWayToAStateAreTakenBackToTheGeometryBeforeThem) {
    struct Case {
        const char* name;
        std::vector<GeometryRecording> recordings;
        bool positioned;
        std::optional<std::size_t> kept;
    };

    // The expected value is a count from the oldest recording: 1 keeps the first, 0 keeps none,
    // and no value means nothing is taken back. In the row with the user's own move, the newest
    // recording has the work area's size and is dropped, while (300, 300) with the old size is no
    // step although it is as recent, so 2 remain. A recording marked as leaving is dropped as
    // well.
    const Case cases[] = {
        {"the screen's size reported before the state",
         {at(100, 150, 1000, 700, long_ago), at(0, 30, 1920, 1050, just)},
         true,
         1},
        {"a move to the work area's corner with the old size, the screen's size after the state",
         {at(100, 150, 1000, 700, long_ago), at(0, 30, 1000, 700, just)},
         true,
         1},
        {"a move to the corner, then the screen's size, both before the state",
         {at(100, 150, 1000, 700, long_ago), at(0, 30, 1000, 700, just),
          at(0, 30, 1920, 1050, just)},
         true,
         1},
        {"a user's own move just before, then the steps: the move is kept",
         {at(100, 150, 1000, 700, long_ago), at(300, 300, 1000, 700, just),
          at(0, 30, 1920, 1050, just)},
         true,
         2},
        {"a step on the way out of the state before is never returned to",
         {at(100, 150, 1000, 700, long_ago), at(0, 30, 1920, 1050, just, true),
          at(0, 30, 1920, 1050, just)},
         true,
         1},
        {"only steps recorded: nothing to return to",
         {at(0, 30, 1000, 700, just), at(0, 30, 1920, 1050, just)},
         true,
         0},
        {"the newest recording is an ordinary move: nothing is taken back",
         {at(100, 150, 1000, 700, long_ago), at(200, 250, 1000, 700, just)},
         true,
         std::nullopt},
        {"the newest recording is too old to be a step",
         {at(100, 150, 1000, 700, long_ago), at(0, 30, 1920, 1050, long_ago)},
         true,
         std::nullopt},
        {"no recordings", {}, true, std::nullopt},
        // Where positions are unknown (a Wayland client), only sizes tell steps apart.
        {"unknown positions: the screen's size is a step",
         {at(0, 0, 1000, 700, long_ago), at(0, 0, 1920, 1050, just)},
         false,
         1},
        {"unknown positions: the corner tells nothing",
         {at(0, 0, 1000, 700, long_ago), at(0, 30, 1000, 700, just)},
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // The positioned flag decides whether the corner (0, 30) counts as a sign of a step;
        // without it only the size 1920x1050 does.
        EXPECT_EQ(recordings_before_state(c.recordings, now, area, c.positioned), c.kept) << c.name;
    }
}

}  // namespace
}  // namespace vellomar::shell
