#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service/service.h"
#include "shell/shell.h"

// The unread count the service's own page puts in front of its title ("(3) Inbox"), shown on
// the launcher entry and the status icon. The title is the only channel: the engine gives
// pages no badging call.

namespace vellomar::presence {

// Counts above this are shown as this.
inline constexpr int max_shown_count = 9999;

// The count a title begins with: an opening parenthesis, one or more ASCII digits and a
// closing one, capped at max_shown_count; 0 for a title that does not begin so. Any thread.
int unread_count_in_title(std::string_view title);

// The status icon's tooltip: the product name, and the count when there is one.
std::string status_tooltip(std::string_view product_name, int count);

// Follows the main window's page titles and shows the count where the desktop shows it. A
// title of a page of any other origin than the service's (the loader page, another web site)
// leaves the count as it was. Main thread.
class UnreadCount {
public:
    UnreadCount(service::Service service, std::string product_name);

    void title_changed(const shell::AppHandle& app, std::string_view address,
                       std::string_view title);

    int count() const { return m_count; }

private:
    service::Service m_service;
    std::string m_product_name;
    int m_count = 0;
};

// Installs the listener that hands the window's title changes to `count`. Main thread.
void follow_titles(const shell::WindowHandle& window, std::shared_ptr<UnreadCount> count,
                   const shell::AppHandle& app);

}  // namespace vellomar::presence
