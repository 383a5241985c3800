#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/shell.h"

// The portable half of the window-state store: the file format, its validation, where a
// restored window goes on the current monitors, and the atomic write. The GTK backend only
// gathers monitors and applies or records what this decides.

namespace vellomar::shell {

struct Point {
    int x = 0;
    int y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

// A monitor's area in screen coordinates.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// What the file holds for one window label. Each part is absent when it was never recorded
// (or its flag is off); size and position are saved only in the normal state, never while
// maximised or full screen, so they are the geometry the window returns to.
struct SavedWindowState {
    std::optional<Size> size;       // the window's size as gtk_window_get_size reports it
    std::optional<Point> position;  // the frame origin
    std::optional<bool> maximized;
    std::optional<bool> fullscreen;
    std::optional<bool> decorated;

    friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;
};

using WindowStateMap = std::map<std::string, SavedWindowState, std::less<>>;

// Limits of the file. Larger files are refused unread; coordinates and sizes outside these
// ranges are refused as damaged (the X11 protocol carries 16-bit coordinates).
inline constexpr std::size_t max_window_state_file_size = 64 * 1024;
inline constexpr int max_window_dimension = 32767;
inline constexpr int min_window_coordinate = -32768;
inline constexpr int max_window_coordinate = 32767;
inline constexpr int max_window_state_depth = 8;

// The file's name inside the application's configuration folder.
inline constexpr std::string_view window_state_file_name = "window-state.json";

// Parses the file's text. The whole file is refused (with the reason) when it is not a JSON
// object, nests too deeply or is too large. A window entry with a wrong type or an absurd
// value anywhere in it is dropped as a whole and the reason names it; the other entries are
// kept. So the result carries both.
struct ParsedWindowState {
    WindowStateMap windows;
    std::optional<std::string> problem;  // set when anything was ignored
};

ParsedWindowState parse_window_state(std::string_view text);

// The file's text: one object keyed by label, fields absent when unknown.
std::string serialize_window_state(const WindowStateMap& windows);

// Reads the file. A missing file is an empty map with no problem; a file that cannot be read
// (not a regular file, too large, unreadable) or that fails validation reports a problem.
ParsedWindowState read_window_state_file(const std::filesystem::path& file);

// Writes the file atomically: a temporary file in the same folder, written, flushed and
// synced, then renamed over the old one. The folder is created (mode 0700) when missing. On
// any failure the old file is left as it was and the temporary file is removed.
Result<void> write_window_state_file(const std::filesystem::path& file,
                                     const WindowStateMap& windows);

// True when enough of the window's top band (where the title bar is) lies on one monitor for
// the user to reach it with the mouse.
bool is_reachable(Point position, Size size, const std::vector<Rect>& monitors);

// Where a window with this saved frame origin and size should go: the saved position when it
// is reachable, otherwise centred on the primary monitor (its top-left corner kept on the
// monitor when the window is larger). No monitors known: no position (the system places it).
std::optional<Point> place_on_monitors(Point position, Size size, const std::vector<Rect>& monitors,
                                       std::size_t primary);

// What to do to a window being created, before its first show.
struct RestorePlan {
    std::optional<Size> size;
    std::optional<Point> position;
    bool maximize = false;
    bool fullscreen = false;
    std::optional<bool> decorated;

    friend bool operator==(const RestorePlan&, const RestorePlan&) = default;
};

// The store's state and decisions; the platform layer feeds it. Main thread only.
class WindowStateStore {
public:
    WindowStateStore(std::filesystem::path file, WindowStateFlags flags,
                     std::vector<std::string> denylist);

    const std::filesystem::path& file() const { return m_file; }

    const WindowStateFlags& flags() const { return m_flags; }

    // True for every label not in the deny list.
    bool tracks(std::string_view label) const;

    // Reads the file once; a damaged file is ignored with one diagnostic line.
    void load();

    // Replaces what is known, as load would from a file.
    void set_windows(WindowStateMap windows) { m_windows = std::move(windows); }

    const WindowStateMap& windows() const { return m_windows; }

    // The plan for a new window with this label: nothing for an untracked or unknown label;
    // only the parts whose flag is on; the size raised to `min_size`; the position moved onto
    // a monitor when it lies on none.
    RestorePlan plan_restore(std::string_view label, std::optional<Size> min_size,
                             const std::vector<Rect>& monitors, std::size_t primary) const;

    // Record changes as they happen; parts whose flag is off and untracked labels are ignored.
    // Geometry is recorded only in the normal state: callers pass it only then.
    void record_geometry(std::string_view label, Size size, Point position);
    // Where a window cannot learn its position (Wayland): the size only, so a position saved
    // where it could stays as it was.
    void record_size(std::string_view label, Size size);
    void record_maximized(std::string_view label, bool maximized);
    void record_fullscreen(std::string_view label, bool fullscreen);
    void record_decorated(std::string_view label, bool decorated);

    // Writes everything known, including entries of labels not seen in this run.
    Result<void> save() const;

private:
    SavedWindowState* entry(std::string_view label);

    std::filesystem::path m_file;
    WindowStateFlags m_flags;
    std::vector<std::string> m_denylist;
    WindowStateMap m_windows;
};

}  // namespace vellomar::shell
