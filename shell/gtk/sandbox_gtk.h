#pragma once

namespace vellomar::shell::gtk {

// Checks, before the engine starts its first web process, that its sandbox can start: one
// trial run of bubblewrap in a new user namespace, bounded in time, and AppArmor's rule on
// user namespaces where the kernel has it. When the sandbox cannot start, writes one line
// naming the cause, shows the native dialog that explains it (the engine could show no page)
// and ends the process with status 1. The sandbox is never turned off here; when the user
// turned it off with the engine's own variable, one line says so. Main thread, once GTK is
// initialised.
void ensure_sandbox_can_start();

}  // namespace vellomar::shell::gtk
