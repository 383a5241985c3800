#include "windows/zoom.h"

#include <iterator>
#include <vector>

#include <gtest/gtest.h>

namespace vellomar::windows {
namespace {

TEST(Zoom, StepsLikeABrowserAndStaysInItsRange) {
    struct Case {
        int from;
        int in;
        int out;
    };

    const Case cases[] = {
        {100, 110, 90},
        {110, 125, 100},
        {90, 100, 80},
        {67, 75, 50},
        {50, 67, 50},
        {300, 300, 250},
        {250, 300, 200},
        // Between two steps: the nearer step in each direction.
        {115, 125, 110},
        {99, 100, 90},
        {51, 67, 50},
        // Outside the range (a level set some other way): back inside it.
        {30, 50, 50},
        {20, 50, 50},
        {400, 300, 300},
        {-5, 50, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(zoomed(c.from, ZoomChange::In), c.in);
        EXPECT_EQ(zoomed(c.from, ZoomChange::Out), c.out);
        EXPECT_EQ(zoomed(c.from, ZoomChange::Reset), 100);
    }
    // Every step is reached from 100 % in both directions, in order.
    int level = 100;
    while (zoomed(level, ZoomChange::Out) != level) {
        level = zoomed(level, ZoomChange::Out);
    }
    EXPECT_EQ(level, 50);
    std::vector<int> seen{level};
    while (zoomed(level, ZoomChange::In) != level) {
        level = zoomed(level, ZoomChange::In);
        seen.push_back(level);
    }
    EXPECT_EQ(seen, std::vector<int>(std::begin(zoom_steps), std::end(zoom_steps)));
}

}  // namespace
}  // namespace vellomar::windows
