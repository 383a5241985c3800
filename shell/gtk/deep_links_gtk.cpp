#include "shell/gtk/deep_links_gtk.h"

#include <algorithm>
#include <utility>

#include <glib.h>

namespace vellomar::shell::gtk {

void GtkDeepLinks::on_open_url(std::function<void(const std::vector<url::Url>&)> handler) {
    std::scoped_lock lock(m_mutex);
    m_handler = std::move(handler);
}

void GtkDeepLinks::set_schemes(std::vector<std::string> schemes) {
    std::scoped_lock lock(m_mutex);
    m_schemes = std::move(schemes);
}

void GtkDeepLinks::deliver(const std::vector<url::Url>& urls) {
    std::function<void(const std::vector<url::Url>&)> handler;
    std::vector<std::string> schemes;
    {
        std::scoped_lock lock(m_mutex);
        handler = m_handler;
        schemes = m_schemes;
    }
    if (!handler) {
        return;
    }
    std::vector<url::Url> links;
    for (const auto& url : urls) {
        // The parser lower-cases schemes; the configuration may not have.
        const auto matches = [&](const std::string& scheme) {
            return g_ascii_strcasecmp(scheme.c_str(), std::string(url.scheme()).c_str()) == 0;
        };
        if (std::any_of(schemes.begin(), schemes.end(), matches)) {
            links.push_back(url);
        }
    }
    if (!links.empty()) {
        handler(links);
    }
}

}  // namespace vellomar::shell::gtk
