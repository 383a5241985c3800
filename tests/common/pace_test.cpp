/*
 * Tests two limiters with made-up times, so nothing waits on a real clock: NotificationPace, which
 * admits or drops requests and later reports how many it dropped, and PrintPace, which decides
 * whether a page may open the print dialog. Both are told the time by their caller, and at() turns
 * an offset into such a time.
 */
#include "common/pace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellomar {
namespace {

using namespace std::chrono_literals;

// An hour past the clock's zero, so a default-constructed time point lies well before all of the
// tests' moments.
PaceClock::time_point at(std::chrono::milliseconds offset) {
    return PaceClock::time_point{} + 1h + offset;
}

// Which of the requests, made at the given times, reach the desktop ("+") and which are
// dropped (".").
std::string admitted(NotificationPace& pace, const std::vector<std::chrono::milliseconds>& times) {
    std::string out;
    for (const auto t : times) {
        out += pace.admit(at(t)) ? '+' : '.';
    }
    return out;
}

TEST(NotificationPaceTest, AtMostFiveInTenSecondsAndThirtyInAMinute) {
    struct Case {
        const char* name;
        NotificationPace::Limits limits;
        std::vector<std::chrono::milliseconds> times;
        const char* expected;
    };

    const NotificationPace::Limits standard;
    // A tighter minute than the ten seconds imply, to see that limit on its own.
    NotificationPace::Limits sustained_only;
    sustained_only.burst = 3;
    sustained_only.burst_window = 1s;
    sustained_only.sustained = 4;
    sustained_only.sustained_window = 10s;

    // Dropped requests take up no room. In "the window slides" the one at 9s is dropped; at 10s
    // the one from 0s has left, so it is admitted; 14999ms finds 5s four times and 10s, five in
    // all, and is dropped; at 15s the four have left.
    const Case cases[] = {
        {"a loop", standard, {0ms, 0ms, 1ms, 2ms, 3ms, 4ms, 5ms}, "+++++.."},
        {"one each second",
         standard,
         {0s, 1s, 2s, 3s, 4s, 5s, 9s, 9999ms, 10s, 11s, 12s},
         "+++++...+++"},
        {"the window slides", standard, {0s, 5s, 5s, 5s, 5s, 9s, 10s, 14999ms, 15s}, "+++++.+.+"},
        {"spaced bursts fill the minute",
         standard,
         {0s,  0s,  0s,  0s,  0s,  10s, 10s, 10s, 10s, 10s, 20s, 20s, 20s, 20s, 20s, 30s,
          30s, 30s, 30s, 30s, 40s, 40s, 40s, 40s, 40s, 50s, 50s, 50s, 50s, 50s, 59s, 60s},
         "++++++++++++++++++++++++++++++.+"},
        {"the longer window on its own",
         sustained_only,
         {0s, 0s, 0s, 2s, 3s, 4s, 9999ms, 10s, 10s},
         "++++...++"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NotificationPace pace(c.limits);
        EXPECT_EQ(admitted(pace, c.times), c.expected);
    }
}

TEST(NotificationPaceTest, TheDroppedAreToldOnceTheBurstHasEnded) {
    NotificationPace pace;
    EXPECT_EQ(pace.summary_due(), std::nullopt);
    for (int i = 0; i < 10000; ++i) {
        // A thousand requests in each of the milliseconds 0 to 9. Five are admitted at 0ms, so
        // 9995 are dropped, the last at 9ms.
        pace.admit(at(std::chrono::milliseconds(i / 1000)));
    }
    // Still dropping: the count waits for two quiet seconds after the last dropped one.
    ASSERT_EQ(pace.summary_due(), at(9ms + 2s));
    EXPECT_EQ(pace.take_dropped(at(9ms + 1999ms)), 0u);
    EXPECT_EQ(pace.take_dropped(at(9ms + 2s)), 9995u);
    EXPECT_EQ(pace.summary_due(), std::nullopt);
    EXPECT_EQ(pace.take_dropped(at(30s)), 0u);

    // A later burst is counted on its own.
    EXPECT_FALSE(pace.admit(at(5s)));
    EXPECT_EQ(pace.summary_due(), at(7s));
    EXPECT_TRUE(pace.admit(at(10s)));
    EXPECT_EQ(pace.take_dropped(at(7s)), 1u);
}

TEST(PrintPaceTest, APageIsHeardOnlyWithNoDialogAndNotRightAfterOneClosed) {
    PrintPace pace;
    EXPECT_TRUE(pace.may_open_for_page(at(0s)));
    pace.opened();
    // Refused because the dialog is open; after closed() at 10s the two seconds up to 12s are
    // refused too.
    EXPECT_FALSE(pace.may_open_for_page(at(1s)));
    pace.closed(at(10s));
    EXPECT_FALSE(pace.may_open_for_page(at(10s)));
    EXPECT_FALSE(pace.may_open_for_page(at(11999ms)));
    EXPECT_TRUE(pace.may_open_for_page(at(12s)));
}

}  // namespace
}  // namespace vellomar
