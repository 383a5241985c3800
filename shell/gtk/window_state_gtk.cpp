#include "shell/gtk/window_state_gtk.h"

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "common/diagnostics.h"
#include "common/startup_trace.h"
#include "shell/gtk/work_area_gtk.h"
#include "shell/state_steps.h"

namespace vellomar::shell::gtk {

namespace {

// A configure event that reports a maximised or full-screen size can arrive just before the
// state change that explains it (see shell/state_steps.h), or just after the change that
// leaves the state, when a screen-filling size is not recorded at all.

constexpr auto abnormal_states =
    static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN);

// Per-window tracking state, owned by the window's signal handlers.
struct Geometry {
    Size size;
    Point position;
};

// A window manager can take a window to the maximised state in several configure events (a
// move to the corner, then the screen's size), so the last few recordings are kept.
constexpr std::size_t recordings_kept = 8;

struct Tracker {
    std::weak_ptr<WindowStateStore> store;
    std::string label;
    GtkWindow* window = nullptr;
    std::vector<GeometryRecording> recordings;
    // When the window last left the maximised or full-screen state.
    gint64 left_state_at = 0;
    // The content's offset in the window manager's frame, from the last configure event that
    // was handled before the window moved on.
    std::optional<Point> frame_offset;
};

// Records the size and frame origin when the window is on screen in its normal state; a
// maximised or full-screen window reports the screen's geometry, not its own.
void record_normal_geometry(WindowStateStore& store, const std::string& label, GtkWindow* window) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gtk_widget_get_mapped(widget) || gdk_window == nullptr) {
        return;
    }
    if ((gdk_window_get_state(gdk_window) & abnormal_states) != 0) {
        return;
    }
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    gtk_window_get_size(window, &width, &height);
    if (!can_place_windows(window)) {
        store.record_size(label, Size{width, height});
        return;
    }
    // GTK's size is the one of the last configure event it handled, so a resize made just
    // before a quit may not be in it yet, while the position below is asked of the X server.
    // The server's size of the window, less GDK's own idea of it, is what GTK has not seen.
    int server_width = 0;
    int server_height = 0;
    gdk_window_get_geometry(gdk_window, nullptr, nullptr, &server_width, &server_height);
    if (server_width > 0 && server_height > 0) {
        width += server_width - gdk_window_get_width(gdk_window);
        height += server_height - gdk_window_get_height(gdk_window);
    }
    gtk_window_get_position(window, &x, &y);
    store.record_geometry(label, Size{width, height}, Point{x, y});
}

// Whether a size covers the work area of the window's monitor, as a maximised or full-screen
// window's does.
bool fills_monitor(GtkWindow* window, Size size) {
    const auto area = work_area_of(window);
    return area && fills_work_area(size, *area);
}

gboolean configure_cb(GtkWidget* widget, GdkEventConfigure* event, gpointer data) noexcept {
    auto* tracker = static_cast<Tracker*>(data);
    auto store = tracker->store.lock();
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!store || !gtk_widget_get_mapped(widget) || gdk_window == nullptr ||
        (gdk_window_get_state(gdk_window) & abnormal_states) != 0) {
        return FALSE;
    }
    // The event's size is the window's; its x and y are the content's on the screen, not the
    // frame origin that gtk_window_move takes. The frame origin is asked of the X server, which
    // answers with where the window is now: an event handled late (the window manager has
    // already moved the window on, to maximise it, say) still says where the window was, so
    // there the frame origin is the event's less the frame's offset.
    Geometry now{Size{event->width, event->height}, Point{}};
    const bool positioned = can_place_windows(tracker->window);
    if (positioned) {
        gtk_window_get_position(tracker->window, &now.position.x, &now.position.y);
        int content_x = 0;
        int content_y = 0;
        gdk_window_get_origin(gdk_window, &content_x, &content_y);
        if (content_x == event->x && content_y == event->y) {
            tracker->frame_offset = Point{content_x - now.position.x, content_y - now.position.y};
        } else if (tracker->frame_offset) {
            now.position =
                Point{event->x - tracker->frame_offset->x, event->y - tracker->frame_offset->y};
        }
    } else {
        // The event's size there takes in the shadow that client-side decorations draw.
        gtk_window_get_size(tracker->window, &now.size.width, &now.size.height);
    }
    auto& recordings = tracker->recordings;
    if (!recordings.empty() && recordings.back().size == now.size &&
        recordings.back().position == now.position) {
        return FALSE;
    }
    const gint64 at = g_get_monotonic_time();
    // The window manager can report the state's size once more after taking the state away,
    // before the one the window returns to (which GTK may not see before the next state).
    const bool leaving = tracker->left_state_at != 0 &&
                         at - tracker->left_state_at < state_follow_us &&
                         fills_monitor(tracker->window, now.size);
    recordings.push_back(GeometryRecording{now.size, now.position, at, leaving});
    if (recordings.size() > recordings_kept) {
        recordings.erase(recordings.begin());
    }
    if (leaving) {
        return FALSE;
    }
    if (positioned) {
        store->record_geometry(tracker->label, now.size, now.position);
    } else {
        store->record_size(tracker->label, now.size);
    }
    return FALSE;
}

