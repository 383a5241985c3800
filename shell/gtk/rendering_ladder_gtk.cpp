/*
 * Picks the rendering step for this run, sets its variables in the environment, and moves the
 * program a step down when no first page appears. The start weighs the user's variables, a
 * handed-over step and a remembered one, and keeps the outcome in one process-wide state. Signals
 * from the watched web view and a timer feed a watch; when that gives up, the step below is
 * written to the cache file and the program executes itself again. The start has to run before the
 * watch, which does nothing without stored arguments.
 */
#include "shell/gtk/rendering_ladder_gtk.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <sys/utsname.h>
#include <unistd.h>

#include <glib.h>

#include "common/diagnostics.h"
#include "shell/gtk/rendering_gtk.h"

namespace vellomar::shell::gtk {

namespace {

// Hands the step and its reason to the restarted program ("shared-memory:died").
constexpr const char* restart_variable = "VELLOMAR_RENDERING_RESTART";
constexpr const char* remembered_file = "rendering.json";
// A first page that has not painted after this long is not going to.
constexpr guint first_paint_bound_ms = 20000;

// Filled once at the start, then read by the restart and the accessors. When `on` is false,
// step_down() only logs. `set_here` lists the names the ladder put into the environment, so that a
// restart removes those and leaves the user's alone.
struct Ladder {
    RenderStep step = RenderStep::Default;
    bool on = true;
    std::string line;
    std::filesystem::path file;
    std::string renderer;
    std::vector<std::string> args;
    std::vector<std::string> set_here;
    bool watching = false;
};

Ladder& ladder() {
    static Ladder instance;
    return instance;
}

// Gives an empty string for a file that is missing or cannot be opened, so callers need no error
// path.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Splits at the first colon: "shared-memory:died" has it at index 13, giving "shared-memory" and
// "died". An unknown name on either side drops the whole handover.
std::optional<std::pair<RenderStep, StepReason>> handed_over() {
    const char* value = g_getenv(restart_variable);
    if (value == nullptr) {
        return std::nullopt;
    }
    const std::string text(value);
    // Removed before it is parsed, so that even a malformed value is used up and not inherited by
    // programs started later.
    g_unsetenv(restart_variable);
    const auto colon = text.find(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    const auto step = step_from_name(std::string_view(text).substr(0, colon));
    const auto reason = reason_from_name(std::string_view(text).substr(colon + 1));
    if (!step || !reason) {
        return std::nullopt;
    }
    return std::pair{*step, *reason};
}

bool test_never_paints() {
#ifdef VELLOMAR_TEST_HOOKS
    return g_getenv("VELLOMAR_TEST_NEVER_PAINT") != nullptr;
#else
    return false;
#endif
}

guint paint_bound_ms() {
#ifdef VELLOMAR_TEST_HOOKS
    if (const char* value = g_getenv("VELLOMAR_TEST_FIRST_PAINT_BOUND_MS"); value != nullptr) {
        return static_cast<guint>(g_ascii_strtoull(value, nullptr, 10));
    }
#endif
    return first_paint_bound_ms;
}

// Remembers the step below and starts the program again with it; returns only when there is
// no step below, the user's variables decide, or the restart failed.
void step_down(StepReason reason) {
    Ladder& l = ladder();
    const char* what = reason == StepReason::Died
                           ? "the web content stopped twice before its first paint"
                           : "the first page did not paint in time";
    if (!l.on) {
        log_line(std::string("rendering: ") + what + "; keeping the rendering variables set");
        return;
    }
    const auto below = step_below(l.step);
    if (!below) {
        log_line(std::string("rendering: ") + what + "; no step below no compositing");
        return;
    }
    // Failures here do not stop the restart: when the file cannot be written, the step still
    // reaches the restarted program through the handover variable, and only later runs miss it.
    std::error_code error;
    std::filesystem::create_directories(l.file.parent_path(), error);
    if (std::ofstream out(l.file, std::ios::trunc); out) {
        out << remembered_json({l.renderer, *below}) << '\n';
    }
    // The restarted program must not take the variables set here for the user's own.
    for (const auto& name : l.set_here) {
        g_unsetenv(name.c_str());
    }
    if (rendering_switch_set_here()) {
        g_unsetenv(compositing_switch);
    }
    const std::string handover =
        std::string(step_name(*below)) + ":" + std::string(reason_name(reason));
    g_setenv(restart_variable, handover.c_str(), TRUE);
    std::vector<char*> argv;
    for (auto& arg : l.args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // A successful exec discards what stdio still holds in its buffers, so stderr is flushed
    // first.
    std::fflush(stderr);
    ::execv("/proc/self/exe", argv.data());
    log_line(std::string("rendering: could not restart the program: ") + g_strerror(errno));
}

// Lives as long as the watched view: allocated in watch_first_paint(), deleted in destroyed_cb().
// `committed` tells a page's draw from the blank view's; `timer` is 0 when no source is pending.
struct Watch {
    FirstPaintWatch state;
    bool committed = false;
    guint timer = 0;
};

// Clearing the id lets this be called again without removing a source that is already gone. The
// watch stays allocated, since the signal handlers still point to it.
void end_watch(Watch* watch) {
    if (watch->timer != 0) {
        g_source_remove(watch->timer);
        watch->timer = 0;
    }
}

void load_changed_cb(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) noexcept {
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<Watch*>(data)->committed = true;
    }
}

// The view draws its background as soon as the window maps; the first draw after a commit is
// the first paint of a page.
gboolean draw_cb(GtkWidget* /*widget*/, cairo_t* /*cr*/, gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    if (watch->committed && !watch->state.done() && !test_never_paints()) {
        watch->state.painted();
        end_watch(watch);
    }
    return FALSE;
}

void terminated_cb(WebKitWebView* /*view*/, WebKitWebProcessTerminationReason reason,
                   gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    // Until the next load commits, a draw shows no page and must not count as the first paint.
    watch->committed = false;
    if (watch->state.content_died()) {
        end_watch(watch);
        step_down(StepReason::Died);
    }
}

gboolean bound_cb(gpointer data) noexcept {
    auto* watch = static_cast<Watch*>(data);
    // The return value below removes this source, so its id is forgotten first; otherwise
    // end_watch() would later try to remove a source that no longer exists.
    watch->timer = 0;
    if (watch->state.bound_passed()) {
        step_down(StepReason::NoPaint);
    }
    return G_SOURCE_REMOVE;
}

// The timer holds a bare pointer to the watch, so it has to go before the watch is deleted.
void destroyed_cb(gpointer data, GObject* /*view*/) noexcept {
    auto* watch = static_cast<Watch*>(data);
    end_watch(watch);
    delete watch;
}

}  // namespace

// Without render nodes on kernel release 6.1.0 this gives "software on 6.1.0". A node whose driver
// link and id files cannot be read contributes "unknown :".
std::string renderer_name() {
    std::vector<std::string> nodes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD")) {
            continue;
        }
        const auto device = entry.path() / "device";
        std::error_code link_error;
        const auto driver = std::filesystem::read_symlink(device / "driver", link_error);
        std::string node = link_error ? std::string("unknown") : driver.filename().string();
        node += " " + trimmed(read_text(device / "vendor")) + ":" +
                trimmed(read_text(device / "device"));
        nodes.push_back(node);
    }
    // Directory order is unspecified; sorting keeps the key the same between runs on a machine
    // with several nodes.
    std::sort(nodes.begin(), nodes.end());
    std::string name;
    for (const auto& node : nodes) {
        name += (name.empty() ? "" : ", ") + node;
    }
    if (name.empty()) {
        name = "software";
    }
    if (utsname system{}; ::uname(&system) == 0) {
        name += std::string(" on ") + system.release;
    }
    return name;
}

