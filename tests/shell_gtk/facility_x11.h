#pragma once

// X11 helpers for the facility smoke tests, kept out of the tests' own file because Xlib's
// macros (None, Window, Status, ...) collide with ordinary C++ names.

#include <gdk/gdk.h>

namespace vellomar::shell::gtk::test {

// True when GDK's default display is an X11 display.
bool default_display_is_x11();

// True once a window manager that follows the Extended Window Manager Hints manages the
// default screen: the root window names its check window, and that window names itself.
bool window_manager_running();

// Resizes the window from a second X client, as a window manager or a tool would; the
// change is on the server when this returns, and GDK has not handled its events yet.
void resize_from_another_client(GdkWindow* window, int width, int height);

// A second X client holding a passive grab of Ctrl+Alt+<key>, as another application would.
// The grab is released when the object goes.
class CompetingGrab {
public:
    explicit CompetingGrab(const char* keysym);
    ~CompetingGrab();

    CompetingGrab(const CompetingGrab&) = delete;
    CompetingGrab& operator=(const CompetingGrab&) = delete;

    bool holding() const { return m_display != nullptr; }

private:
    void* m_display = nullptr;
    int m_keycode = 0;
};

}  // namespace vellomar::shell::gtk::test
