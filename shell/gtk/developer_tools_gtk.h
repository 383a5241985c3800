#pragma once

#include <webkit2/webkit2.h>

namespace vellomar::shell::gtk {

// The engine's developer tools (Inspect Element in a page's context menu, the web inspector)
// for a developer chasing a page's fault: on only when VELLOMAR_INSPECTOR=1 is in the
// environment, never by default. The first view that turns them on says so in one line.
// Main thread.
void enable_inspector_if_asked(WebKitSettings* settings);

}  // namespace vellomar::shell::gtk
