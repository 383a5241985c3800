/*
 * Picks the monitor whose work area a window should fit, and corrects a window once its frame is
 * known. The two lookups ask GDK anew on each call and keep nothing. The correction is armed
 * before the window is mapped and runs from its map event, carrying the area and minimum in a heap
 * record that the signal connection owns. It depends on reading and setting positions, so the
 * placement check decides whether it is armed.
 */
#include "shell/gtk/work_area_gtk.h"

#include <algorithm>
#include <utility>

#include "shell/window_fit.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace vellomar::shell::gtk {

std::optional<Rect> work_area_under_pointer(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (display == nullptr) {
        return std::nullopt;
    }
    GdkMonitor* monitor = nullptr;
    if (GdkSeat* seat = gdk_display_get_default_seat(display); seat != nullptr) {
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat); pointer != nullptr) {
            int x = 0;
            int y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            // GDK gives the nearest monitor when the point lies in none, so the fallbacks below
            // mainly serve a display without a seat or pointer.
            monitor = gdk_display_get_monitor_at_point(display, x, y);
        }
    }
    // A display may have no monitor marked primary, hence the further step to the first one.
    if (monitor == nullptr) {
        monitor = gdk_display_get_primary_monitor(display);
    }
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    if (monitor == nullptr) {
        return std::nullopt;
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Rect{area.x, area.y, area.width, area.height};
}

std::optional<Rect> work_area_of(GtkWindow* window) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk_window == nullptr) {
        return std::nullopt;
    }
    GdkMonitor* monitor =
        gdk_display_get_monitor_at_window(gdk_window_get_display(gdk_window), gdk_window);
    if (monitor == nullptr) {
        return std::nullopt;
    }
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return Rect{area.x, area.y, area.width, area.height};
}

namespace {

struct FrameFit {
    Rect area;
    Size minimum;
    gulong handler = 0;
};

gboolean frame_fit_cb(GtkWidget* widget, GdkEvent* /*event*/, gpointer data) noexcept {
    // The running emission still holds the closure, so disconnecting below does not free `fit`
    // before this callback returns.
    auto* fit = static_cast<FrameFit*>(data);
    // Once: later maps (a window shown again) keep the size the user gave it.
    g_signal_handler_disconnect(widget, std::exchange(fit->handler, 0));
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (gdk_window == nullptr) {
        return FALSE;
    }
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    int width = 0;
    int height = 0;
    gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
    // GTK's size leaves out the window manager's frame, so the difference is the frame's total
    // width and height.
    const Size border{std::max(0, frame.width - width), std::max(0, frame.height - height)};
    const Rect& area = fit->area;
    const bool inside = frame.x >= area.x && frame.y >= area.y &&
                        frame.x + frame.width <= area.x + area.width &&
                        frame.y + frame.height <= area.y + area.height;
    if (inside || (border.width == 0 && border.height == 0)) {
        return FALSE;
    }
    // Fitting works on outer sizes, so the border is added to both size and minimum, then taken
    // off again: a fitted 1920x1040 with a 10x40 border resizes the window to 1910x1000.
    const Rect fitted = fit_in_work_area(
        {width + border.width, height + border.height},
        {fit->minimum.width + border.width, fit->minimum.height + border.height}, area);
    gtk_window_resize(GTK_WINDOW(widget), fitted.width - border.width,
                      fitted.height - border.height);
    gtk_window_move(GTK_WINDOW(widget), fitted.x, fitted.y);
    return FALSE;
}

void free_frame_fit(gpointer data, GClosure* /*closure*/) noexcept {
    delete static_cast<FrameFit*>(data);
}

}  // namespace

void keep_frame_in_work_area(GtkWindow* window, const Rect& area, Size minimum) {
    if (!can_place_windows(window)) {
        return;
    }
    auto* fit = new FrameFit{area, minimum};
    // The closure frees `fit` on disconnection, or with the window if it is never mapped.
    fit->handler = g_signal_connect_data(window, "map-event", G_CALLBACK(frame_fit_cb), fit,
                                         free_frame_fit, GConnectFlags{});
}

bool can_place_windows(GtkWindow* window) {
#ifdef GDK_WINDOWING_WAYLAND
    // Checked at run time, since a build with Wayland support can also run on X11.
    return !GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
#else
    (void)window;
    return true;
#endif
}

}  // namespace vellomar::shell::gtk
