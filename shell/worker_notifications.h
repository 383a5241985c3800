#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/pace.h"

// What becomes of the notifications the engine sends to the desktop by itself: those a page's
// service worker shows. The engine hands the application nothing for them; the backend sees
// each one on its way to the desktop's notification service (its title, body and the id of
// the one it replaces) and asks these rules whether it goes on. One with the same title and
// body as one let through a moment before is a duplicate (every open window of a web app
// shows the same message): nothing reaches the desktop, and the engine is answered with that
// one's id, as if the desktop had replaced it. The others count against the pace of the
// pages' notifications; those beyond it are dropped, and answered with the id of the one
// they replace (the engine keeps its own record of that one), or with none. A call that does
// not reach the desktop is answered in the desktop's place once the backend hears back from
// its stand-in (a call the desktop answers after the ones before it), so a duplicate of one
// still waiting for its id gets that id. Pure bookkeeping on a clock the caller reads; the
// caller serialises the calls.

namespace vellomar::shell {

struct WorkerNotice {
    std::string title;
    std::string body;
    // The desktop's id of the notification this one replaces; 0 for none.
    std::uint32_t replaces = 0;
};

enum class WorkerVerdict { Show, Duplicate, Dropped };

struct WorkerDecision {
    WorkerVerdict verdict = WorkerVerdict::Show;
    // For a notification that does not reach the desktop: the id the engine would be
    // answered with now, in the desktop's place (0 for none); answer() gives the final one.
    std::uint32_t answer = 0;
};

class WorkerNotificationRules {
public:
    static constexpr PaceClock::duration duplicate_window = std::chrono::seconds(3);

    // Decides the notification sent as `call` (the number that will come back with the
    // desktop's answer); `pace` is the one of the pages' notifications.
    WorkerDecision decide(std::uint32_t call, const WorkerNotice& notice, NotificationPace& pace,
                          PaceClock::time_point now);

    // The desktop answered the call that Show let through: with the notification's id, or
    // not at all (an error).
    void answered(std::uint32_t call, std::optional<std::uint32_t> id);

    // The id the engine hears for a call that did not reach the desktop, once its stand-in
    // was answered; 0 for none.
    std::uint32_t answer(std::uint32_t call);

    // Whether the desktop's notification with this id is one a worker showed, and still
    // open.
    bool is_shown(std::uint32_t id) const;

    // The desktop closed the notification (the user, a timeout, or the engine).
    void closed(std::uint32_t id);

    // How many open ones are remembered: a desktop that never says a notification closed
    // cannot make the list grow without end.
    static constexpr std::size_t shown_limit = 256;

private:
    struct Recent {
        std::string title;
        std::string body;
        PaceClock::time_point at;
        // The desktop's id, once it answered; 0 before.
        std::uint32_t id = 0;
        // The call it is waiting on while it has no id.
        std::uint32_t call = 0;
    };

    Recent* recent_like(const WorkerNotice& notice);

    // The notifications let through in the last duplicate_window, oldest first.
    std::deque<Recent> m_recent;
    std::unordered_map<std::uint32_t, WorkerNotice> m_waiting;

    struct StandIn {
        // The call of the one it duplicates, while that one waits for its id; 0 for none.
        std::uint32_t of_call = 0;
        std::uint32_t answer = 0;
    };

    std::unordered_map<std::uint32_t, StandIn> m_stand_ins;
    // Oldest first.
    std::deque<std::uint32_t> m_shown;
};

}  // namespace vellomar::shell
