#include "shell/find_matches.h"

#include <algorithm>

#include "common/translate.h"

namespace vellomar::shell {

void FindMatches::requested(Request request) {
    if (request == Request::NewText) {
        // Whatever was asked about the earlier texts no longer matters. What the bar says
        // stays until the new text's answer replaces it.
        for (Pending& pending : m_pending) {
            pending.stale = true;
        }
    }
    m_pending.push_back({request});
}

void FindMatches::found(std::uint32_t count) {
    answered(true, count);
}

void FindMatches::not_found() {
    answered(false, 0);
}

void FindMatches::answered(bool found, std::uint32_t count) {
    if (m_pending.empty()) {
        // An answer to nothing this bar asked (the engine searched on its own): ignored.
        return;
    }
    const Pending pending = m_pending.front();
    m_pending.pop_front();
    if (pending.stale) {
        return;
    }
    if (!found) {
        m_count = 0;
        m_index = 0;
        m_no_matches = true;
        return;
    }
    switch (pending.request) {
        case Request::NewText:
            // Found means at least one, whatever the count says.
            m_count = std::max<std::uint32_t>(count, 1);
            m_index = 1;
            m_no_matches = false;
            return;
        case Request::Next:
            if (m_count == 0) {
                return;
            }
            // Past an uncounted number of matches the engine wraps round where this cannot
            // see; the number goes on counting.
            m_index = m_count <= max_count && m_index >= m_count ? 1 : m_index + 1;
            return;
        case Request::Previous:
            if (m_count == 0) {
                return;
            }
            if (m_index > 1) {
                --m_index;
            } else if (m_count <= max_count) {
                m_index = m_count;
            }
            return;
    }
}

void FindMatches::finish() {
    for (Pending& pending : m_pending) {
        pending.stale = true;
    }
    m_count = 0;
    m_index = 0;
    m_no_matches = false;
}

void FindMatches::forget() {
    m_pending.clear();
    m_count = 0;
    m_index = 0;
    m_no_matches = false;
}

bool FindMatches::counting() const {
    return std::any_of(m_pending.begin(), m_pending.end(), [](const Pending& pending) {
        return !pending.stale && pending.request == Request::NewText;
    });
}

std::string FindMatches::status() const {
    if (m_no_matches) {
        return tr("No matches");
    }
    if (m_count == 0) {
        return {};
    }
    if (m_count > max_count) {
        // TRANSLATORS: the find bar's count, "1 of more than 1000".
        return fill(tr("{current} of more than {total}"),
                    {{"current", std::to_string(m_index)}, {"total", std::to_string(max_count)}});
    }
    // TRANSLATORS: the find bar's count: the match shown, and how many there are ("2 of 7").
    return fill(tr("{current} of {total}"),
                {{"current", std::to_string(m_index)}, {"total", std::to_string(m_count)}});
}

}  // namespace vellomar::shell
