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

}  // namespace

void trace_page_phases(WebKitWebView* view) {
    if (!startup_tracing()) {
        return;
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), nullptr);
    g_signal_connect(view, "draw", G_CALLBACK(draw_cb), nullptr);
    g_signal_connect(view, "map-event", G_CALLBACK(map_cb), nullptr);
}

}  // namespace vellomar::shell::gtk
