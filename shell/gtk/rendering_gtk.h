#pragma once

#include <optional>
#include <string_view>

namespace vellomar::shell::gtk {

// Whether the web views composite with the GPU (the engine's default) or in software. GL on a
// software renderer (Xvfb, a machine without a GPU driver) costs about 100 MiB more and draws
// these pages no better, so there acceleration is off.
//
// VELLOMAR_HARDWARE_ACCELERATION=on or off overrides the choice; any other value is ignored
// with one line. Main thread, once GTK is initialised; the answer is worked out once.
bool use_hardware_acceleration();

// Makes the engine's start match the choice; call once GTK is initialised, before the first web
// context or view and before other threads start. With acceleration off the engine's own switch
// for software compositing is set, unless the user set it: the policy on each view alone would
// still have the engine start a GL display (Mesa, and LLVM for its software renderer) on the
// main thread before the first page could be requested, which is about 100 ms of the start.
void prepare_rendering();

// Whether prepare_rendering() set the engine's switch in this process's environment. Programs the
// application starts must not inherit it.
bool rendering_switch_set_here();

// The engine's switch for software compositing, as named in the environment.
inline constexpr const char* compositing_switch = "WEBKIT_DISABLE_COMPOSITING_MODE";

// The override named by a value of VELLOMAR_HARDWARE_ACCELERATION: true for "on", false for
// "off", nothing for any other value.
std::optional<bool> acceleration_override(std::string_view value);

}  // namespace vellomar::shell::gtk
