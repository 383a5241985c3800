#include "shell/window_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/diagnostics.h"
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace vellomar::shell {

namespace {

using Json = nlohmann::json;

std::string errno_text(int error) {
    return std::strerror(error);
}

// The integer at `key`, checked against [low, high]. Absent: nullopt with no problem.
Result<std::optional<int>> read_int(const Json& entry, const char* key, int low, int high) {
    const auto it = entry.find(key);
    if (it == entry.end()) {
        return std::optional<int>{};
    }
    if (!it->is_number_integer()) {
        return Unexpected{Error{std::string("\"") + key + "\" is not an integer"}};
    }
    // Unsigned and signed 64-bit values both compare safely against the int range here.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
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
    state.maximized = *maximized;
    state.fullscreen = *fullscreen;
    state.decorated = *decorated;
    return state;
}

// Labels are shown in the diagnostic line; keep a hostile one short and printable.
std::string printable_label(std::string_view label) {
    constexpr std::size_t max_shown = 40;
    std::string out;
    for (const char c : label.substr(0, max_shown)) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte >= 0x20 && byte < 0x7f ? c : '?');
    }
    if (label.size() > max_shown) {
        out += "...";
    }
    return out;
}

// Closes a descriptor on every path out of a function.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}

    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }

    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }

    // Closes now, reporting the result (a deferred write error can surface here).
    int close_now() {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// Creates the folder and any missing parents with mode 0700.
Result<void> make_folders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return {};
    }

    struct stat info = {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            return Unexpected{Error{folder.string() + " is not a folder"}};
        }
        return {};
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        auto parent = make_folders(folder.parent_path());
        if (!parent) {
            return parent;
        }
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Unexpected{Error{"cannot create " + folder.string() + ": " + errno_text(errno)}};
    }
    return {};
}

Result<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Unexpected{Error{errno_text(errno)}};
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Temporary files of earlier writes that were cut short (the process was killed between
// creating and renaming one): the file's name, a dot and six characters.
void remove_stale_temporaries(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + ".";
    std::error_code error;
    std::filesystem::directory_iterator it(file.parent_path().empty() ? "." : file.parent_path(),
                                           error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
            it->is_regular_file(error)) {
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

}  // namespace

ParsedWindowState parse_window_state(std::string_view text) {
    ParsedWindowState parsed;
    if (text.size() > max_window_state_file_size) {
        parsed.problem =
            "the file is larger than " + std::to_string(max_window_state_file_size) + " bytes";
        return parsed;
    }

    // The parser itself is iterative; the depth limit keeps a hostile file from building a
    // deep tree at all, which the program would never have written.
    bool too_deep = false;
    const Json::parser_callback_t limit_depth = [&too_deep](int depth, Json::parse_event_t, Json&) {
        if (depth > max_window_state_depth) {
            too_deep = true;
            return false;
        }
        return true;
    };
    const Json root = Json::parse(text.begin(), text.end(), limit_depth,
                                  /*allow_exceptions=*/false);
    if (too_deep) {
        parsed.problem = "the file nests too deeply";
        return parsed;
    }
    if (root.is_discarded()) {
        parsed.problem = "the file is not valid JSON";
        return parsed;
    }
    if (!root.is_object()) {
        parsed.problem = "the file does not hold a JSON object";
        return parsed;
    }

    std::vector<std::string> dropped;
    for (const auto& [label, entry] : root.items()) {
        auto state = parse_entry(entry);
        if (!state) {
            if (dropped.empty()) {
                parsed.problem = "the entry \"" + printable_label(label) +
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
    ParsedWindowState parsed;
    // Non-blocking, so a FIFO planted at the path cannot hang the start.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        if (errno != ENOENT) {
            parsed.problem = "cannot open the file: " + errno_text(errno);
        }
        return parsed;
    }

    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0) {
        parsed.problem = "cannot read the file: " + errno_text(errno);
        return parsed;
    }
    if (!S_ISREG(info.st_mode)) {
        parsed.problem = "it is not a regular file";
        return parsed;
    }

    // Read one byte past the limit to tell a file at the limit from a larger one, whatever
    // fstat said (the file may grow while we read).
    std::string text;
    text.resize(max_window_state_file_size + 1);
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t got = ::read(fd.get(), text.data() + used, text.size() - used);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            parsed.problem = "cannot read the file: " + errno_text(errno);
            return parsed;
        }
        if (got == 0) {
            break;
        }
        used += static_cast<std::size_t>(got);
    }
    text.resize(used);
    return parse_window_state(text);
}

