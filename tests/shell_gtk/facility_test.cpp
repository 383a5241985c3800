// Smoke tests of the GTK backend's facilities against a real X server (run under xvfb-run):
// the global shortcut with real key strokes and a competing grab, the window-state store on
// real windows, and the opener handing addresses to a recording handler.

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "facility_x11.h"
#include "shell/fake/fake_shell.h"
#include "shell/gtk/global_shortcut_gtk.h"
#include "shell/gtk/opener_gtk.h"
#include "shell/gtk/window_state_gtk.h"
#include "shell/window_state.h"
#include "tests/support/window_state_print.h"

namespace vellomar::shell {}  // namespace vellomar::shell

namespace vellomar::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Set up in main before GTK or GIO read their folders.
fs::path test_home;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the main loop until `done` holds or the time is up; returns `done()`.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return done();
}

void spin_for(std::chrono::milliseconds time) {
    spin_until([] { return false; }, time);
}

// Handles every event and task already queued, and those they queue in turn.
void drain_main_loop() {
    gdk_display_sync(gdk_display_get_default());
    while (g_main_context_pending(nullptr)) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

bool is_x11() {
    return test::default_display_is_x11();
}

// Runs a command line without blocking the main loop; returns when it has ended.
void run_while_spinning(const std::string& command) {
    GPid pid = 0;
    gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"),
                     const_cast<gchar*>(command.c_str()), nullptr};
    g_autoptr(GError) error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &pid, &error))
        << error->message;
    bool ended = false;
    g_child_watch_add(
        pid,
        [](GPid child, gint, gpointer data) {
            *static_cast<bool*>(data) = true;
            g_spawn_close_pid(child);
        },
        &ended);
    ASSERT_TRUE(spin_until([&ended] { return ended; }, std::chrono::seconds(10)));
}

bool have_xdotool() {
    g_autofree gchar* path = g_find_program_in_path("xdotool");
    return path != nullptr;
}

const Shortcut ctrl_alt_p{Modifiers{.ctrl = true, .alt = true}, "KeyP"};
const ShortcutName test_name{"test-keys", "Test keys"};

