#include "shell/gtk/startup_trace_gtk.h"

#include "common/startup_trace.h"

namespace vellomar::shell::gtk {

namespace {

bool committed = false;

void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer /*data*/) noexcept {
    if (event == WEBKIT_LOAD_COMMITTED) {
        committed = true;
        return;
    }
    const char* uri = webkit_web_view_get_uri(view);
    if (event == WEBKIT_LOAD_FINISHED && uri != nullptr &&
        (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"))) {
        trace_startup("service-page-loaded");
        g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(load_changed_cb),
                                             nullptr);
    }
}

// The view draws its background before anything was committed (when the window maps); the
// first draw after a commit is the first the user sees of a page.
gboolean draw_cb(GtkWidget* widget, cairo_t* /*cr*/, gpointer /*data*/) noexcept {
    trace_startup("first-draw");
    if (committed) {
        trace_startup("first-paint");
        g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(draw_cb), nullptr);
    }
    return FALSE;
}

gboolean map_cb(GtkWidget* widget, GdkEvent* /*event*/, gpointer /*data*/) noexcept {
    trace_startup("window-mapped");
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(map_cb), nullptr);
    return FALSE;
}

// Asked before any other handler decides: the moment the engine asks whether the service page
// may replace the loader.
gboolean decide_policy_cb(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer /*data*/) noexcept {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri != nullptr && (g_str_has_prefix(uri, "http:") || g_str_has_prefix(uri, "https:"))) {
        trace_startup("service-page-asked");
    }
    return FALSE;
}

gboolean idle_cb(gpointer /*data*/) noexcept {
    trace_startup("main-loop-idle");
    return G_SOURCE_REMOVE;
}

}  // namespace

void trace_main_loop_idle() {
    if (startup_tracing()) {
        g_idle_add_full(G_PRIORITY_LOW, idle_cb, nullptr, nullptr);
    }
}

void trace_page_phases(WebKitWebView* view) {
    if (!startup_tracing()) {
        return;
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), nullptr);
    g_signal_connect(view, "draw", G_CALLBACK(draw_cb), nullptr);
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), nullptr);
    g_signal_connect(view, "map-event", G_CALLBACK(map_cb), nullptr);
}

}  // namespace vellomar::shell::gtk
