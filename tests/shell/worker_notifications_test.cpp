/*
 * Tests the rules that decide whether a worker's notification is shown, treated as a copy of an
 * earlier one, or dropped because too many came at once. The main test plays scripted steps
 * against a rules object and a pace: notifications from the engine, answers and closings from the
 * desktop, and lookups of the id that the engine is told. The other two check which ids count as
 * open and that pages and workers draw on the same pace. Times are passed in, so nothing waits for
 * a real clock.
 */
#include "shell/worker_notifications.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

using namespace std::chrono_literals;

// The origin lies an hour after the clock's epoch, so a time point left at its default value is
// well in the past and not equal to the first step.
PaceClock::time_point at(std::chrono::milliseconds offset) {
    return PaceClock::time_point{} + 1h + offset;
}

// One step of a run: a notification the engine sends (call > 0), the desktop's answer to a
// call (answer), the answer to the stand-in of one that did not reach the desktop
// (stand_in, with the id the engine then hears), or the desktop closing one (closed).
struct Step {
    std::chrono::milliseconds time{0};
    std::uint32_t call = 0;
    WorkerNotice notice;
    // For a call: what the rules decide, as "show", "duplicate N" or "dropped N".
    std::string expected;
    // The test loop looks at call, then answered_call, then stand_in, and takes what is left as a
    // closing. A step therefore sets just one of the four.
    std::uint32_t answered_call = 0;
    // No value means that the desktop refused the call.
    std::optional<std::uint32_t> answer;
    std::uint32_t closed = 0;
    std::uint32_t stand_in = 0;
    std::uint32_t heard = 0;
};

// A replaces of 0 means a new notification; another number is the id the engine asks to have
// replaced.
Step send(std::chrono::milliseconds time, std::uint32_t call, std::string title,
          std::string expected, std::uint32_t replaces = 0, std::string body = "body") {
    Step step;
    step.time = time;
    step.call = call;
    step.notice = WorkerNotice{std::move(title), std::move(body), replaces};
    step.expected = std::move(expected);
    return step;
}

Step answer(std::uint32_t call, std::optional<std::uint32_t> id) {
    Step step;
    step.answered_call = call;
    step.answer = id;
    return step;
}

Step stand_in(std::uint32_t call, std::uint32_t heard) {
    Step step;
    step.stand_in = call;
    step.heard = heard;
    return step;
}

Step close(std::uint32_t id) {
    Step step;
    step.closed = id;
    return step;
}

// Puts a decision into words, so that a mismatch prints readably. For a shown one the answer is
// left out, as the desktop has yet to give the id.
std::string describe(const WorkerDecision& decision) {
    switch (decision.verdict) {
        case WorkerVerdict::Show:
            return "show";
        case WorkerVerdict::Duplicate:
            return "duplicate " + std::to_string(decision.answer);
        case WorkerVerdict::Dropped:
            return "dropped " + std::to_string(decision.answer);
    }
    // Reached just for a value outside the enumerators; without it the function could end without
    // returning.
    return "?";
}