TEST(FacilityShortcut, AcceleratorsAndNames) {
    struct Case {
        const char* name;
        Shortcut shortcut;
        std::optional<std::string> accelerator;
        std::string shown;
    };

    const Modifiers all{.shift = true, .ctrl = true, .alt = true, .meta = true};
    const Case cases[] = {
        {"quick compose", ctrl_alt_p, "<Ctrl><Alt>p", "Ctrl+Alt+P"},
        {"every modifier", Shortcut{all, "Digit1"}, "<Ctrl><Alt><Shift><Super>1",
         "Ctrl+Alt+Shift+Super+1"},
        {"function key", Shortcut{Modifiers{.meta = true}, "F12"}, "<Super>F12", "Super+F12"},
        {"named key", Shortcut{Modifiers{.ctrl = true}, "Slash"}, "<Ctrl>slash", "Ctrl+/"},
        {"F0", Shortcut{{}, "F0"}, std::nullopt, "F0"},
        {"F25", Shortcut{{}, "F25"}, std::nullopt, "F25"},
        {"lower-case letter", Shortcut{{}, "Keyp"}, std::nullopt, "Keyp"},
        {"two letters", Shortcut{{}, "KeyPP"}, std::nullopt, "KeyPP"},
        {"empty", Shortcut{Modifiers{.ctrl = true}, ""}, std::nullopt, "Ctrl+"},
        {"accelerator syntax", Shortcut{{}, "<Ctrl>p"}, std::nullopt, "<Ctrl>p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keybinder_accelerator(c.shortcut), c.accelerator);
        EXPECT_EQ(describe_shortcut(c.shortcut), c.shown);
    }
}

struct Recorder {
    std::vector<std::string> events;
    std::vector<bool> held_during;
    int marker_releases = 0;
};

// A second combination whose stroke marks a point in the key stream: the server sends key
// events in order, so once the marker's release is heard, every event of the keys sent before
// it has been heard too.
const Shortcut marker{Modifiers{.ctrl = true, .alt = true}, "KeyO"};
const ShortcutName marker_name{"test-marker", "Test marker"};

void await_marker(Recorder& recorder) {
    const int before = recorder.marker_releases;
    run_while_spinning("xdotool key ctrl+alt+o");
    ASSERT_TRUE(
        spin_until([&] { return recorder.marker_releases > before; }, std::chrono::seconds(10)))
        << "the marker stroke was never heard";
}

// One stroke, however long the keys are held, is one Pressed and one Released; presses
// before the application handle is set are dropped.
TEST(FacilityShortcut, OneStrokeIsOnePressAndOneRelease) {
    if (!is_x11() || !have_xdotool()) {
        GTEST_SKIP() << "needs an X11 display and xdotool";
    }
    Recorder recorder;
    HotKeys* self = nullptr;
    HotKeys shortcut(
        [&recorder, &self](const AppHandle& app, const Shortcut& fired, ShortcutState state) {
            EXPECT_NE(app, nullptr);
            if (fired == marker) {
                recorder.marker_releases += state == ShortcutState::Released ? 1 : 0;
                return;
            }
            EXPECT_EQ(fired, ctrl_alt_p);
            recorder.events.push_back(state == ShortcutState::Pressed ? "pressed" : "released");
            recorder.held_during.push_back(self->held_now());
        });
    self = &shortcut;
    ASSERT_TRUE(shortcut.register_shortcut(ctrl_alt_p, test_name));
    ASSERT_TRUE(shortcut.register_shortcut(marker, marker_name));
    EXPECT_TRUE(shortcut.holds(ctrl_alt_p));
    EXPECT_FALSE(
        shortcut.holds(Shortcut{Modifiers{.shift = true, .ctrl = true, .alt = true}, "KeyP"}));
    EXPECT_TRUE(shortcut.register_shortcut(ctrl_alt_p, test_name))
        << "registering again is no error";

    run_while_spinning("xdotool key ctrl+alt+p");
    // The stroke is heard, and dropped, before the handle is set: the facility holds it, then
    // lets go.
    ASSERT_TRUE(spin_until([&] { return shortcut.held_now(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(spin_until([&] { return !shortcut.held_now(); }, std::chrono::seconds(10)));
    const auto app = fake::make_fake_app();
    shortcut.set_app(app);
    await_marker(recorder);
    EXPECT_TRUE(recorder.events.empty());

    // The keys are held for a second, long enough for the server to repeat them.
    run_while_spinning(
        "xdotool keydown ctrl+alt+p; sleep 1; xdotool keyup p; xdotool keyup alt "
        "ctrl");
    await_marker(recorder);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"pressed", "released"}));
    EXPECT_EQ(recorder.held_during, (std::vector<bool>{true, false}));
    EXPECT_FALSE(shortcut.held_now());

    // Two quick strokes are two.
    run_while_spinning("xdotool key ctrl+alt+p; sleep 0.2; xdotool key ctrl+alt+p");
    await_marker(recorder);
    EXPECT_EQ(recorder.events.size(), 6u);

    // Caps Lock on must not swallow the stroke.
    run_while_spinning("xdotool key Caps_Lock; xdotool key ctrl+alt+p; xdotool key Caps_Lock");
    await_marker(recorder);
    EXPECT_EQ(recorder.events.size(), 8u);
}

TEST(FacilityShortcut, ACombinationHeldByAnotherClientIsRefusedWithAReason) {
    if (!is_x11()) {
        GTEST_SKIP() << "needs an X11 display";
    }
    {
        const test::CompetingGrab other("p");
        ASSERT_TRUE(other.holding());
        HotKeys shortcut([](const AppHandle&, const Shortcut&, ShortcutState) {});
        shortcut.set_identity("app.vellomar.test", "vellomar-desktop --quick-compose");
        const Result<void> refused = shortcut.register_shortcut(ctrl_alt_p, test_name);
        ASSERT_FALSE(refused);
        // The reason, and what to do instead.
        EXPECT_EQ(refused.error().message,
                  "the key combination Ctrl+Alt+P is taken by another application; or bind a "
                  "key to \"vellomar-desktop --quick-compose\" in the desktop's keyboard "
                  "settings");
        EXPECT_FALSE(shortcut.holds(ctrl_alt_p));
    }

    // Once the other client lets go, the combination can be had.
    HotKeys shortcut([](const AppHandle&, const Shortcut&, ShortcutState) {});
    EXPECT_TRUE(shortcut.register_shortcut(ctrl_alt_p, test_name));
    const Result<void> unknown =
        shortcut.register_shortcut(Shortcut{{}, "Unidentified"}, test_name);
    ASSERT_FALSE(unknown);
    EXPECT_NE(unknown.error().message.find("\"Unidentified\""), std::string::npos);
}

// Run by CTest a second time with no display at all (GTK failed to start): a clear error,
// and keybinder, which needs X, is never started.
TEST(FacilityShortcut, WithoutAnX11DisplayItIsRefused) {
    if (gdk_display_get_default() != nullptr) {
        GTEST_SKIP() << "runs without a display";
    }
    HotKeys shortcut([](const AppHandle&, const Shortcut&, ShortcutState) {});
    const Result<void> refused = shortcut.register_shortcut(ctrl_alt_p, test_name);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "global shortcuts need an X11 display");
    EXPECT_FALSE(shortcut.holds(ctrl_alt_p));
}

// A window of the given minimum content size, like the program's: a box with a child that
// requests the minimum.
GtkWindow* make_window(int min_width, int min_height) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* content = gtk_drawing_area_new();
    gtk_widget_set_size_request(content, min_width, min_height);
    gtk_container_add(GTK_CONTAINER(window), content);
    return GTK_WINDOW(window);
}

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

