#pragma once

#include <webkit2/webkit2.h>

namespace vellomar::shell::gtk {

// While start-up phases are traced, marks the web view's first paint of a committed document
// and the end of the first load of a web page; does nothing otherwise.
void trace_page_phases(WebKitWebView* view);

// While start-up phases are traced, marks the first time the main loop has nothing more urgent
// to do than a low-priority idle task; does nothing otherwise.
void trace_main_loop_idle();

}  // namespace vellomar::shell::gtk