TEST(WorkerNotificationRulesTest, DuplicatesBecomeOneAndTheRestKeepThePace) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };

    const std::vector<Case> cases = {
        {"a second window's copy is answered with the first one's id",
         {send(0ms, 1, "Mention", "show"), answer(1, 7), send(40ms, 2, "Mention", "duplicate 7"),
          stand_in(2, 7)}},
        {"a copy with the first one's tag names it as the one it replaces",
         {send(0ms, 1, "Mention", "show"), answer(1, 7),
          send(40ms, 2, "Mention", "duplicate 7", 7)}},
        {"a copy sent before the desktop answered the first hears its id once it came",
         {send(0ms, 1, "Mention", "show"), send(5ms, 2, "Mention", "duplicate 0"), answer(1, 7),
          send(10ms, 3, "Mention", "duplicate 7"), stand_in(2, 7), stand_in(3, 7), stand_in(3, 0)}},
        {"a copy of one the desktop refused hears no id",
         {send(0ms, 1, "Mention", "show"), send(5ms, 2, "Mention", "duplicate 0"),
          answer(1, std::nullopt), stand_in(2, 0)}},
        {"the same text later is a new notification",
         {send(0ms, 1, "Mention", "show"), answer(1, 7), send(3000ms, 2, "Mention", "show")}},
        {"another body is another notification",
         {send(0ms, 1, "Mention", "show"), answer(1, 7),
          send(10ms, 2, "Mention", "show", 0, "other body")}},
        {"a replacement with new text goes on, in place of the old one",
         {send(0ms, 1, "1 message", "show"), answer(1, 7), send(10ms, 2, "2 messages", "show", 7),
          answer(2, 7), send(20ms, 3, "2 messages", "duplicate 7", 7)}},
        {"a call the desktop refused makes no duplicate",
         {send(0ms, 1, "Mention", "show"), answer(1, std::nullopt),
          send(10ms, 2, "Mention", "show")}},
        {"beyond the pace: dropped, with no id",
         {send(0ms, 1, "n1", "show"), send(1ms, 2, "n2", "show"), send(2ms, 3, "n3", "show"),
          send(3ms, 4, "n4", "show"), send(4ms, 5, "n5", "show"), send(5ms, 6, "n6", "dropped 0"),
          send(6ms, 7, "n1", "duplicate 0")}},
        {"a dropped replacement keeps the one it replaces",
         {send(0ms, 1, "n1", "show"), answer(1, 7), send(1ms, 2, "n2", "show"),
          send(2ms, 3, "n3", "show"), send(3ms, 4, "n4", "show"), send(4ms, 5, "n5", "show"),
          send(5ms, 6, "n6", "dropped 7", 7)}},
        {"an id that is not a worker's own is never answered back",
         {send(0ms, 1, "Mention", "show"), answer(1, 7),
          send(10ms, 2, "Mention", "duplicate 7", 99), send(4000ms, 3, "n2", "show"),
          send(4001ms, 4, "n3", "show"), send(4002ms, 5, "n4", "show"),
          send(4003ms, 6, "n5", "show"), send(4004ms, 7, "n6", "dropped 0", 99)}},
        {"a closed one is no longer kept",
         {send(0ms, 1, "n1", "show"), answer(1, 7), close(7), send(1ms, 2, "n2", "show"),
          send(2ms, 3, "n3", "show"), send(3ms, 4, "n4", "show"), send(4ms, 5, "n5", "show"),
          send(5ms, 6, "n6", "dropped 0", 7)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects remember earlier steps, so each case starts with new ones.
        WorkerNotificationRules rules;
        NotificationPace pace;
        for (const auto& step : c.steps) {
            if (step.call != 0) {
                EXPECT_EQ(describe(rules.decide(step.call, step.notice, pace, at(step.time))),
                          step.expected)
                    << "call " << step.call;
            } else if (step.answered_call != 0) {
                rules.answered(step.answered_call, step.answer);
            } else if (step.stand_in != 0) {
                // Asked when the engine would hear its answer, which may be after the desktop has
                // answered the original.
                EXPECT_EQ(rules.answer(step.stand_in), step.heard) << "call " << step.stand_in;
            } else {
                rules.closed(step.closed);
            }
        }
    }
}

TEST(WorkerNotificationRulesTest, KnowsTheOpenOnesItLetThrough) {
    WorkerNotificationRules rules;
    NotificationPace pace;
    // 0 stands for "no id" in these rules, so it must not count as an open notification.
    EXPECT_FALSE(rules.is_shown(0));
    rules.decide(1, {"Mention", "body", 0}, pace, at(0ms));
    EXPECT_FALSE(rules.is_shown(7)) << "not before the desktop answered";
    rules.answered(1, 7);
    EXPECT_TRUE(rules.is_shown(7));
    // The desktop may ignore the request to replace and hand out a new id. The old id has to go
    // even so.
    rules.decide(2, {"Other", "body", 7}, pace, at(10ms));
    rules.answered(2, 8);
    EXPECT_FALSE(rules.is_shown(7)) << "a server that gave the replacement a new id";
    EXPECT_TRUE(rules.is_shown(8));
    rules.closed(8);
    EXPECT_FALSE(rules.is_shown(8));

    // A desktop that never says they closed.
    for (std::uint32_t i = 0; i < WorkerNotificationRules::shown_limit + 10; ++i) {
        // One a minute stays under the pace, so each of them is let through and takes a place in
        // the list.
        rules.decide(100 + i, {"n" + std::to_string(i), "", 0}, pace,
                     at(std::chrono::minutes(i + 1)));
        rules.answered(100 + i, 1000 + i);
    }
    // Ten more than the limit were added, so the oldest id has been pushed out.
    EXPECT_FALSE(rules.is_shown(1000));
    // The last index is shown_limit + 9, so this is the newest id.
    EXPECT_TRUE(rules.is_shown(1000 + WorkerNotificationRules::shown_limit + 9));
}

TEST(WorkerNotificationRulesTest, PagesAndWorkersShareOnePace) {
    WorkerNotificationRules rules;
    NotificationPace pace;
    // Four notifications from a page leave room for one more before the limit of five.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(pace.admit(at(std::chrono::milliseconds(i))));
    }
    EXPECT_EQ(describe(rules.decide(1, {"worker", "", 0}, pace, at(10ms))), "show");
    EXPECT_EQ(describe(rules.decide(2, {"worker 2", "", 0}, pace, at(11ms))), "dropped 0");
    EXPECT_FALSE(pace.admit(at(12ms))) << "the page's next one too";
    // The last refusal was at 12 ms, so this asks exactly one quiet period after it. The sum
    // counts one worker's and one page's notification.
    EXPECT_EQ(pace.take_dropped(at(11ms) + NotificationPace::Limits{}.quiet + 1ms), 1u + 1u);
}

}  // namespace
}  // namespace vellomar::shell
