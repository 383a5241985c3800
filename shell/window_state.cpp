/*
 * Keeps each window's geometry and state by label, between a JSON file and the plan for opening
 * the window again. Loading validates entry by entry into a map; the record methods change that
 * map, and only save writes it back. Planning reads the map, raises the size to the minimum and
 * moves an unreachable position onto a monitor. The store's flags and deny list filter both
 * recording and planning, but not loading or saving, so entries for switched-off parts survive a
 * round trip.
 */
#include "shell/window_state.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "store/json_file.h"
#include "store/private_file.h"

namespace vellomar::shell {

namespace {

using Json = nlohmann::json;
using store::parse_json_object;
using store::printable_name;
using store::PrivateFileText;
using store::read_private_file;
using store::write_private_file;

// The integer at `key`, checked against [low, high]. Absent: nullopt with no problem.
Result<std::optional<int>> read_int(const Json& entry, const char* key, int low, int high) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        return std::optional<int>{};
    }
    // A number written with a fraction, such as 800.0, is a float to the JSON library and is
    // refused.
    if (!it->is_number_integer()) {
        return Unexpected{Error{std::string("\"") + key + "\" is not an integer"}};
    }
    // Unsigned and signed 64-bit values both compare safely against the int range here.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        // The low bound is compared only when positive: cast to unsigned, -32768 would become a
        // huge number and refuse every valid coordinate. The cast of high relies on callers
        // passing a bound that is not negative.
        if (value > static_cast<std::uint64_t>(high) ||
            (low > 0 && value < static_cast<std::uint64_t>(low))) {
            return Unexpected{Error{std::string("\"") + key + "\" is out of range"}};
        }
        return std::optional<int>{static_cast<int>(value)};
    }
    const auto value = it->get<std::int64_t>();
    if (value < low || value > high) {
        return Unexpected{Error{std::string("\"") + key + "\" is out of range"}};
    }
    return std::optional<int>{static_cast<int>(value)};
}

Result<std::optional<bool>> read_bool(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        return std::optional<bool>{};
    }
    if (!it->is_boolean()) {
        return Unexpected{Error{std::string("\"") + key + "\" is not a boolean"}};
    }
    return std::optional<bool>{it->get<bool>()};
}

// One window's entry; any wrong part refuses the whole entry, so a window never opens with
// half of a damaged record (say a width without its height).
Result<SavedWindowState> parse_entry(const Json& entry) {
    if (!entry.is_object()) {
        return Unexpected{Error{"the entry is not an object"}};
    }
    SavedWindowState state;

    // Two layers to keep apart: a false result means a bad value, while a good result holding an
    // empty optional means the key is absent.
    const auto width = read_int(entry, "width", 1, max_window_dimension);
    if (!width) {
        return Unexpected{width.error()};
    }
    const auto height = read_int(entry, "height", 1, max_window_dimension);
    if (!height) {
        return Unexpected{height.error()};
    }
    if (width->has_value() != height->has_value()) {
        return Unexpected{Error{"it has only one of \"width\" and \"height\""}};
    }
    if (width->has_value()) {
        state.size = Size{**width, **height};
    }

    const auto x = read_int(entry, "x", min_window_coordinate, max_window_coordinate);
    if (!x) {
        return Unexpected{x.error()};
    }
    const auto y = read_int(entry, "y", min_window_coordinate, max_window_coordinate);
    if (!y) {
        return Unexpected{y.error()};
    }
    if (x->has_value() != y->has_value()) {
        return Unexpected{Error{"it has only one of \"x\" and \"y\""}};
    }
    if (x->has_value()) {
        state.position = Point{**x, **y};
    }

    const auto maximized = read_bool(entry, "maximized");
    if (!maximized) {
        return Unexpected{maximized.error()};
    }
    const auto fullscreen = read_bool(entry, "fullscreen");
    if (!fullscreen) {
        return Unexpected{fullscreen.error()};
    }
    const auto decorated = read_bool(entry, "decorated");
    if (!decorated) {
        return Unexpected{decorated.error()};
    }
    // The optionals are copied as they are, so an absent flag stays unknown and does not turn into
    // false.
    state.maximized = *maximized;
    state.fullscreen = *fullscreen;
    state.decorated = *decorated;
    return state;
}

}  // namespace

ParsedWindowState parse_window_state(std::string_view text) {
    ParsedWindowState parsed;
    const auto object = parse_json_object(text, max_window_state_file_size, max_window_state_depth);
    if (!object) {
        parsed.problem = object.error().message;
        return parsed;
    }
    const Json& root = *object;

    std::vector<std::string> dropped;
    for (const auto& [label, entry] : root.items()) {
        auto state = parse_entry(entry);
        if (!state) {
            // Only the first damaged entry is described; the rest are merely counted, so three bad
            // entries give its reason followed by "(and 2 more)".
            if (dropped.empty()) {
                parsed.problem = "the entry \"" + printable_name(label) +
                                 "\" is damaged: " + state.error().message;
            }
            dropped.push_back(label);
            continue;
        }
        parsed.windows.emplace(label, std::move(state).value());
    }
    if (dropped.size() > 1) {
        *parsed.problem += " (and " + std::to_string(dropped.size() - 1) + " more)";
    }
    return parsed;
}

