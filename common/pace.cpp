#include "common/pace.h"

namespace vellomar {

bool NotificationPace::admit(PaceClock::time_point now) {
    while (!m_shown.empty() && now - m_shown.front() >= m_limits.sustained_window) {
        m_shown.pop_front();
    }
    std::size_t recent = 0;
    for (auto it = m_shown.rbegin(); it != m_shown.rend() && now - *it < m_limits.burst_window;
         ++it) {
        ++recent;
    }
    if (recent >= m_limits.burst || m_shown.size() >= m_limits.sustained) {
        ++m_dropped;
        m_last_dropped = now;
        return false;
    }
    m_shown.push_back(now);
    return true;
}

std::optional<PaceClock::time_point> NotificationPace::summary_due() const {
    if (m_dropped == 0) {
        return std::nullopt;
    }
    return m_last_dropped + m_limits.quiet;
}

std::size_t NotificationPace::take_dropped(PaceClock::time_point now) {
    const auto due = summary_due();
    if (!due || now < *due) {
        return 0;
    }
    const std::size_t dropped = m_dropped;
    m_dropped = 0;
    return dropped;
}

bool PrintPace::may_open_for_page(PaceClock::time_point now) const {
    return !m_open && (!m_closed_at || now - *m_closed_at >= m_after_close);
}

void PrintPace::closed(PaceClock::time_point now) {
    m_open = false;
    m_closed_at = now;
}

}  // namespace vellomar
