#include "shell/gtk/opener_gtk.h"

#include <string>
#include <utility>

#include <gio/gio.h>

#include "shell/gtk/rendering_gtk.h"
#include "shell/gtk/rendering_ladder_gtk.h"
#include "url/redact.h"

namespace vellomar::shell::gtk {

Result<void> DefaultHandlerOpener::open_url(std::string_view url) {
    // GIO takes a C string; a NUL inside would silently cut the address short.
    if (url.find('\0') != std::string_view::npos) {
        return Unexpected{Error{"the address contains a NUL byte"}};
    }
    const std::string text(url);
    // The browser or mail client gets the environment the user started us with: the engine
    // switch set for our own views stays ours.
    g_autoptr(GAppLaunchContext) context = g_app_launch_context_new();
    if (rendering_switch_set_here()) {
        g_app_launch_context_unsetenv(context, compositing_switch);
    }
    for (const auto& name : ladder_variables_set_here()) {
        g_app_launch_context_unsetenv(context, name.c_str());
    }
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri(text.c_str(), context, &error)) {
        std::string message = error != nullptr ? error->message : "no handler could open it";
        // Some of GIO's messages quote the address; the caller's line shows it redacted.
        if (const auto at = message.find(text); at != std::string::npos) {
            auto parsed = url::parse(text);
            message.replace(at, text.size(), parsed ? url::redacted(*parsed) : "the address");
        }
        return Unexpected{Error{std::move(message)}};
    }
    return {};
}

}  // namespace vellomar::shell::gtk
