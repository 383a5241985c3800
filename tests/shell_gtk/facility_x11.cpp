#include "facility_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gdk/gdkx.h>

namespace vellomar::shell::gtk::test {

bool default_display_is_x11() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
}

namespace {

// The window a window property names, or None.
Window window_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window named = None;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1) {
        named = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return named;
}

}  // namespace

bool window_manager_running() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        return false;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Window named = window_property(display, DefaultRootWindow(display), check);
    if (named == None) {
        return false;
    }
    // A check window left behind by a window manager that ended names nothing (or is gone).
    gdk_x11_display_error_trap_push(gdk_display);
    const Window self = window_property(display, named, check);
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    return self == named;
}

void resize_from_another_client(GdkWindow* window, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    XResizeWindow(display, gdk_x11_window_get_xid(window), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    XSync(display, False);
    XCloseDisplay(display);
}

CompetingGrab::CompetingGrab(const char* keysym) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    m_keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
    XGrabKey(display, m_keycode, ControlMask | Mod1Mask, DefaultRootWindow(display), True,
             GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    m_display = display;
}

CompetingGrab::~CompetingGrab() {
    if (m_display == nullptr) {
        return;
    }
    auto* display = static_cast<Display*>(m_display);
    XUngrabKey(display, m_keycode, ControlMask | Mod1Mask, DefaultRootWindow(display));
    XCloseDisplay(display);
}

}  // namespace vellomar::shell::gtk::test
