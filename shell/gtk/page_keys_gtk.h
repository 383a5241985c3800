#pragma once

#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/menu_gtk.h"

namespace vellomar::shell::gtk {

// Lets the page take these key combinations before the window's menu does. GTK gives a
// window's accelerators the first look at every key; for these, while the focus is in the web
// view, the key goes to the page first, and only when the page leaves it alone (its keydown
// handler did not call preventDefault) does the menu's accelerator act. The engine answers
// asynchronously and hands an unwanted key back to the window, which is when the accelerator
// runs. Main thread; the routing lasts as long as the window.
void let_page_take_keys_first(GtkWindow* window, WebKitWebView* view,
                              std::vector<KeyCombination> keys);

// True when the key event is this combination, Caps Lock and Num Lock aside. A symbol that
// needs Shift to type on the user's layout ("+") matches without that Shift; a letter with
// Shift is another combination.
bool event_matches(const GdkEventKey& event, const KeyCombination& keys);

}  // namespace vellomar::shell::gtk
