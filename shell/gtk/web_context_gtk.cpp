#include "shell/gtk/web_context_gtk.h"

#include <utility>

#include "common/startup_trace.h"
#include "shell/gtk/local_scheme_gtk.h"
#include "shell/gtk/permissions_gtk.h"
#include "shell/gtk/spelling_gtk.h"

namespace vellomar::shell::gtk {

GObjectPtr<WebKitWebContext> make_web_context(
    const std::string& identifier, std::vector<url::Url> notification_origins,
    const std::optional<std::string>& content_security_policy) {
    const char* id = identifier.c_str();
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), id, nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), id, nullptr);
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr));
    GObjectPtr<WebKitWebContext> context(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    // The data directories alone keep cookies for the session only.
    g_autofree char* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Pages come from anywhere on the web; their content processes run confined.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    register_local_scheme(context.get(), content_security_policy);
    trace_startup("web-context-created");
    // The context keeps its own copy of the origins for as long as it lives.
    g_signal_connect_data(
        context.get(), "initialize-notification-permissions",
        G_CALLBACK(+[](WebKitWebContext* web_context, gpointer origins) noexcept {
            grant_notifications(web_context, *static_cast<std::vector<url::Url>*>(origins));
        }),
        new std::vector<url::Url>(std::move(notification_origins)),
        +[](gpointer origins, GClosure* /*closure*/) noexcept {
            delete static_cast<std::vector<url::Url>*>(origins);
        },
        static_cast<GConnectFlags>(0));
    return context;
}

void load_spelling_when_idle(WebKitWebContext* context) {
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer data) noexcept -> gboolean {
            enable_spell_checking(static_cast<WebKitWebContext*>(data));
            trace_startup("spelling-ready");
            return G_SOURCE_REMOVE;
        },
        g_object_ref(context), g_object_unref);
}

}  // namespace vellomar::shell::gtk