Geometry geometry_of(GtkWindow* window) {
    Geometry g;
    gtk_window_get_position(window, &g.x, &g.y);
    gtk_window_get_size(window, &g.width, &g.height);
    return g;
}

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

const facility::WindowState program_settings{
    WindowStateFlags{
        .size = true, .position = true, .maximized = true, .decorations = true, .fullscreen = true},
    {"compose"}};

TEST(FacilityWindowState, RestoresBeforeShowAndRecordsMovesUntilExit) {
    if (!is_x11()) {
        GTEST_SKIP() << "needs an X11 display";
    }
    const fs::path file = test_home / "window-state" / std::string(window_state_file_name);
    // "main" lies off every monitor; "small" is below its window's minimum.
    ASSERT_TRUE(write_window_state_file(
        file, {{"main", SavedWindowState{Size{700, 500}, Point{5000, 40}, false, false, true}},
               {"small", SavedWindowState{Size{300, 200}, Point{10, 20}, {}, {}, {}}},
               {"compose", SavedWindowState{Size{480, 680}, Point{1, 2}, {}, {}, {}}}}));
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) {
        monitor = gdk_display_get_monitor(display, 0);
    }
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);

    WindowTracker store(file, program_settings);
    GtkWindow* main = make_window(600, 400);
    GtkWindow* small = make_window(640, 480);
    GtkWindow* compose = make_window(100, 100);
    store.attach("main", main);
    store.attach("small", small);
    store.attach("compose", compose);
    gtk_window_set_default_size(compose, 480, 680);
    for (GtkWindow* w : {main, small, compose}) {
        gtk_widget_show_all(GTK_WIDGET(w));
    }
    ASSERT_TRUE(spin_until(
        [&] {
            return gtk_widget_get_mapped(GTK_WIDGET(main)) &&
                   gtk_widget_get_mapped(GTK_WIDGET(small));
        },
        std::chrono::seconds(5)));
    const Geometry centred{screen.x + (screen.width - 700) / 2,
                           screen.y + (screen.height - 500) / 2, 700, 500};
    EXPECT_TRUE(spin_until(
        [&] {
            return geometry_of(main) == centred && geometry_of(small) == Geometry{10, 20, 640, 480};
        },
        std::chrono::seconds(5)))
        << geometry_of(main) << " and " << geometry_of(small);

    gtk_window_move(main, 120, 150);
    gtk_window_resize(main, 800, 600);
    gtk_window_move(compose, 300, 300);
    ASSERT_TRUE(spin_until(
        [&] {
            return geometry_of(main) == Geometry{120, 150, 800, 600};
        },
        std::chrono::seconds(5)))
        << geometry_of(main);
    // A quiet period: the denied compose window's move shows in nothing the store does, so
    // no later event says it has been seen and left unrecorded.
    spin_for(std::chrono::milliseconds(400));

    // The window is gone before the application exits; what was recorded is still saved.
    gtk_widget_destroy(GTK_WIDGET(main));
    drain_main_loop();
    store.save();

    const ParsedWindowState saved = read_window_state_file(file);
    ASSERT_FALSE(saved.problem.has_value()) << *saved.problem;
    EXPECT_EQ(saved.windows.at("main"),
              (SavedWindowState{Size{800, 600}, Point{120, 150}, false, false, true}));
    EXPECT_EQ(saved.windows.at("small").size, (Size{640, 480}));
    EXPECT_EQ(saved.windows.at("compose"),
              (SavedWindowState{Size{480, 680}, Point{1, 2}, {}, {}, {}}))
        << "a denied label is neither restored nor recorded";
    EXPECT_NE(geometry_of(compose), (Geometry{1, 2, 480, 680}));

    gtk_widget_destroy(GTK_WIDGET(small));
    gtk_widget_destroy(GTK_WIDGET(compose));
}

