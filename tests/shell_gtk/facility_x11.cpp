#include "facility_x11.h"

#include <X11/Xlib.h>

#include <gdk/gdkx.h>

namespace vellomar::shell::gtk::test {

bool default_display_is_x11() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_X11_DISPLAY(display);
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
