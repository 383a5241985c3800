#pragma once

#include <cstdint>
#include <string>

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The count on the launcher entry, as com.canonical.Unity.LauncherEntry's Update signal on the
// session bus, which docks and task managers read. Main thread.
class UnityLauncherEntry final : public LauncherEntry {
public:
    // `desktop_entry` is the file name of the application's desktop entry.
    explicit UnityLauncherEntry(const std::string& desktop_entry);

    void set_count(std::int64_t count, bool visible) override;

private:
    std::string m_app_uri;
    std::string m_path;
    GObjectPtr<GDBusConnection> m_bus;
    bool m_asked_for_bus = false;
};

}  // namespace vellomar::shell::gtk
