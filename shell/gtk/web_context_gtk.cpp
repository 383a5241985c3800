#include "shell/gtk/web_context_gtk.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "common/startup_trace.h"
#include "shell/gtk/local_scheme_gtk.h"
#include "shell/gtk/locale_gtk.h"
#include "shell/gtk/permissions_gtk.h"
#include "shell/gtk/spelling_gtk.h"
#include "shell/memory_limit.h"

namespace vellomar::shell::gtk {

GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier,
                                              std::vector<url::Url> notification_origins,
                                              const config::SecuritySettings& security) {
    const char* id = identifier.c_str();
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), id, nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), id, nullptr);
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr));
    // A page that runs away is ended by the engine at the limit, and its window recovers
    // as from any other death of its web content.
    const char* override_limit = g_getenv("VELLOMAR_WEB_MEMORY_LIMIT_MB");
    const auto physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                          static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    g_autoptr(WebKitMemoryPressureSettings) memory = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(
        memory, web_memory_limit_mib(physical, override_limit != nullptr
                                                   ? std::optional<std::string_view>(override_limit)
                                                   : std::nullopt));
    // Each threshold is checked against the others as it is set: the highest first.
    webkit_memory_pressure_settings_set_kill_threshold(memory, web_memory_kill);
    webkit_memory_pressure_settings_set_strict_threshold(memory, web_memory_strict);
    webkit_memory_pressure_settings_set_conservative_threshold(memory, web_memory_conservative);
    webkit_memory_pressure_settings_set_poll_interval(memory, web_memory_poll_seconds);
    GObjectPtr<WebKitWebContext> context(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                     "memory-pressure-settings", memory, nullptr)));
    // The data directories alone keep cookies for the session only.
    g_autofree char* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Pages come from anywhere on the web; their content processes run confined.
    webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
    register_local_scheme(context.get(), security.content_security_policy,
                          security.local_document_link);
    // The service's pages in the user's languages: Accept-Language says what the desktop says.
    // Under the C locale the engine keeps its own default.
    if (const auto languages = preferred_languages(); !languages.empty()) {
        std::vector<const char*> list;
        for (const auto& language : languages) {
            list.push_back(language.c_str());
        }
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context.get(), list.data());
    }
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
