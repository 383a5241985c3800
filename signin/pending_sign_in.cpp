/*
 * Keeps two states under one mutex: the one awaiting a link, and the one completed last, which
 * take() fills from the first. replace() leaves the completed one alone.
 */
#include "signin/pending_sign_in.h"

#include <utility>

namespace vellomar::signin {

PendingSignIn::PendingSignIn(Now now) : m_now(std::move(now)) {}

void PendingSignIn::replace(std::string state) {
    std::scoped_lock lock(m_mutex);
    m_pending_state = std::move(state);
}

PendingSignIn::Match PendingSignIn::take(std::string_view state) {
    std::scoped_lock lock(m_mutex);
    if (m_pending_state && *m_pending_state == state) {
        // Moving from an optional leaves it engaged, so the reset below is what ends the pending
        // state.
        m_completed_state = std::move(m_pending_state);
        m_completed_at = m_now();
        m_pending_state.reset();
        return Match::Taken;
    }
    return just_completed_locked(state) ? Match::JustCompleted : Match::None;
}

bool PendingSignIn::take_if_equal(std::string_view state) {
    return take(state) == Match::Taken;
}

bool PendingSignIn::just_completed(std::string_view state) {
    std::scoped_lock lock(m_mutex);
    return just_completed_locked(state);
}

bool PendingSignIn::is_pending() {
    std::scoped_lock lock(m_mutex);
    return m_pending_state.has_value();
}

// The caller holds m_mutex, which one thread cannot lock twice. At exactly 60 s the answer is
// already false.
bool PendingSignIn::just_completed_locked(std::string_view state) const {
    return m_completed_state && *m_completed_state == state &&
           m_now() - m_completed_at < duplicate_span;
}

}  // namespace vellomar::signin