gboolean window_state_cb(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
    auto* tracker = static_cast<Tracker*>(data);
    auto store = tracker->store.lock();
    if (!store) {
        return FALSE;
    }
    const auto entered = event->changed_mask & event->new_window_state &
                         (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    auto& recordings = tracker->recordings;
    const gint64 now = g_get_monotonic_time();
    const bool positioned = can_place_windows(tracker->window);
    const auto area = work_area_of(tracker->window);
    const auto kept = entered != 0 && area
                          ? recordings_before_state(recordings, now, *area, positioned)
                          : std::nullopt;
    // With nothing before the steps, the geometry recorded before them stands.
    if (kept && *kept > 0) {
        const GeometryRecording& normal = recordings[*kept - 1];
        if (positioned) {
            store->record_geometry(tracker->label, normal.size, normal.position);
        } else {
            store->record_size(tracker->label, normal.size);
        }
        recordings.resize(*kept);
    }
    const auto left = event->changed_mask & ~event->new_window_state &
                      (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
    if (left != 0 && (event->new_window_state & abnormal_states) == 0) {
        tracker->left_state_at = now;
    }
    if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
        store->record_maximized(tracker->label,
                                (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0);
    }
    if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
        store->record_fullscreen(tracker->label,
                                 (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    }
    return FALSE;
}

void decorated_cb(GObject* object, GParamSpec*, gpointer data) noexcept {
    auto* tracker = static_cast<Tracker*>(data);
    if (auto store = tracker->store.lock()) {
        store->record_decorated(tracker->label, gtk_window_get_decorated(GTK_WINDOW(object)));
    }
}

void free_tracker_cb(gpointer data, GClosure*) noexcept {
    delete static_cast<Tracker*>(data);
}

// The current monitors' areas and the primary monitor's index (the first when none is
// marked primary).
std::pair<std::vector<Rect>, std::size_t> gather_monitors(GdkDisplay* display) {
    std::vector<Rect> monitors;
    std::size_t primary = 0;
    if (display == nullptr) {
        return {monitors, primary};
    }
    GdkMonitor* primary_monitor = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (monitor == nullptr) {
            continue;
        }
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        if (monitor == primary_monitor) {
            primary = monitors.size();
        }
        monitors.push_back(Rect{area.x, area.y, area.width, area.height});
    }
    return {monitors, primary};
}

}  // namespace

struct WindowTracker::Attached {
    std::string label;
    GWeakRef window;

    Attached(std::string l, GtkWindow* w) : label(std::move(l)) { g_weak_ref_init(&window, w); }

    ~Attached() { g_weak_ref_clear(&window); }

    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;
};

WindowTracker::WindowTracker(std::filesystem::path file, const facility::WindowState& settings)
    : m_store(
          std::make_shared<WindowStateStore>(std::move(file), settings.flags, settings.denylist)) {
    m_store->load();
    trace_startup("window-state-read");
}

WindowTracker::~WindowTracker() = default;

std::filesystem::path WindowTracker::file_for(std::string_view identifier) {
    return std::filesystem::path(g_get_user_config_dir()) / std::string(identifier) /
           std::string(window_state_file_name);
}

bool WindowTracker::tracks(std::string_view label) const {
    return m_store->tracks(label);
}

void WindowTracker::attach(const std::string& label, GtkWindow* window) {
    if (window == nullptr || !m_store->tracks(label)) {
        return;
    }

    // The window's minimum is what its children request (menu bar and web view together).
    GtkRequisition minimum{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), &minimum, nullptr);
    const auto [monitors, primary] = gather_monitors(gtk_widget_get_display(GTK_WIDGET(window)));
    const RestorePlan plan =
        m_store->plan_restore(label, Size{minimum.width, minimum.height}, monitors, primary);

    if (plan.decorated) {
        gtk_window_set_decorated(window, *plan.decorated);
    }
    if (plan.size) {
        gtk_window_resize(window, plan.size->width, plan.size->height);
    }
    if (plan.position && can_place_windows(window)) {
        // Before the first show this also overrides a centred placement.
        gtk_window_move(window, plan.position->x, plan.position->y);
    }
    if (plan.maximize) {
        gtk_window_maximize(window);
    }
    if (plan.fullscreen) {
        gtk_window_fullscreen(window);
    }
    m_store->record_decorated(label, gtk_window_get_decorated(window));

    auto* tracker = new Tracker{m_store, label, window, {}, 0, std::nullopt};
    // The first handler owns the tracker; GTK drops every handler together when the window
    // is disposed, so the others never outlive it.
    g_signal_connect_data(window, "configure-event", G_CALLBACK(configure_cb), tracker,
                          free_tracker_cb, GConnectFlags{});
    g_signal_connect(window, "window-state-event", G_CALLBACK(window_state_cb), tracker);
    g_signal_connect(window, "notify::decorated", G_CALLBACK(decorated_cb), tracker);

    m_attached.push_back(std::make_unique<Attached>(label, window));
}

void WindowTracker::save() {
    for (const auto& attached : m_attached) {
        g_autoptr(GtkWindow) window = static_cast<GtkWindow*>(g_weak_ref_get(&attached->window));
        if (window == nullptr) {
            continue;
        }
        record_normal_geometry(*m_store, attached->label, window);
    }
    const Result<void> saved = m_store->save();
    if (!saved) {
        log_line("could not save window state: " + saved.error().message);
    }
}

}  // namespace vellomar::shell::gtk
