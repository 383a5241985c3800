#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "shell/shell.h"
#include "shell/window_state.h"

namespace vellomar::shell::gtk {

// Restores and follows the geometry of GTK windows by label and writes it to its own file.
// Main thread only. Windows may outlive the store or be destroyed before it: each window
// holds only a weak reference to the store's state.
class WindowTracker final {
public:
    // Reads `file` at once (a damaged file is ignored with one diagnostic line).
    WindowTracker(std::filesystem::path file, const facility::WindowState& settings);
    ~WindowTracker();

    WindowTracker(const WindowTracker&) = delete;
    WindowTracker& operator=(const WindowTracker&) = delete;

    // The store's file for an application identifier: a folder of that name in the user's
    // configuration folder, holding window-state.json.
    static std::filesystem::path file_for(std::string_view identifier);

    // False for labels in the deny list; attach does nothing for them.
    bool tracks(std::string_view label) const;

    // Call once per window after its children are added and before its first show: applies
    // the saved size (raised to the window's minimum size request), position (moved onto a
    // monitor when it lies on none), decorations, maximised and full-screen state, then
    // records changes as they happen. The size is the GtkWindow's own (gtk_window_get_size),
    // menu bar included.
    void attach(const std::string& label, GtkWindow* window);

    // Refreshes the geometry of attached windows still alive and writes the file; a failure is
    // logged. Call as the application exits.
    void save();

    struct Attached;

private:
    std::shared_ptr<WindowStateStore> m_store;
    std::vector<std::unique_ptr<Attached>> m_attached;
};

}  // namespace vellomar::shell::gtk
