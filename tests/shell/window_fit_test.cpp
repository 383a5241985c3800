/*
 * Checks the rectangle that fit_in_work_area picks for a window in a monitor's work area: the
 * wanted size is centred, cut to the area where it is too large, and held at the minimum even
 * where that sticks out. The first test uses realistic window sizes and screens, the second sizes
 * at the ends of the int range.
 */
#include "shell/window_fit.h"

#include <climits>

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

TEST(FitInWorkArea, KeepsTheDefaultWhereItFitsElseShrinksToTheAreaButNotBelowTheMinimum) {
    // The main window's default and minimum, with its menu bar.
    const Size size{1280, 865};
    const Size minimum{820, 625};

    struct Case {
        const char* name;
        Rect area;
        Rect expected;
    };

    // Half the spare space goes before the window, rounded down: 1080 - 865 = 215 gives y 107.
    const Case cases[] = {
        {"a large screen keeps the default, centred", {0, 0, 1920, 1080}, {320, 107, 1280, 865}},
        {"exactly the default", {0, 0, 1280, 865}, {0, 0, 1280, 865}},
        {"one pixel short in height", {0, 0, 1280, 864}, {0, 0, 1280, 864}},
        {"1440x900 with a 50 px top panel: shorter, inside the area",
         {0, 50, 1440, 850},
         {80, 50, 1280, 850}},
        {"a panel on the left and a second monitor's offset",
         {1920 + 64, 0, 1366 - 64, 768},
         {1920 + 64 + 11, 0, 1280, 768}},
        {"narrower than the default: both shrink", {0, 0, 1024, 700}, {0, 0, 1024, 700}},
        {"smaller than the minimum: the minimum, at the area's corner",
         {10, 20, 800, 600},
         {10, 20, 820, 625}},
        {"negative coordinates of a monitor left of the primary",
         {-1440, 0, 1440, 900},
         {-1440 + 80, 17, 1280, 865}},
        {"no work area known", {5, 5, 0, 0}, {5, 5, 1280, 865}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_in_work_area(size, minimum, c.area), c.expected);
    }
}

TEST(FitInWorkArea, DegenerateSizesNeitherVanishNorOverflow) {
    // Sizes below one become one pixel, and (100 - 1) / 2 = 49.
    EXPECT_EQ(fit_in_work_area({0, -5}, {0, 0}, {0, 0, 100, 100}), (Rect{49, 49, 1, 1}));
    EXPECT_EQ(fit_in_work_area({INT_MAX, INT_MAX}, {0, 0}, {0, 0, INT_MAX, INT_MAX}),
              (Rect{0, 0, INT_MAX, INT_MAX}));
    // The minimum is wider than the area, so x stays at the area's edge instead of turning
    // negative.
    EXPECT_EQ(fit_in_work_area({10, 10}, {INT_MAX, 1}, {0, 0, 100, 100}),
              (Rect{0, 45, INT_MAX, 10}));
}

}  // namespace
}  // namespace vellomar::shell