std::string serialize_window_state(const WindowStateMap& windows) {
    Json root = Json::object();
    for (const auto& [label, state] : windows) {
        Json entry = Json::object();
        // Absent parts are left out, not written as null, which the parser would refuse as a wrong
        // type, dropping the whole entry.
        if (state.size) {
            entry["width"] = state.size->width;
            entry["height"] = state.size->height;
        }
        if (state.position) {
            entry["x"] = state.position->x;
            entry["y"] = state.position->y;
        }
        if (state.maximized) {
            entry["maximized"] = *state.maximized;
        }
        if (state.fullscreen) {
            entry["fullscreen"] = *state.fullscreen;
        }
        if (state.decorated) {
            entry["decorated"] = *state.decorated;
        }
        root[label] = std::move(entry);
    }
    // Labels come from the program, but replace rather than throw on invalid UTF-8.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

ParsedWindowState read_window_state_file(const std::filesystem::path& file) {
    PrivateFileText read = read_private_file(file, max_window_state_file_size);
    // A read has three outcomes: a problem, text, or neither. The last is the missing file, which
    // gives an empty result without complaint.
    if (read.problem) {
        ParsedWindowState parsed;
        parsed.problem = std::move(read.problem);
        return parsed;
    }
    if (!read.text) {
        return {};
    }
    return parse_window_state(*read.text);
}

Result<void> write_window_state_file(const std::filesystem::path& file,
                                     const WindowStateMap& windows) {
    return write_private_file(file, serialize_window_state(windows));
}

// Measures the overlap of the window's top band with each monitor in turn. For an 800-pixel-wide
// window on a monitor starting at x = 0, a left edge of -736 leaves 64 pixels showing and passes;
// -737 leaves 63 and fails.
bool is_reachable(Point position, Size size, const std::vector<Rect>& monitors) {
    // The band the title bar occupies, and how much of it must be on one monitor: enough to
    // grab it, not the whole width, so a window pushed partly off an edge stays where it is.
    constexpr int band_height = 32;
    constexpr int needed_width = 64;
    constexpr int needed_height = 16;

    const long long left = position.x;
    const long long top = position.y;
    const long long right = left + std::max(size.width, 1);
    const long long bottom = top + std::min(std::max(size.height, 1), band_height);
    // A window smaller than the required patch must show in full: one 40 pixels wide needs 40, not
    // 64. Both requirements are at least 1, so a monitor it does not touch, with zero or negative
    // overlap, cannot pass.
    const long long want_width = std::min(needed_width, std::max(size.width, 1));
    const long long want_height = std::min<long long>(needed_height, bottom - top);

    for (const Rect& m : monitors) {
        // Adding 0LL widens the sum to 64 bits before the width is added, so a far-off monitor
        // cannot overflow int.
        const long long overlap_width =
            std::min<long long>(right, m.x + 0LL + m.width) - std::max<long long>(left, m.x);
        const long long overlap_height =
            std::min<long long>(bottom, m.y + 0LL + m.height) - std::max<long long>(top, m.y);
        // Overlaps are not added up across monitors: 40 pixels on each of two neighbours is not
        // enough.
        if (overlap_width >= want_width && overlap_height >= want_height) {
            return true;
        }
    }
    return false;
}

std::optional<Point> place_on_monitors(Point position, Size size, const std::vector<Rect>& monitors,
                                       std::size_t primary) {
    // Must come before the indexing below, which needs at least one monitor.
    if (monitors.empty()) {
        return std::nullopt;
    }
    if (is_reachable(position, size, monitors)) {
        return position;
    }
    // A primary index outside the list falls back to the first monitor.
    const Rect& m = monitors[primary < monitors.size() ? primary : 0];
    // An 800-wide window on a 1920-wide monitor at x = 1920 lands at 1920 + 560 = 2480. A window
    // wider than the monitor gives a negative half, which is raised to 0 to keep its left edge on
    // screen.
    const int x = m.x + std::max(0, (m.width - size.width) / 2);
    const int y = m.y + std::max(0, (m.height - size.height) / 2);
    return Point{x, y};
}

WindowStateStore::WindowStateStore(std::filesystem::path file, WindowStateFlags flags,
                                   std::vector<std::string> denylist)
    : m_file(std::move(file)), m_flags(flags), m_denylist(std::move(denylist)) {}

// Labels are compared exactly, by a linear search with no patterns.
bool WindowStateStore::tracks(std::string_view label) const {
    return std::find(m_denylist.begin(), m_denylist.end(), label) == m_denylist.end();
}

void WindowStateStore::load() {
    ParsedWindowState parsed = read_window_state_file(m_file);
    if (parsed.problem) {
        log_line("ignoring window state: " + *parsed.problem);
    }
    // Replaces the map even after a problem: a partly damaged file still gives its good entries,
    // and a refused one leaves the map empty. Anything recorded before load is lost.
    m_windows = std::move(parsed.windows);
}

RestorePlan WindowStateStore::plan_restore(std::string_view label, std::optional<Size> min_size,
                                           const std::vector<Rect>& monitors,
                                           std::size_t primary) const {
    RestorePlan plan;
    if (!tracks(label)) {
        return plan;
    }
    const auto it = m_windows.find(label);
    if (it == m_windows.end()) {
        return plan;
    }
    const SavedWindowState& saved = it->second;

    if (m_flags.size && saved.size) {
        // Works on a copy, so the raised size goes into the plan while the saved one stays as
        // recorded.
        Size size = *saved.size;
        if (min_size) {
            size.width = std::max(size.width, min_size->width);
            size.height = std::max(size.height, min_size->height);
        }
        plan.size = size;
    }
    if (m_flags.position && saved.position) {
        // Check reachability with the size the window will have.
        const Size size = plan.size ? *plan.size : min_size.value_or(Size{1, 1});
        plan.position = place_on_monitors(*saved.position, size, monitors, primary);
    }
    if (m_flags.maximized && saved.maximized) {
        plan.maximize = *saved.maximized;
    }
    if (m_flags.fullscreen && saved.fullscreen) {
        plan.fullscreen = *saved.fullscreen;
    }
    // Decoration stays optional in the plan, so "never recorded" differs from "undecorated"; the
    // two states above simply default to false.
    if (m_flags.decorations && saved.decorated) {
        plan.decorated = *saved.decorated;
    }
    return plan;
}

// Finds or creates the label's entry, or gives null for an untracked label. The pointer leads into
// the map, so it must not be kept across load or set_windows. Callers test their flag first, so
// that a switched-off part does not create an empty entry.
SavedWindowState* WindowStateStore::entry(std::string_view label) {
    if (!tracks(label)) {
        return nullptr;
    }
    const auto it = m_windows.find(label);
    if (it != m_windows.end()) {
        return &it->second;
    }
    return &m_windows.emplace(std::string(label), SavedWindowState{}).first->second;
}

void WindowStateStore::record_geometry(std::string_view label, Size size, Point position) {
    if (!m_flags.size && !m_flags.position) {
        return;
    }
    SavedWindowState* state = entry(label);
    if (state == nullptr) {
        return;
    }
    // These are the parser's own limits: a value beyond them would make the next load drop the
    // window's whole entry. Size and position are judged separately, so a bad one keeps its
    // earlier value while the other is still updated.
    if (m_flags.size && size.width > 0 && size.height > 0 && size.width <= max_window_dimension &&
        size.height <= max_window_dimension) {
        state->size = size;
    }
    if (m_flags.position && position.x >= min_window_coordinate &&
        position.x <= max_window_coordinate && position.y >= min_window_coordinate &&
        position.y <= max_window_coordinate) {
        state->position = position;
    }
}

void WindowStateStore::record_size(std::string_view label, Size size) {
    if (!m_flags.size) {
        return;
    }
    SavedWindowState* state = entry(label);
    if (state == nullptr) {
        return;
    }
    if (size.width > 0 && size.height > 0 && size.width <= max_window_dimension &&
        size.height <= max_window_dimension) {
        state->size = size;
    }
}

void WindowStateStore::record_maximized(std::string_view label, bool maximized) {
    if (!m_flags.maximized) {
        return;
    }
    if (SavedWindowState* state = entry(label)) {
        state->maximized = maximized;
    }
}

void WindowStateStore::record_fullscreen(std::string_view label, bool fullscreen) {
    if (!m_flags.fullscreen) {
        return;
    }
    if (SavedWindowState* state = entry(label)) {
        state->fullscreen = fullscreen;
    }
}

void WindowStateStore::record_decorated(std::string_view label, bool decorated) {
    if (!m_flags.decorations) {
        return;
    }
    if (SavedWindowState* state = entry(label)) {
        state->decorated = decorated;
    }
}

// Writes the map as it stands, so load must come first or the entries of windows not recorded in
// this run disappear from the file. Entries that load dropped as damaged are gone after this too.
Result<void> WindowStateStore::save() const {
    return write_window_state_file(m_file, m_windows);
}

}  // namespace vellomar::shell
