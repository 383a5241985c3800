#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::signin {

// The one outstanding browser sign-in: the state value of the most recent handoff that no
// sign-in link has completed yet, and the one a link completed last, for a short while, so
// that the same link opened again (browsers open a link twice more often than one would
// think) is known as a duplicate. The lock is held only to replace or to compare and clear,
// never across a call out. Any thread.
class PendingSignIn {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    // How long a completed state is still known as just completed.
    static constexpr auto duplicate_span = std::chrono::seconds(60);

    enum class Match {
        // The state was the pending one; it is cleared now.
        Taken,
        // The state was completed less than duplicate_span ago.
        JustCompleted,
        // Neither.
        None,
    };

    // `now` tells the time for the duplicate span (tests give their own).
    explicit PendingSignIn(Now now = Clock::now);

    // Makes `state` the pending value; an earlier value is discarded.
    void replace(std::string state);

    // Compares `state` with the pending value byte for byte and, when it matches, clears it
    // and remembers it as just completed; otherwise tells whether it was just completed.
    Match take(std::string_view state);

    // take() answering only whether this call cleared the pending value.
    bool take_if_equal(std::string_view state);

    // True when `state` was completed less than duplicate_span ago; changes nothing.
    bool just_completed(std::string_view state);

    // True while a handoff waits for its link.
    bool is_pending();

private:
    bool just_completed_locked(std::string_view state) const;

    Now m_now;
    std::mutex m_mutex;
    std::optional<std::string> m_pending_state;
    std::optional<std::string> m_completed_state;
    Clock::time_point m_completed_at;
};

}  // namespace vellomar::signin