Result<void> write_window_state_file(const std::filesystem::path& file,
                                     const WindowStateMap& windows) {
    const std::filesystem::path folder = file.parent_path();
    auto made = make_folders(folder);
    if (!made) {
        return made;
    }

    remove_stale_temporaries(file);

    std::filesystem::path temp_pattern = file;
    temp_pattern += ".XXXXXX";
    std::string temp_name = temp_pattern.string();
    FileDescriptor fd(::mkostemp(temp_name.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return Unexpected{
            Error{"cannot create a file in " + folder.string() + ": " + errno_text(errno)}};
    }

    const auto fail = [&temp_name, &fd](std::string what) -> Result<void> {
        if (fd.get() >= 0) {
            fd.close_now();
        }
        ::unlink(temp_name.c_str());
        return Unexpected{Error{std::move(what)}};
    };

    auto written = write_all(fd.get(), serialize_window_state(windows));
    if (!written) {
        return fail("cannot write " + temp_name + ": " + written.error().message);
    }
    if (::fsync(fd.get()) != 0) {
        return fail("cannot sync " + temp_name + ": " + errno_text(errno));
    }
    if (fd.close_now() != 0) {
        return fail("cannot write " + temp_name + ": " + errno_text(errno));
    }
    if (::rename(temp_name.c_str(), file.c_str()) != 0) {
        return fail("cannot replace " + file.string() + ": " + errno_text(errno));
    }

    // Make the rename itself durable; the new file is complete either way.
    FileDescriptor dir(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
    return {};
}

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
    const long long want_width = std::min(needed_width, std::max(size.width, 1));
    const long long want_height = std::min<long long>(needed_height, bottom - top);

    for (const Rect& m : monitors) {
        const long long overlap_width =
            std::min<long long>(right, m.x + 0LL + m.width) - std::max<long long>(left, m.x);
        const long long overlap_height =
            std::min<long long>(bottom, m.y + 0LL + m.height) - std::max<long long>(top, m.y);
        if (overlap_width >= want_width && overlap_height >= want_height) {
            return true;
        }
    }
    return false;
}

std::optional<Point> place_on_monitors(Point position, Size size, const std::vector<Rect>& monitors,
                                       std::size_t primary) {
    if (monitors.empty()) {
        return std::nullopt;
    }
    if (is_reachable(position, size, monitors)) {
        return position;
    }
    const Rect& m = monitors[primary < monitors.size() ? primary : 0];
    const int x = m.x + std::max(0, (m.width - size.width) / 2);
    const int y = m.y + std::max(0, (m.height - size.height) / 2);
    return Point{x, y};
}

WindowStateStore::WindowStateStore(std::filesystem::path file, WindowStateFlags flags,
                                   std::vector<std::string> denylist)
    : m_file(std::move(file)), m_flags(flags), m_denylist(std::move(denylist)) {}

bool WindowStateStore::tracks(std::string_view label) const {
    return std::find(m_denylist.begin(), m_denylist.end(), label) == m_denylist.end();
}

void WindowStateStore::load() {
    ParsedWindowState parsed = read_window_state_file(m_file);
    if (parsed.problem) {
        log_line("ignoring window state: " + *parsed.problem);
    }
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
    if (m_flags.decorations && saved.decorated) {
        plan.decorated = *saved.decorated;
    }
    return plan;
}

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

Result<void> WindowStateStore::save() const {
    return write_window_state_file(m_file, m_windows);
}

}  // namespace vellomar::shell