// A resize the server made that GTK has not handled yet (a quit right after it) is saved.
TEST(FacilityWindowState, SavesAResizeGtkHasNotSeenYet) {
    if (!is_x11()) {
        GTEST_SKIP() << "needs an X11 display";
    }
    const fs::path file = test_home / "window-state-late" / std::string(window_state_file_name);
    WindowTracker store(file, program_settings);
    GtkWindow* main = make_window(300, 200);
    store.attach("main", main);
    gtk_window_move(main, 40, 50);
    gtk_window_resize(main, 640, 480);
    gtk_widget_show_all(GTK_WIDGET(main));
    ASSERT_TRUE(spin_until(
        [&] {
            return gtk_widget_get_mapped(GTK_WIDGET(main)) &&
                   geometry_of(main) == Geometry{40, 50, 640, 480};
        },
        std::chrono::seconds(5)))
        << geometry_of(main);
    drain_main_loop();

    test::resize_from_another_client(gtk_widget_get_window(GTK_WIDGET(main)), 900, 700);
    store.save();
    EXPECT_EQ(read_window_state_file(file).windows.at("main"),
              (SavedWindowState{Size{900, 700}, Point{40, 50}, {}, {}, true}));

    // Once GTK has handled it, the same size is recorded from its own figures.
    ASSERT_TRUE(
        spin_until([&] { return geometry_of(main).width == 900; }, std::chrono::seconds(5)));
    store.save();
    EXPECT_EQ(read_window_state_file(file).windows.at("main").size, (Size{900, 700}));
    gtk_widget_destroy(GTK_WIDGET(main));
}

// A window manager for one test, ended when the test is done.
class WindowManager {
public:
    WindowManager() {
        g_autofree gchar* program = g_find_program_in_path("openbox");
        if (program == nullptr) {
            return;
        }
        gchar* argv[] = {program, const_cast<gchar*>("--sm-disable"), nullptr};
        if (!g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                           &m_pid, nullptr)) {
            m_pid = 0;
            return;
        }
        // Windows mapped before it manages the screen keep the geometry it finds them at, so
        // wait until it says it does (a fixed pause is too short on a loaded machine).
        m_managing = spin_until(test::window_manager_running, std::chrono::seconds(10));
    }

    ~WindowManager() {
        if (m_pid != 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            g_spawn_close_pid(m_pid);
        }
    }

    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_pid != 0; }

    bool managing() const { return m_managing; }

private:
    GPid m_pid = 0;
    bool m_managing = false;
};

// The window-state tests that need a window manager share one openbox, started by the first of
// them, managing the screen before its first window maps, and kept to the end of the program.
// GDK looks for a new window manager at most every 15 s after its last look, so a second one
// started within that time would go unseen by GTK, which then places the windows as if none ran.
class FacilityWindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (!is_x11()) {
            GTEST_SKIP() << "needs an X11 display";
        }
        static std::optional<WindowManager> wm;
        if (!wm) {
            wm.emplace();
        }
        if (!wm->running()) {
            GTEST_SKIP() << "needs openbox";
        }
        ASSERT_TRUE(wm->managing()) << "openbox never took over the screen";
    }
};

bool has_state(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk_window != nullptr && (gdk_window_get_state(gdk_window) & state) != 0;
}

