#pragma once

namespace vellomar::shell::gtk {

// Checks, before the engine starts its first web process, that its sandbox can start: one
// trial run of bubblewrap in a new user namespace, bounded in time, and AppArmor's rule on
// user namespaces where the kernel has it. When the sandbox cannot start, writes one line
// naming the cause, shows the native dialog that explains it (the engine could show no page)
// and ends the process with status 1. The sandbox is never turned off here; when the user
// turned it off with the engine's own variable, one line says so. Main thread, once GTK is
// initialised. Takes the trial start_sandbox_check() started, if it did.
void ensure_sandbox_can_start();

// Starts the trial run of ensure_sandbox_can_start() and returns at once, so that the trial runs
// while the program goes on with its start; nothing is decided until that function is called.
// Does nothing when the user turned the sandbox off. Main thread.
void start_sandbox_check();

}  // namespace vellomar::shell::gtk
