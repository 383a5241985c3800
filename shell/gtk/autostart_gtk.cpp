#include "shell/gtk/autostart_gtk.h"

#include <filesystem>
#include <utility>

#include <glib.h>

namespace vellomar::shell::gtk {

AutostartFolder::AutostartFolder(std::string entry_name, std::string started_as)
    : m_entry_name(std::move(entry_name)), m_started_as(std::move(started_as)) {}

Result<AutostartPlace> AutostartFolder::place() {
    const char* config = g_get_user_config_dir();
    if (config == nullptr || *config == '\0') {
        return Unexpected{Error{"the desktop names no configuration folder"}};
    }
    // The program as the user started it: the launcher on the PATH (or at the path it was
    // started by), which hands a launch to an instance that runs already and otherwise becomes
    // the full program. The full program's own file is the fallback.
    if (!m_started_as.empty()) {
        g_autofree char* found = g_find_program_in_path(m_started_as.c_str());
        if (found != nullptr) {
            return AutostartPlace{std::filesystem::path(config) / "autostart" / m_entry_name,
                                  found};
        }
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
