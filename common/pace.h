#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

// How often pages may reach the user: the pace of their desktop notifications and of their
// print requests. Pure bookkeeping on a clock the caller reads; main thread.

namespace vellomar {

using PaceClock = std::chrono::steady_clock;

// At most `burst` notifications in any `burst_window` and `sustained` in any
// `sustained_window` reach the desktop; the rest are dropped and counted. Once no
// notification has been dropped for `quiet`, the burst has ended and the count is due to be
// told, in one notification ("{n} more notifications from ...").
class NotificationPace {
public:
    struct Limits {
        std::size_t burst = 5;
        PaceClock::duration burst_window = std::chrono::seconds(10);
        std::size_t sustained = 30;
        PaceClock::duration sustained_window = std::chrono::minutes(1);
        PaceClock::duration quiet = std::chrono::seconds(2);
    };

    NotificationPace() = default;

    explicit NotificationPace(Limits limits) : m_limits(limits) {}

    // True when a page's notification asked for at `now` may be shown; false counts it as
    // dropped.
    bool admit(PaceClock::time_point now);

    // When the count of the dropped ones is due to be told; none while nothing was dropped.
    std::optional<PaceClock::time_point> summary_due() const;

    // The count of the dropped ones, once it is due at `now` (then it starts again from
    // zero); zero before.
    std::size_t take_dropped(PaceClock::time_point now);

private:
    Limits m_limits;
    // When the shown ones were shown, oldest first, within the longer window.
    std::deque<PaceClock::time_point> m_shown;
    std::size_t m_dropped = 0;
    PaceClock::time_point m_last_dropped{};
};

// A page's request for the print dialog is heard only when no dialog is open and the user did
// not close one in the last `after_close`: a page that asks again each time the dialog closes
// cannot keep it on the screen.
class PrintPace {
public:
    explicit PrintPace(PaceClock::duration after_close = std::chrono::seconds(2))
        : m_after_close(after_close) {}

    bool may_open_for_page(PaceClock::time_point now) const;

    void opened() { m_open = true; }

    void closed(PaceClock::time_point now);

    bool is_open() const { return m_open; }

private:
    PaceClock::duration m_after_close;
    bool m_open = false;
    std::optional<PaceClock::time_point> m_closed_at;
};

}  // namespace vellomar
