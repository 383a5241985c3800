#include "signin/pending_sign_in.h"

#include <utility>

namespace vellomar::signin {

void PendingSignIn::replace(std::string state) {
    std::scoped_lock lock(m_mutex);
    m_pending_state = std::move(state);
}

bool PendingSignIn::take_if_equal(std::string_view state) {
    std::scoped_lock lock(m_mutex);
    if (!m_pending_state || *m_pending_state != state) {
        return false;
    }
    m_pending_state.reset();
    return true;
}

}  // namespace vellomar::signin