// Under a window manager, a maximised or full-screen window reports the screen's geometry;
// the file keeps the geometry it returns to, and the state itself.
TEST_F(FacilityWindowManager, MaximisedAndFullScreenKeepTheNormalGeometry) {
    const fs::path file = test_home / "window-state-wm" / std::string(window_state_file_name);
    ASSERT_TRUE(write_window_state_file(
        file, {{"main", SavedWindowState{Size{800, 600}, Point{100, 200}, true, false, true}}}));

    WindowTracker store(file, program_settings);
    GtkWindow* main = make_window(400, 300);
    store.attach("main", main);
    gtk_widget_show_all(GTK_WIDGET(main));
    ASSERT_TRUE(spin_until([&] { return has_state(main, GDK_WINDOW_STATE_MAXIMIZED); },
                           std::chrono::seconds(5)))
        << "opens maximised";
    // A quiet period: the window manager takes a step or two more towards the state after
    // reporting it, and says nothing when it has done; a save must not keep any of them.
    spin_for(std::chrono::milliseconds(400));
    store.save();
    EXPECT_EQ(read_window_state_file(file).windows.at("main"),
              (SavedWindowState{Size{800, 600}, Point{100, 200}, true, false, true}));

    gtk_window_unmaximize(main);
    ASSERT_TRUE(spin_until(
        [&] {
            return !has_state(main, GDK_WINDOW_STATE_MAXIMIZED) &&
                   geometry_of(main) == Geometry{100, 200, 800, 600};
        },
        std::chrono::seconds(5)))
        << geometry_of(main);

    gtk_window_fullscreen(main);
    ASSERT_TRUE(spin_until([&] { return has_state(main, GDK_WINDOW_STATE_FULLSCREEN); },
                           std::chrono::seconds(5)));
    spin_for(std::chrono::milliseconds(400));  // the same quiet period, for full screen
    store.save();
    EXPECT_EQ(read_window_state_file(file).windows.at("main"),
              (SavedWindowState{Size{800, 600}, Point{100, 200}, false, true, true}));

    gtk_widget_destroy(GTK_WIDGET(main));
}

TEST(FacilityWindowState, TheFileLivesInTheConfigurationFolder) {
    EXPECT_EQ(WindowTracker::file_for("app.vellomar.desktop"),
              fs::path(g_get_user_config_dir()) / "app.vellomar.desktop" / "window-state.json");
}

// The opener hands the address to the default handler exactly as given.
TEST(FacilityOpener, HandsTheAddressOverByteForByte) {
    const fs::path received = test_home / "received";
    const std::string address =
        "https://Example.test/a%20b/%2F?q=1+2&x='\"$(id)`id`;|&#frag\xc3\xa9";

    DefaultHandlerOpener opener;
    ASSERT_TRUE(opener.open_url(address));
    ASSERT_TRUE(spin_until([&] { return fs::exists(received / "done"); }, std::chrono::seconds(5)));
    EXPECT_EQ(read_text(received / "arg"), address);

    struct Case {
        const char* name;
        std::string address;
    };

    const Case refused[] = {
        {"no handler for the scheme", "madeup-scheme:anything"},
        {"not an address", "not an address at all"},
        {"NUL byte", std::string("https://example.test/\0tail", 26)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        const Result<void> opened = opener.open_url(c.address);
        ASSERT_FALSE(opened);
        EXPECT_FALSE(opened.error().message.empty());
    }
}

// A handler for http and https that records its one argument, registered as the default.
void install_recording_handler(const fs::path& home) {
    const fs::path script = home / "record-url";
    const fs::path received = home / "received";
    fs::create_directories(received);
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (received / "arg").string() << "'\ntouch '"
            << (received / "done").string() << "'\n";
    }
    ::chmod(script.c_str(), 0700);
    fs::create_directories(home / "data" / "applications");
    {
        std::ofstream out(home / "data" / "applications" / "record-url.desktop");
        out << "[Desktop Entry]\nType=Application\nName=Record URL\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    }
    fs::create_directories(home / "config");
    std::ofstream out(home / "config" / "mimeapps.list");
    out << "[Default Applications]\nx-scheme-handler/http=record-url.desktop\n"
           "x-scheme-handler/https=record-url.desktop\n";
}

}  // namespace
}  // namespace vellomar::shell::gtk

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::string home = (fs::temp_directory_path() / "facility-test.XXXXXX").string();
    if (::mkdtemp(home.data()) == nullptr) {
        return 1;
    }
    vellomar::shell::gtk::test_home = home;
    vellomar::shell::gtk::install_recording_handler(home);
    ::setenv("XDG_DATA_HOME", (fs::path(home) / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::path(home) / "config").c_str(), 1);

    testing::InitGoogleTest(&argc, argv);
    gtk_init_check(&argc, &argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
