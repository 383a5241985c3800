#pragma once

// Watches GLib's log for the fatal errors that end the process (the engine's process
// launcher reports a web process that died while starting this way): each gets the
// program's own line (shell::fatal_error_line) before GLib's writer writes the library's,
// and GLib then aborts as before. Every other message goes to GLib's writer unchanged. Once
// per process, before the engine starts; any thread may log.

namespace vellomar::shell::gtk {

void watch_fatal_errors();

}  // namespace vellomar::shell::gtk
