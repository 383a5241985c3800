#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vellomar::signin {

// The one outstanding browser sign-in: the state value of the most recent handoff that no
// sign-in link has completed yet. The lock is held only to replace or to compare and clear,
// never across a call out. Any thread.
class PendingSignIn {
public:
    // Makes `state` the pending value; an earlier value is discarded.
    void replace(std::string state);

    // Clears the pending value and returns true when it equals `state` byte for byte;
    // otherwise changes nothing and returns false.
    bool take_if_equal(std::string_view state);

private:
    std::mutex m_mutex;
    std::optional<std::string> m_pending_state;
};

}  // namespace vellomar::signin
