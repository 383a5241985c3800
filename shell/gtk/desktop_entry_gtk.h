#pragma once

#include <cstdint>
#include <string>

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The count on the launcher entry, as com.canonical.Unity.LauncherEntry's Update signal on the
// session bus, which docks and task managers read. Main thread.
class GtkLauncherEntry final : public LauncherEntry {
public:
    // `desktop_file` is the name of the application's desktop entry ("id.desktop").
    explicit GtkLauncherEntry(std::string desktop_file);

    void set_count(std::int64_t count, bool visible) override;

private:
    std::string m_app_uri;
    std::string m_path;
    GObjectPtr<GDBusConnection> m_bus;
    bool m_asked_for_bus = false;
};

// The desktop's autostart folder ($XDG_CONFIG_HOME/autostart) and the running program.
class GtkAutostart final : public Autostart {
public:
    explicit GtkAutostart(std::string desktop_file);

    Result<AutostartPlace> place() override;

private:
    std::string m_desktop_file;
};

}  // namespace vellomar::shell::gtk