void start_rendering_ladder(const std::string& identifier, std::vector<std::string> args) {
    Ladder& l = ladder();
    l.args = std::move(args);
    l.file = std::filesystem::path(g_get_user_cache_dir()) / identifier / remembered_file;
    l.renderer = renderer_name();
    // Collected before the step's own variables are set below; looked up afterwards, those would
    // pass for the user's.
    std::vector<std::string> user_set;
    for (const auto name : user_rendering_variables) {
        if (g_getenv(std::string(name).c_str()) != nullptr) {
            user_set.emplace_back(name);
        }
    }
    const auto restarted = handed_over();
    const auto remembered = parse_remembered(read_text(l.file));
    const LadderStart start = ladder_start(restarted, remembered, l.renderer, user_set);
    l.step = start.step;
    l.on = start.ladder_on;
    l.line = start.line;
    for (const auto& [name, value] : step_environment(l.step)) {
        g_setenv(name.c_str(), value.c_str(), TRUE);
        l.set_here.push_back(name);
    }
}

RenderStep rendering_step() {
    return ladder().step;
}

void announce_rendering_step() {
    if (!ladder().line.empty()) {
        log_line(ladder().line);
    }
}

void watch_first_paint(WebKitWebView* view) {
    Ladder& l = ladder();
    // Without arguments there is nothing to restart with. `watching` is not reset when a watch
    // ends, which keeps later views unwatched.
    if (l.watching || l.args.empty()) {
        return;
    }
    l.watching = true;
    auto* watch = new Watch;
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), watch);
    g_signal_connect(view, "draw", G_CALLBACK(draw_cb), watch);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(terminated_cb), watch);
    g_object_weak_ref(G_OBJECT(view), destroyed_cb, watch);
    // The bound counts from this call, not from a load event, so a page that never commits runs
    // into it too.
    watch->timer = g_timeout_add(paint_bound_ms(), bound_cb, watch);
}

const std::vector<std::string>& ladder_variables_set_here() {
    return ladder().set_here;
}

}  // namespace vellomar::shell::gtk
