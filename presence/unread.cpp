#include "presence/unread.h"

#include <algorithm>
#include <utility>

#include "common/main_thread.h"
#include "common/translate.h"
#include "url/url.h"

namespace vellomar::presence {

int unread_count_in_title(std::string_view title) {
    if (title.size() < 3 || title.front() != '(') {
        return 0;
    }
    int count = 0;
    std::size_t i = 1;
    for (; i < title.size() && title[i] >= '0' && title[i] <= '9'; ++i) {
        // Saturates instead of overflowing: every larger count reads as the cap.
        count = std::min(max_shown_count, count * 10 + (title[i] - '0'));
    }
    if (i == 1 || i >= title.size() || title[i] != ')') {
        return 0;
    }
    return count;
}

std::string status_tooltip(std::string_view product_name, int count) {
    if (count <= 0) {
        return std::string(product_name);
    }
    // TRANSLATORS: the status icon's tooltip: the program's name and how many items are unread.
    return fill(tr_count("{product}: {count} unread", "{product}: {count} unread",
                         static_cast<unsigned long>(count)),
                {{"product", product_name}, {"count", std::to_string(count)}});
}

UnreadCount::UnreadCount(service::Service service, std::string product_name)
    : m_service(std::move(service)), m_product_name(std::move(product_name)) {}

void UnreadCount::title_changed(const shell::AppHandle& app, std::string_view address,
                                std::string_view title) {
    assert_main_thread();
    const auto page = url::parse(address);
    if (!page || !m_service.is_service_origin(*page)) {
        return;
    }
    const int count = unread_count_in_title(title);
    if (count == m_count) {
        return;
    }
    m_count = count;
    app->launcher_entry().set_count(m_count, m_count > 0);
    app->status_icon().set_state(
        shell::StatusIconState{status_tooltip(m_product_name, m_count), m_count > 0});
}

void follow_titles(const shell::WindowHandle& window, std::shared_ptr<UnreadCount> count,
                   const shell::AppHandle& app) {
    // The window is never destroyed while the program runs; a weak handle keeps the listener
    // from holding the application alive in a cycle.
    std::weak_ptr<shell::Application> weak = app;
    window->on_window_event([count = std::move(count), weak](shell::WindowEvent& event) {
        if (event.kind() != shell::WindowEventKind::TitleChanged) {
            return;
        }
        if (const auto held = weak.lock()) {
            count->title_changed(held, event.address(), event.text());
        }
    });
}

}  // namespace vellomar::presence
