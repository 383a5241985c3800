#pragma once

#include <cstdint>
#include <deque>
#include <string>

// What the find bar says about its matches ("3 of 12", "No matches"), kept in step with the
// engine's answers.

namespace vellomar::shell {

// The engine answers every find request, in the order they were made, with "found, and the
// page has this many matches" or "not found", but an answer does not say which request it is
// for, nor which match it selected. Typing sends a request per letter, faster than the answers
// come back, so each answer is matched to its request here: only the answer to the newest text
// sets the count; answers for texts typed over since, or for a search that was ended, change
// nothing. A new text is searched from the top of the page, so its first match is number 1;
// Next and Previous count on from there, round the page.
class FindMatches final {
public:
    // Counts above this are shown as "more than" it; it is also what the engine is asked to
    // count up to.
    static constexpr std::uint32_t max_count = 1000;

    enum class Request { NewText, Next, Previous };

    // A request was sent to the engine; it answers with found() or not_found().
    void requested(Request request);
    // The answer to the oldest request not yet answered. `count` is what the engine counted
    // for a new text (anything above max_count means more than that).
    void found(std::uint32_t count);
    void not_found();

    // The search ended (the bar closed, its text was cleared): the status is empty, and the
    // answers still on their way are ignored.
    void finish();
    // The page the requests went to is gone (a new document, a restarted content process):
    // their answers will not come.
    void forget();

    // True while the newest text's answer is awaited.
    bool counting() const;

    // A text was searched and has matches to step through.
    bool has_matches() const { return m_count > 0; }

    // "N of M", "N of more than 1000", "No matches", or empty (nothing searched yet or any
    // more, or the newest text's answer not in yet).
    std::string status() const;

private:
    struct Pending {
        Request request;
        // The search was ended or typed over since: its answer changes nothing.
        bool stale = false;
    };

    void answered(bool found, std::uint32_t count);

    std::deque<Pending> m_pending;
    std::uint32_t m_count = 0;
    std::uint32_t m_index = 0;
    bool m_no_matches = false;
};

}  // namespace vellomar::shell
