#pragma once

#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/rendering_ladder.h"

namespace vellomar::shell::gtk {

// The rendering fallback ladder on this machine (see shell/rendering_ladder.h).

// Works out where rendering starts in this run, before GTK starts (the only thread): a step
// handed over by a restart of this run, else the step remembered for this machine's renderer
// in the cache folder of `identifier`, unless the user set a rendering variable. Sets the
// step's variables in the environment. `args` are the program's arguments, for a restart.
void start_rendering_ladder(const std::string& identifier, std::vector<std::string> args);

// The step in use; the engine's default before start_rendering_ladder().
RenderStep rendering_step();

// Writes the line that names the step in use and why, when there is one to write.
void announce_rendering_step();

// Watches the run's first web view until its first page paints: a bound that passes without a
// paint, or its web content dying twice before one, remembers the step below and restarts the
// program with it. Only the first view of a run is watched; a view destroyed first ends the
// watch. Main thread.
void watch_first_paint(WebKitWebView* view);

// The variables the ladder set in this process's environment, which programs it starts must
// not inherit.
const std::vector<std::string>& ladder_variables_set_here();

// This machine's renderer as the remembered step is keyed: each render node's kernel driver
// and PCI ids, and the kernel release; "software" without a render node.
std::string renderer_name();

}  // namespace vellomar::shell::gtk
