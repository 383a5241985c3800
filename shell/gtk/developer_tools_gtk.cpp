#include "shell/gtk/developer_tools_gtk.h"

#include <cstdlib>
#include <string_view>

#include "common/diagnostics.h"

namespace vellomar::shell::gtk {

void enable_inspector_if_asked(WebKitSettings* settings) {
    static const bool asked = [] {
        const char* value = std::getenv("VELLOMAR_INSPECTOR");
        const bool on = value != nullptr && std::string_view(value) == "1";
        if (on) {
            log_line(
                "web inspector on (VELLOMAR_INSPECTOR=1): right-click a page, Inspect Element");
        }
        return on;
    }();
    if (asked) {
        webkit_settings_set_enable_developer_extras(settings, TRUE);
    }
}

}  // namespace vellomar::shell::gtk
