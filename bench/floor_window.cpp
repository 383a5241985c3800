// The floor the program's start-up is measured against: one GTK window holding one web view
// and nothing else, with the engine set up as the program sets it up (acceleration policy,
// sandboxed web processes, persistent website data and cookies).
//
//   floor_window direct URL            loads URL at once
//   floor_window loader URL            loads a local page first that probes URL's origin and
//                                      replaces itself with URL, as the program's loader does
//
// Spell checking is set up as the program sets it up, when the main loop is idle after the first
// key pressed in the view, for the locale's language (US English under the C locale);
// --no-spelling leaves it off.
// --accelerate keeps the engine's default acceleration policy instead of turning it off. Off,
// the floor sets the engine's switch for software compositing before GTK starts, as the program
// does on a software renderer; --policy-only turns acceleration off with the views' policy
// alone, which still has the engine start a GL display before the first load.
// With VELLOMAR_TRACE_STARTUP set it writes "[vellomar] startup <phase> <unix ms>" lines for
// the phases it shares with the program, so the two can be compared phase by phase.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* floor_scheme = "floor-local";

bool tracing = false;
bool painted = false;
bool local_committed = false;
bool through_loader = false;
bool spelling = true;
std::string target;

void trace(const char* phase) {
    if (!tracing) {
        return;
    }
    std::fprintf(stderr, "[vellomar] startup %s %lld\n", phase,
                 static_cast<long long>(g_get_real_time() / 1000));
}

// The local page: the same shape as the program's loader (a page with a script at the end of
// its body that probes the service origin without CORS and then replaces itself).
std::string loader_page() {
    std::string page =
        "<!doctype html><html><head><meta charset=utf-8><title>Floor</title>"
        "<style>html,body{height:100%;margin:0;background:#eee8dc}</style></head><body>"
        "<script>(async()=>{const t=";
    gchar* quoted = g_strescape(target.c_str(), nullptr);
    page += "\"";
    page += quoted;
    page += "\"";
    g_free(quoted);
    page +=
        ";try{await fetch(new URL('/robots.txt',t),{mode:'no-cors',cache:'no-store'});}"
        "catch(e){document.body.textContent='offline';return;}location.replace(t);})();"
        "</script></body></html>";
    return page;
}

void local_request_cb(WebKitURISchemeRequest* request, gpointer /*data*/) {
    trace("local-page-requested");
    const std::string page = loader_page();
    GBytes* bytes = g_bytes_new(page.data(), page.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gssize>(page.size()),
                                     "text/html");
    g_object_unref(stream);
}

gboolean enable_spelling(gpointer data) {
    auto* context = static_cast<WebKitWebContext*>(data);
    std::string language = g_get_language_names()[0];
    language = language.substr(0, language.find_first_of(".@"));
    if (language == "C" || language == "POSIX") {
        language = "en_US";
    }
    const char* languages[] = {language.c_str(), nullptr};
    webkit_web_context_set_spell_checking_languages(context, languages);
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
    return G_SOURCE_REMOVE;
}

gboolean key_press_cb(GtkWidget* /*view*/, GdkEventKey* /*event*/, gpointer context) {
    static bool asked = false;
    if (!asked) {
        asked = true;
        g_idle_add_full(G_PRIORITY_LOW, enable_spelling, context, nullptr);
    }
    return FALSE;
}

void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) {
    const char* uri = webkit_web_view_get_uri(view);
    const bool local = uri != nullptr && g_str_has_prefix(uri, floor_scheme);
    // Direct, the service page is the first document; through the loader, the local page.
    if (event == WEBKIT_LOAD_COMMITTED && (local || !through_loader)) {
        local_committed = true;
    }
    if (event == WEBKIT_LOAD_FINISHED && !local) {
        trace("service-page-loaded");
    }
}

// The first draw of the view after the first document was committed: the moment the user sees
// the page's own background instead of an empty window.
gboolean draw_cb(GtkWidget* /*widget*/, cairo_t* /*cr*/, gpointer /*data*/) {
    static bool drawn = false;
    if (!drawn) {
        drawn = true;
        trace("first-draw");
    }
    if (!painted && local_committed) {
        painted = true;
        trace("first-paint");
    }
    return FALSE;
}

gboolean decide_policy_cb(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) {
    static bool asked = false;
    if (asked || type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri != nullptr && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"))) {
        asked = true;
        trace("service-page-asked");
    }
    return FALSE;
}

gboolean idle_cb(gpointer /*data*/) {
    trace("main-loop-idle");
    return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    tracing = std::getenv("VELLOMAR_TRACE_STARTUP") != nullptr;
    trace("process-start");
    bool accelerate = false;
    bool policy_only = false;
    const char* mode = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--accelerate") == 0) {
            accelerate = true;
        } else if (std::strcmp(argv[i], "--policy-only") == 0) {
            policy_only = true;
        } else if (std::strcmp(argv[i], "--no-spelling") == 0) {
            spelling = false;
        } else if (mode == nullptr) {
            mode = argv[i];
        } else {
            target = argv[i];
        }
    }
    through_loader = mode != nullptr && std::strcmp(mode, "loader") == 0;
    if (mode == nullptr || target.empty() ||
        (!through_loader && std::strcmp(mode, "direct") != 0)) {
        std::fprintf(stderr,
                     "usage: floor_window [--accelerate | --policy-only] [--no-spelling] "
                     "direct|loader URL\n");
        return 2;
    }
    if (!accelerate && !policy_only) {
        g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    }
    gtk_init(&argc, &argv);
    trace("gtk-initialised");

    g_autofree char* data = g_build_filename(g_get_user_data_dir(), "floor-window", nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), "floor-window", nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_autofree char* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    if (through_loader) {
        webkit_web_context_register_uri_scheme(context, floor_scheme, local_request_cb, nullptr,
                                               nullptr);
    }

    WebKitSettings* settings = webkit_settings_new();
    if (!accelerate) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    GtkWidget* view = GTK_WIDGET(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
    trace("web-view-created");
    if (spelling) {
        g_signal_connect(view, "key-press-event", G_CALLBACK(key_press_cb), context);
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), nullptr);
    g_signal_connect(view, "draw", G_CALLBACK(draw_cb), nullptr);
    if (tracing) {
        g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
        g_idle_add_full(G_PRIORITY_LOW, idle_cb, nullptr, nullptr);
    }
    const std::string first = through_loader ? std::string(floor_scheme) + "://floor/" : target;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), first.c_str());
    trace("first-page-requested");
    gtk_widget_show_all(window);
    gtk_main();
    g_object_unref(settings);
    g_object_unref(context);
    g_object_unref(manager);
    return 0;
}
