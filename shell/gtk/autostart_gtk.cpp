#include "shell/gtk/autostart_gtk.h"

#include <filesystem>
#include <utility>

#include <glib.h>

namespace vellomar::shell::gtk {

AutostartFolder::AutostartFolder(std::string entry_name) : m_entry_name(std::move(entry_name)) {}

Result<AutostartPlace> AutostartFolder::place() {
    const char* config = g_get_user_config_dir();
    if (config == nullptr || *config == '\0') {
        return Unexpected{Error{"the desktop names no configuration folder"}};
    }
    g_autoptr(GError) error = nullptr;
    g_autofree char* program = g_file_read_link("/proc/self/exe", &error);
    if (program == nullptr) {
        return Unexpected{Error{std::string("cannot name the running program: ") +
                                (error != nullptr ? error->message : "unknown error")}};
    }
    std::string path = program;
    // The kernel marks a program whose file was removed or replaced since it started.
    if (path.ends_with(" (deleted)")) {
        return Unexpected{Error{"the running program's file was removed or replaced"}};
    }
    return AutostartPlace{std::filesystem::path(config) / "autostart" / m_entry_name,
                          std::move(path)};
}

}  // namespace vellomar::shell::gtk
