#include "shell/worker_notifications.h"

#include <algorithm>

namespace vellomar::shell {

WorkerNotificationRules::Recent* WorkerNotificationRules::recent_like(const WorkerNotice& notice) {
    const auto it = std::find_if(m_recent.begin(), m_recent.end(), [&](const Recent& recent) {
        return recent.title == notice.title && recent.body == notice.body;
    });
    return it != m_recent.end() ? &*it : nullptr;
}

bool WorkerNotificationRules::is_shown(std::uint32_t id) const {
    return id != 0 && std::find(m_shown.begin(), m_shown.end(), id) != m_shown.end();
}

void WorkerNotificationRules::closed(std::uint32_t id) {
    std::erase(m_shown, id);
}

WorkerDecision WorkerNotificationRules::decide(std::uint32_t call, const WorkerNotice& notice,
                                               NotificationPace& pace, PaceClock::time_point now) {
    // An entry is out once it is exactly 3 s old. Stopping at the first younger one relies on
    // `now` not going back between calls.
    while (!m_recent.empty() && now - m_recent.front().at >= duplicate_window) {
        m_recent.pop_front();
    }
    // Only an id the desktop gave a worker's notification is answered back: the engine keeps
    // that one.
    const std::uint32_t kept = is_shown(notice.replaces) ? notice.replaces : 0;
    if (const Recent* same = recent_like(notice)) {
        const std::uint32_t answer = same->id != 0 ? same->id : kept;
        m_stand_ins[call] = StandIn{same->id != 0 ? 0 : same->call, answer};
        return {WorkerVerdict::Duplicate, answer};
    }
    if (!pace.admit(now)) {
        m_stand_ins[call] = StandIn{0, kept};
        return {WorkerVerdict::Dropped, kept};
    }
    m_recent.push_back(Recent{notice.title, notice.body, now, 0, call});
    m_waiting[call] = notice;
    return {WorkerVerdict::Show, 0};
}

std::uint32_t WorkerNotificationRules::answer(std::uint32_t call) {
    const auto it = m_stand_ins.find(call);
    if (it == m_stand_ins.end()) {
        return 0;
    }
    const StandIn stand_in = it->second;
    m_stand_ins.erase(it);
    if (stand_in.of_call != 0) {
        const auto first = std::find_if(m_recent.begin(), m_recent.end(), [&](const Recent& r) {
            return r.call == stand_in.of_call && r.id != 0;
        });
        if (first != m_recent.end()) {
            return first->id;
        }
    }
    return stand_in.answer;
}

void WorkerNotificationRules::answered(std::uint32_t call, std::optional<std::uint32_t> id) {
    const auto waiting = m_waiting.find(call);
    if (waiting == m_waiting.end()) {
        return;
    }
    const WorkerNotice notice = std::move(waiting->second);
    m_waiting.erase(waiting);
    const auto recent = std::find_if(m_recent.begin(), m_recent.end(),
                                     [&](const Recent& r) { return r.id == 0 && r.call == call; });
    if (!id || *id == 0) {
        // Nothing reached the desktop: a later one with the same text is no duplicate.
        if (recent != m_recent.end()) {
            m_recent.erase(recent);
        }
        return;
    }
    if (recent != m_recent.end()) {
        recent->id = *id;
    }
    // The desktop gave another id, so the replaced one is forgotten. With replaces 0 nothing is
    // erased, as 0 never enters m_shown.
    if (notice.replaces != *id) {
        closed(notice.replaces);
    }
    if (!is_shown(*id)) {
        m_shown.push_back(*id);
    }
    while (m_shown.size() > shown_limit) {
        m_shown.pop_front();
    }
}

}  // namespace vellomar::shell
