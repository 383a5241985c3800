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

// The override named by a value of VELLOMAR_HARDWARE_ACCELERATION: true for "on", false for
// "off", nothing for any other value.
std::optional<bool> acceleration_override(std::string_view value);

}  // namespace vellomar::shell::gtk
