#include "shell/gtk/rendering_gtk.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "common/diagnostics.h"
#include "shell/gtk/rendering_ladder_gtk.h"

namespace vellomar::shell::gtk {

namespace {

constexpr const char* override_variable = "VELLOMAR_HARDWARE_ACCELERATION";

// A render node whose kernel driver draws with a GPU; "vgem" only shares buffers.
bool hardware_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD")) {
            continue;
        }
        const auto driver =
            std::filesystem::read_symlink(entry.path() / "device" / "driver", error);
        if (!error && driver.filename() != "vgem") {
            return true;
        }
    }
    return false;
}

// An X server renders with the GPU only when it offers direct rendering through DRI3; Xvfb
// and other software-only servers do not.
bool display_renders_in_hardware() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return false;
    }
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display)) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        return XQueryExtension(gdk_x11_display_get_xdisplay(display), "DRI3", &opcode, &event,
                               &error) != False;
    }
#endif
    return true;
}

bool switch_set_here = false;

bool decide() {
    // A step of the fallback ladder below the GPU; it is on only when the user set none of
    // the rendering variables.
    if (rendering_step() >= RenderStep::NoAcceleration) {
        return false;
    }
    if (const char* value = std::getenv(override_variable); value != nullptr) {
        if (auto chosen = acceleration_override(value)) {
            return *chosen;
        }
        log_line(std::string(override_variable) + " must be \"on\" or \"off\"; ignoring \"" +
                 value + "\"");
    }
    return hardware_render_node() && display_renders_in_hardware();
}

}  // namespace

std::optional<bool> acceleration_override(std::string_view value) {
    if (value == "on") {
        return true;
    }
    if (value == "off") {
        return false;
    }
    return std::nullopt;
}

bool use_hardware_acceleration() {
    static const bool chosen = decide();
    return chosen;
}

void prepare_rendering() {
    // The ladder's step without acceleration keeps compositing; its last step sets the switch
    // itself.
    if (use_hardware_acceleration() || switch_set_here || g_getenv(compositing_switch) != nullptr ||
        rendering_step() == RenderStep::NoAcceleration) {
        return;
    }
    g_setenv(compositing_switch, "1", TRUE);
    switch_set_here = true;
}

bool rendering_switch_set_here() {
    return switch_set_here;
}

}  // namespace vellomar::shell::gtk
