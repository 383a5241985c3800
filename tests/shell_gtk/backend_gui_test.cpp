// Smoke tests of the GTK backend against a real X server (run under xvfb-run): a window on
// the local scheme with a document-start script, the navigation and new-window callbacks, the
// close request, the menu's key equivalents, requests from worker threads and the ways a run
// ends.

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include "config/app_config.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/gtk/page_keys_gtk.h"
#include "shell/gtk/window_gtk.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {
namespace {

// Everything but the identifier is the product's own configuration, so the runs test the real
// settings without taking the product's identity.
config::AppConfig test_config() {
    config::AppConfig config = config::app_config();
    config.identifier = "app.vellomar.desktop.shelltest";
    return config;
}

url::Url local_page() {
    return url::parse(std::string(local_root) + "index.html").value();
}

// The pages under test talk to the test by navigating to this host with their findings in the
// address; the navigation callback reads them and refuses the load. Names under .invalid are
// reserved and do not resolve, so no server can answer.
bool is_probe(const NavigationAction& action) {
    return action.url.hostname() == "probe.invalid";
}

// A window labelled `label` on the local page.
WindowConfig local_window(std::string label) {
    WindowConfig config;
    config.label = std::move(label);
    config.url = local_page();
    return config;
}

// A navigation callback that lets the local pages load, refuses every other address, and
// hands the probe navigations to `on_probe`, which answers for them.
NavigationHandler probe_handler(NavigationHandler on_probe) {
    // The handler is moved into the closure, because the window calls it long after probe_handler
    // has returned.
    return [on_probe = std::move(on_probe)](const NavigationAction& action) {
        if (!is_probe(action)) {
            return action.url.scheme() == local_scheme;
        }
        return on_probe(action);
    };
}

// Creates the window of a set-up hook; the hook fails with the shell's error.
Result<void> create(const AppHandle& app, WindowConfig config) {
    // The window handle is dropped here; a test that needs it asks the application for the window
    // by its label.
    auto window = app->create_window(std::move(config));
    if (!window) {
        return Unexpected{window.error()};
    }
    return {};
}

struct Outcome {
    // Stays at -1 if the build failed and nothing ran, so a test that expects 0 fails as well.
    int status = -1;
    std::vector<RunEvent> events;
};

// Ends a run whose page never reports, so that one broken test cannot hang the whole program. The
// status 99 differs from what any test here expects. Returning G_SOURCE_REMOVE destroys the timer,
// which run_app has to allow for.
gboolean watchdog_cb(gpointer app) {
    ADD_FAILURE() << "the run did not end in time";
    static_cast<Application*>(app)->exit(99);
    return G_SOURCE_REMOVE;
}

// Builds an application, runs it until the test's callbacks end it, and shuts it down.
Outcome run_app(Builder builder, AppHandle* keep = nullptr,
                const config::AppConfig& config = test_config()) {
    Outcome outcome;
    // GTK programs take their arguments as writable strings with a null pointer after the last, as
    // main does, so a string literal would not do.
    char program[] = "vellomar-shell-test";
    char* argv[] = {program, nullptr};
    auto backend = make_gtk_backend(1, argv);
    auto app = backend->build(std::move(builder), config);
    if (!app) {
        ADD_FAILURE() << "build failed: " << app.error().message;
        return outcome;
    }
    // The raw pointer holds because `app` outlives the run, and the timer is removed right after
    // it.
    const guint watchdog = g_timeout_add_seconds(60, watchdog_cb, app->get());
    // Blocks until the application ends. The events are stored in the order they come, since the
    // tests compare the whole sequence.
    outcome.status = (*app)->run(
        [&outcome](const AppHandle&, RunEvent event) { outcome.events.push_back(event); });
    // The timer is gone if it has fired, and GLib complains about removing an id it does not know,
    // hence the lookup first.
    if (GSource* source = g_main_context_find_source_by_id(nullptr, watchdog)) {
        g_source_destroy(source);
    }
    (*app)->shutdown();
    // Hands the application out after its shutdown, for the test that calls it once the loop is
    // gone.
    if (keep != nullptr) {
        *keep = *app;
    }
    return outcome;
}

// Reaches the GTK window behind the shell's general handle. The pointer is borrowed, so it must
// not be used after the window has closed.
GtkWindow* native(const WindowHandle& window) {
    return std::dynamic_pointer_cast<WebViewWindow>(window)->gtk_window();
}

gboolean first_draw_cb(GtkWidget* widget, cairo_t* /*cr*/, gpointer then) noexcept {
    // Disconnecting first makes this a one-time call even if `then` causes another draw. The
    // running emission still holds the handler, so `then` is freed after this function has
    // returned and not before.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(first_draw_cb), then);
    (*static_cast<std::function<void()>*>(then))();
    // FALSE lets GTK go on and draw the window's contents.
    return FALSE;
}

// Calls `then` when the window is first drawn.
void on_first_draw(GtkWindow* window, std::function<void()> then) {
    // The function is copied to the heap and belongs to the signal connection. The destroy
    // callback deletes it when the handler is disconnected, and also when the window goes without
    // ever having been drawn.
    g_signal_connect_data(
        window, "draw", G_CALLBACK(first_draw_cb), new std::function<void()>(std::move(then)),
        +[](gpointer data, GClosure* /*closure*/) noexcept {
            delete static_cast<std::function<void()>*>(data);
        },
        G_CONNECT_DEFAULT);
}

// Runs at document start in every top-level document. On the local page it reports how far
// the document was and what it was served as, by navigating to the probe host (refused).
constexpr const char* probe_script = R"js(
window.__probe = document.readyState;
if (location.protocol === "vellomar-local:") {
  const state = document.readyState;
  const scripts = document.scripts.length;
  setTimeout(() => {
    location.href = "https://probe.invalid/start?state=" + state + "&scripts=" + scripts +
        "&type=" + encodeURIComponent(document.contentType);
  }, 0);
}
)js";

// Works in two steps, both reported through the probe host: the document-start script navigates to
// /start, and the callback for that evaluates a script which navigates to /eval and so ends the
// run.
TEST(GtkBackendGui, DocumentStartScriptRunsFirstAndEvalReachesThePage) {
    std::vector<NavigationAction> probes;
    std::string url_during_run;
    Builder builder;
    builder.setup([&](const AppHandle& app) -> Result<void> {
        WindowConfig config = local_window("main");
        config.title = "probe";
        config.init_scripts = {probe_script};
        // The application handle is captured by value: the reference belongs to the set-up call,
        // and this callback runs after that has returned.
        config.on_navigation = probe_handler([&, app](const NavigationAction& action) {
            probes.push_back(action);
            const auto window = app->get_window("main");
            if (action.url.pathname() == "/start") {
                // Read while the refused navigation is being decided, so it shows that the window
                // still has the local page's address.
                url_during_run = window->current_url().value_or("?");
                EXPECT_TRUE(
                    window->eval("location.href = 'https://probe.invalid/eval?' + "
                                 "typeof window.__probe + '&' + window.__probe"));
            } else {
                app->exit(0);
            }
            // Refusing the load keeps the local page in place, which the second step needs.
            return false;
        });
        return create(app, std::move(config));
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.events,
              (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested, RunEvent::Exit}));
    // The entries are indexed below, so their number has to be right first.
    ASSERT_EQ(probes.size(), 2u);
    // Before the page's first element existed, in a page served as HTML.
    EXPECT_EQ(probes[0].url.search(), "?state=loading&scripts=0&type=text%2Fhtml");
    EXPECT_EQ(probes[0].type, NavigationType::Other);
    EXPECT_FALSE(probes[0].user_gesture);
    EXPECT_FALSE(probes[0].new_window);
    EXPECT_EQ(url_during_run, local_page().href());
    // The page's own globals are visible to evaluated scripts, which count as gestures.
    EXPECT_EQ(probes[1].url.search(), "?string&loading");
    EXPECT_TRUE(probes[1].user_gesture);
}

// The page clicks a link that opens a new window, calls window.open() with and without an address,
// and then reports what the calls returned. The first and the last of these that name an address
// have to reach the new-window callback, and none of them may yield a window.
TEST(GtkBackendGui, NewWindowRequestsAreReportedOnceAndNeverOpen) {
    std::vector<NavigationAction> requests;
    std::vector<std::string> navigations;
    Builder builder;
    builder.setup([&](const AppHandle& app) -> Result<void> {
        WindowConfig config = local_window("main");
        config.init_scripts = {probe_script};
        config.on_navigation = probe_handler([&, app](const NavigationAction& action) {
            navigations.push_back(std::string(action.url.pathname()));
            // The final navigation waits 300 ms, so that the new-window requests can arrive before
            // the run ends.
            if (action.url.pathname() == "/start") {
                (void)app->get_window("main")->eval(R"js(
                    const a = document.createElement("a");
                    a.href = "https://probe.invalid/blank";
                    a.target = "_blank";
                    document.documentElement.appendChild(a);
                    a.click();
                    const empty = window.open("");
                    const popup = window.open("https://probe.invalid/popup?x=1", "named");
                    setTimeout(() => {
                      location.href = "https://probe.invalid/done?" + (empty === null) + "," +
                          (popup === null) + "," + (window.length);
                    }, 300);
                )js");
            } else {
                // Both calls returned null, and the page has no frames.
                EXPECT_EQ(action.url.search(), "?true,true,0") << "window.open() returned a window";
                app->exit(0);
            }
            return false;
        });
        config.on_new_window = [&](const NavigationAction& action) {
            requests.push_back(action);
            return NewWindowResponse::Deny;
        };
        return create(app, std::move(config));
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    // The requests for new windows must not turn up here: they go to the other callback.
    EXPECT_EQ(navigations, (std::vector<std::string>{"/start", "/done"}));
    ASSERT_EQ(requests.size(), 2u) << "the empty window.open() must not be reported";
    // The two requests are told apart by their path, so the test does not depend on which arrives
    // first.
    const auto& link = requests[0].url.pathname() == "/blank" ? requests[0] : requests[1];
    const auto& popup = requests[0].url.pathname() == "/blank" ? requests[1] : requests[0];
    EXPECT_EQ(link.url.href(), "https://probe.invalid/blank");
    EXPECT_TRUE(link.new_window);
    EXPECT_EQ(link.target_frame, "_blank");
    EXPECT_EQ(link.type, NavigationType::LinkClicked);
    EXPECT_EQ(popup.url.href(), "https://probe.invalid/popup?x=1");
    EXPECT_TRUE(popup.new_window);
    EXPECT_TRUE(popup.user_gesture);
}

// Runs four windows in one application, one for each mix of close button or key with refusing or
// accepting. The closes are posted from the set-up and run once the loop is going; what is left of
// each window is noted before the run ends.
TEST(GtkBackendGui, CloseRequestsReachListenersWhoMayRefuseThem) {
    struct Case {
        const char* label;
        bool by_key;  // Ctrl+W, the Close Window item's key, rather than the close button
        bool refuse;
    };

    const Case cases[] = {
        {"button-refused", false, true},
        {"button-accepted", false, false},
        {"key-refused", true, true},
        {"key-accepted", true, false},
    };

    struct Seen {
        std::vector<WindowEventKind> events;
        bool exists_after = false;
        bool visible_after = false;
        bool label_free_after = false;
    };

    // Sized in advance, because the callbacks write to their own entry by index.
    std::vector<Seen> seen(std::size(cases));
    std::string duplicate_error;
    Builder builder;
    // Ctrl+W exists because the menu holds this item; without a menu the two key cases would do
    // nothing.
    builder.menu([](const AppHandle&) -> Result<Menu> {
        return Menu{{Submenu{"File", true, {StandardItem{StandardRole::CloseWindow}}}}};
    });
    builder.setup([&](const AppHandle& app) -> Result<void> {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            WindowConfig config = local_window(cases[i].label);
            auto window = app->create_window(std::move(config));
            if (!window) {
                return Unexpected{window.error()};
            }
            WindowHandle w = *window;
            (*window)->on_window_event([&seen, i, w, refuse = cases[i].refuse](WindowEvent& e) {
                if (e.kind() != WindowEventKind::CloseRequested) {
                    return;
                }
                // Recorded before anything is refused, so an accepted request is counted too, and
                // a request delivered twice would show.
                seen[i].events.push_back(e.kind());
                if (refuse) {
                    // A refusing window hides itself, as one that lives on in the background
                    // would. It therefore exists but is not visible afterwards.
                    e.prevent_close();
                    (void)w->hide();
                }
            });
        }
        WindowConfig again;
        again.label = cases[0].label;
        // The first window has this label already, so the creation has to fail, and its error can
        // be read without a check.
        duplicate_error = app->create_window(std::move(again)).error().message;
        app->post_to_main([&, app] {
            for (const auto& c : cases) {
                GtkWindow* window = native(app->get_window(c.label));
                if (c.by_key) {
                    // Goes through the window's accelerators, as the real key would.
                    gtk_accel_groups_activate(G_OBJECT(window), GDK_KEY_w, GDK_CONTROL_MASK);
                } else {
                    // Builds the event GTK receives when a window manager asks a window to close.
                    GdkEvent* event = gdk_event_new(GDK_DELETE);
                    // Freeing the event gives back a reference to its window, so the event needs
                    // one of its own.
                    event->any.window =
                        GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
                    event->any.send_event = TRUE;
                    gtk_main_do_event(event);
                    gdk_event_free(event);
                }
            }
            for (std::size_t i = 0; i < std::size(cases); ++i) {
                const auto window = app->get_window(cases[i].label);
                seen[i].exists_after = window != nullptr;
                // A window that is gone counts as not visible. A query that fails counts as
                // visible, so that the check below fails instead of passing by accident.
                seen[i].visible_after = window && window->is_visible().value_or(true);
                WindowConfig config = local_window(cases[i].label);
                // A label can be used again once its window is really gone, so this succeeds for
                // accepted closes and fails for refused ones.
                seen[i].label_free_after = app->create_window(std::move(config)).has_value();
            }
            app->exit(0);
        });
        return {};
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(duplicate_error, "a window with the label 'button-refused' already exists");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].label);
        EXPECT_EQ(seen[i].events, std::vector<WindowEventKind>{WindowEventKind::CloseRequested});
        EXPECT_EQ(seen[i].exists_after, cases[i].refuse);
        // Holds for all four: refused windows were hidden by their listener, accepted ones no
        // longer exist.
        EXPECT_FALSE(seen[i].visible_after);
        EXPECT_EQ(seen[i].label_free_after, !cases[i].refuse);
    }
}

TEST(GtkBackendGui, MenuKeysActOnlyForTheMenusOwnCombinations) {
    std::vector<std::string> commands;
    std::string shortcut_error;

    struct Case {
        const char* name;
        guint keyval;
        guint modifiers;
        bool handled;
    };

    // Unhandled keys go on to the focused widget. That is wanted for copy and undo, which the web
    // view does itself although the menu shows them.
    const Case cases[] = {
        {"command", GDK_KEY_o, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
        {"digit", GDK_KEY_1, GDK_CONTROL_MASK, true},
        {"disabled command", GDK_KEY_d, GDK_CONTROL_MASK, false},
        {"held by the global shortcut", GDK_KEY_p, GDK_CONTROL_MASK | GDK_MOD1_MASK, false},
        {"copy is left to the web view", GDK_KEY_c, GDK_CONTROL_MASK, false},
        {"undo is left to the web view", GDK_KEY_z, GDK_CONTROL_MASK, false},
        {"no such item", GDK_KEY_k, GDK_CONTROL_MASK, false},
    };
    std::vector<bool> handled;
    Builder builder;
    // The shortcut's handler does nothing, because the test is about which keys the menu leaves
    // alone.
    builder.facility(
        facility::GlobalShortcut{[](const AppHandle&, const Shortcut&, ShortcutState) {}, {}});
    builder.menu([](const AppHandle&) -> Result<Menu> {
        return Menu{{
            Submenu{"File",
                    true,
                    {CommandItem{"open-browser", "Open in Browser", true, "CmdOrCtrl+Shift+O"},
                     CommandItem{"off", "Disabled", false, "CmdOrCtrl+D"},
                     CommandItem{"quick-compose", "Quick Compose", true, "Ctrl+Alt+P"}}},
            Submenu{
                "Edit", true, {StandardItem{StandardRole::Undo}, StandardItem{StandardRole::Copy}}},
            Submenu{"Go", true, {CommandItem{"go:/app/inbox", "Today", true, "CmdOrCtrl+1"}}},
        }};
    });
    builder.on_menu_event(
        [&](const AppHandle&, std::string_view id) { commands.emplace_back(id); });
    builder.setup([&](const AppHandle& app) -> Result<void> {
        // Registered before the window is created. The menu has a command on the same Ctrl+Alt+P,
        // and this registration is what makes the menu leave that key alone.
        if (auto r = app->register_shortcut(Shortcut{{.ctrl = true, .alt = true}, "KeyP"},
                                            ShortcutName{"test-keys", "Test keys"});
            !r) {
            // Kept for a check after the run, so that a failed registration is reported with its
            // reason.
            shortcut_error = r.error().message;
        }
        if (auto created = create(app, local_window("main")); !created) {
            return created;
        }
        app->post_to_main([&, app] {
            GtkWindow* native_window = native(app->get_window("main"));
            for (const auto& c : cases) {
                handled.push_back(
                    gtk_accel_groups_activate(G_OBJECT(native_window), c.keyval,
                                              static_cast<GdkModifierType>(c.modifiers)) != FALSE);
            }
            app->exit(0);
        });
        return {};
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    // Without the registration the global shortcut's case would test nothing, so the test stops
    // here.
    ASSERT_EQ(shortcut_error, "");
    ASSERT_EQ(handled.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(handled[i], cases[i].handled) << cases[i].name;
    }
    // The two handled keys each ran their command once, in the order pressed, and none of the
    // others ran one.
    EXPECT_EQ(commands, (std::vector<std::string>{"open-browser", "go:/app/inbox"}));
}

// The menu bar is the first child of the box that fills the window, so this needs a window with a
// menu. The list is freed here, but the widgets in it belong to the window, and the result is
// borrowed.
GtkWidget* menu_bar_of(GtkWindow* window) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window));
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(box));
    return GTK_WIDGET(children->data);
}

// The window's menu bar as text: one line per entry, "title: label [keys]", "-" for a
// separator. Activates the entry labelled `activate` on the way.
std::vector<std::string> describe_menu_bar(GtkWindow* window, const std::string& activate) {
    std::vector<std::string> lines;
    GtkWidget* bar = menu_bar_of(window);
    g_autoptr(GList) titles = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* t = titles; t != nullptr; t = t->next) {
        GtkMenuItem* title = GTK_MENU_ITEM(t->data);
        const std::string heading = gtk_menu_item_get_label(title);
        g_autoptr(GList) items =
            gtk_container_get_children(GTK_CONTAINER(gtk_menu_item_get_submenu(title)));
        for (GList* i = items; i != nullptr; i = i->next) {
            // A separator is a menu item as well, so it has to be sorted out before a label is
            // read from it.
            if (GTK_IS_SEPARATOR_MENU_ITEM(i->data)) {
                lines.push_back(heading + ": -");
                continue;
            }
            GtkMenuItem* item = GTK_MENU_ITEM(i->data);
            std::string line = heading + ": " + gtk_menu_item_get_label(item);
            // The key stays 0 for an entry without one, and the line then ends after the label.
            guint key = 0;
            GdkModifierType modifiers{};
            // The key combination is held by the label inside the item and not by the item, so
            // this shows what the user sees next to the text.
            gtk_accel_label_get_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), &key,
                                      &modifiers);
            if (key != 0) {
                g_autofree gchar* keys = gtk_accelerator_name(key, modifiers);
                line += std::string(" [") + keys + "]";
            }
            lines.push_back(line);
            // Runs the entry as a click would. The line is stored before that, so the action
            // cannot change what is reported for it.
            if (activate == gtk_menu_item_get_label(item)) {
                gtk_menu_item_activate(item);
            }
        }
    }
    return lines;
}

// The dialog is not reachable from the main window, so it is looked for among all the top-level
// windows of the process. The first visible About dialog decides the result.
bool about_dialog_shows(const char* name, const char* version) {
    g_autoptr(GList) toplevels = gtk_window_list_toplevels();
    for (GList* t = toplevels; t != nullptr; t = t->next) {
        if (GTK_IS_ABOUT_DIALOG(t->data) && gtk_widget_get_visible(GTK_WIDGET(t->data))) {
            auto* about = GTK_ABOUT_DIALOG(t->data);
            // g_strcmp0 accepts null, which the dialog returns for a name or version that was not
            // set.
            return g_strcmp0(gtk_about_dialog_get_program_name(about), name) == 0 &&
                   g_strcmp0(gtk_about_dialog_get_version(about), version) == 0;
        }
    }
    return false;
}

TEST(GtkBackendGui, TheMenuBarShowsTheModelWithoutOtherDesktopsRoles) {
    std::vector<std::string> commands;
    std::vector<std::string> lines;
    bool about = false;
    AtkRole bar_role = ATK_ROLE_INVALID;
    std::string bar_name;
    Builder builder;
    // Services, Hide, HideOthers and ShowAll are roles of another desktop and have no entry here.
    // They stand between separators to show what happens to those when the entries go.
    builder.menu([](const AppHandle&) -> Result<Menu> {
        return Menu{{
            Submenu{"Vellomar",
                    true,
                    {StandardItem{StandardRole::About}, Separator{},
                     CommandItem{"go:/app/settings", "Settings\u2026", true, "CmdOrCtrl+,"},
                     Separator{}, StandardItem{StandardRole::Services}, Separator{},
                     StandardItem{StandardRole::Hide}, StandardItem{StandardRole::HideOthers},
                     StandardItem{StandardRole::ShowAll}, Separator{},
                     StandardItem{StandardRole::Quit}}},
            Submenu{"Edit",
                    true,
                    {StandardItem{StandardRole::Undo}, StandardItem{StandardRole::Redo},
                     Separator{}, StandardItem{StandardRole::Paste}}},
            Submenu{"Window",
                    true,
                    {StandardItem{StandardRole::Minimize}, StandardItem{StandardRole::Zoom},
                     StandardItem{StandardRole::ToggleFullScreen},
                     StandardItem{StandardRole::CloseWindow}}},
            Submenu{"Help", true, {CommandItem{"help", "Vellomar Help", true, std::nullopt}}},
        }};
    });
    builder.on_menu_event(
        [&](const AppHandle&, std::string_view id) { commands.emplace_back(id); });
    builder.setup([&](const AppHandle& app) -> Result<void> {
        if (auto created = create(app, local_window("main")); !created) {
            return created;
        }
        app->post_to_main([&, app] {
            GtkWindow* native_window = native(app->get_window("main"));
            AtkObject* bar = gtk_widget_get_accessible(menu_bar_of(native_window));
            bar_role = atk_object_get_role(bar);
            // An accessible object without a name gives null, which must not be used to build a
            // string.
            bar_name = atk_object_get_name(bar) != nullptr ? atk_object_get_name(bar) : "";
            // The first walk also activates Settings, and the second activates About. Only the
            // first walk's lines are compared.
            lines = describe_menu_bar(native_window, "Settings\u2026");
            (void)describe_menu_bar(native_window, "About Vellomar");
            // Has to come after the second walk, which opens the dialog.
            about = about_dialog_shows("Vellomar", "0.1.0");
            app->exit(0);
        });
        return {};
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    // The first submenu has four separators in the model but two here: those around the roles left
    // out are merged into one. Zoom appears as Maximize, and CmdOrCtrl becomes GTK's Primary,
    // which is Control on this platform.
    const std::vector<std::string> expected = {
        "Vellomar: About Vellomar",
        "Vellomar: -",
        "Vellomar: Settings\u2026 [<Primary>comma]",
        "Vellomar: -",
        "Vellomar: Quit [<Primary>q]",
        "Edit: Undo [<Primary>z]",
        "Edit: Redo [<Primary><Shift>z]",
        "Edit: -",
        "Edit: Paste [<Primary>v]",
        "Window: Minimize",
        "Window: Maximize",
        "Window: Full Screen [F11]",
        "Window: Close Window [<Primary>w]",
        "Help: Vellomar Help",
    };
    EXPECT_EQ(lines, expected);
    // About was activated too but is missing here, since the shell handles its standard items
    // itself and reports just the application's commands.
    EXPECT_EQ(commands, std::vector<std::string>{"go:/app/settings"});
    EXPECT_TRUE(about) << "no About dialog with the product's name and version";
    // Announced as a menu bar, and named by whose menus it holds.
    EXPECT_EQ(bar_role, ATK_ROLE_MENU_BAR);
    EXPECT_EQ(bar_name, "Vellomar");
}

// Sends a key press and release to the window as the X server would deliver them.
void press_key(GtkWindow* window, guint keyval, guint modifiers) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Finds the hardware key that produces the symbol on the current layout, because a real event
    // carries both. On failure there is no list to free, so the early return loses nothing.
    ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval,
                                                  &keys, &count));
    const guint16 keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // The release follows the press, so that no key seems to be held down when the next one comes.
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        // As with the close event, freeing the event gives back this reference.
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = modifiers;
        event->key.keyval = keyval;
        event->key.hardware_keycode = keycode;
        // GDK expects a key event to name the device it came from.
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        // The normal entry point for events, so the menu, the window and the focused web view get
        // the key in the same order as in real use.
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

// The page reports each key that reaches it by navigating to the probe host.
constexpr const char* key_probe_script = R"js(
if (location.protocol === "vellomar-local:") {
  document.addEventListener("keydown", (e) => {
    if (e.key !== "Control" && e.key !== "Shift" && e.key !== "Alt") {
      location.href = "https://probe.invalid/key?" + e.key + (e.ctrlKey ? ",ctrl" : "") +
          (e.shiftKey ? ",shift" : "");
    }
  }, true);
  addEventListener("load", () => { location.href = "https://probe.invalid/loaded"; });
}
)js";

TEST(GtkBackendGui, KeysInsideTheWebViewReachThePageUnlessTheMenuOwnsThem) {
    std::vector<std::string> commands;
    std::vector<std::string> keys;
    Builder builder;
    builder.menu([](const AppHandle&) -> Result<Menu> {
        return Menu{
            {Submenu{"View",
                     true,
                     {CommandItem{"open-browser", "Open in Browser", true, "CmdOrCtrl+Shift+O"}}},
             Submenu{"Edit", true, {StandardItem{StandardRole::Copy}}}}};
    });
    builder.on_menu_event(
        [&](const AppHandle&, std::string_view id) { commands.emplace_back(id); });
    builder.setup([&](const AppHandle& app) -> Result<void> {
        WindowConfig config = local_window("main");
        config.init_scripts = {key_probe_script};
        config.on_navigation = probe_handler([&, app](const NavigationAction& action) {
            auto* shell_window =
                std::dynamic_pointer_cast<WebViewWindow>(app->get_window("main")).get();
            // The keys wait for this report: before it, the page might not be listening yet and a
            // lost key would look like one the menu took.
            if (action.url.pathname() == "/loaded") {
                // Posted, so that the decision on this navigation is returned before the keys are
                // sent.
                app->post_to_main([app, shell_window] {
                    // Keys go to the focused widget, so the page would see none without this.
                    gtk_widget_grab_focus(GTK_WIDGET(shell_window->web_view()));
                    // The menu's own key is sent first. Had it reached the page, the page would
                    // have reported it ahead of the copy key.
                    press_key(shell_window->gtk_window(), GDK_KEY_o,
                              GDK_CONTROL_MASK | GDK_SHIFT_MASK);
                    press_key(shell_window->gtk_window(), GDK_KEY_c, GDK_CONTROL_MASK);
                });
            } else {
                keys.emplace_back(action.url.search());
                app->exit(0);
            }
            return false;
        });
        return create(app, std::move(config));
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(commands, std::vector<std::string>{"open-browser"});
    // The first key the page sees is the copy key: the menu's own combination never got there.
    EXPECT_EQ(keys, std::vector<std::string>{"?c,ctrl"});
}

// The keys a page may take first match as the window's accelerators do: "+" typed with Shift
// is Ctrl+Plus, the keypad's own keys are theirs, and Shift with a letter is another key.
TEST(GtkBackendGui, PageFirstKeysMatchTheCombinationAsTyped) {
    // This test builds no backend, so it has to initialise GTK itself.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // Gives the window its GDK window, which the events below refer to, without showing it.
    gtk_widget_realize(window);
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(window));
    const auto event_for = [&](guint keyval, guint state) {
        // The event lives on the stack and is only passed to the matcher, so its window is
        // borrowed and needs no reference.
        GdkEventKey event{};
        event.type = GDK_KEY_PRESS;
        event.window = gtk_widget_get_window(window);
        event.keyval = keyval;
        event.state = state;
        GdkKeymapKey* keys = nullptr;
        gint count = 0;
        // The key code and the layout group let the matcher ask the keymap which modifiers were
        // used up in typing the symbol.
        if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) && count > 0) {
            event.hardware_keycode = static_cast<guint16>(keys[0].keycode);
            event.group = static_cast<guint8>(keys[0].group);
        }
        g_free(keys);
        return event;
    };
    const KeyCombination ctrl_plus{GDK_KEY_plus, GDK_CONTROL_MASK};
    const KeyCombination ctrl_f{GDK_KEY_f, GDK_CONTROL_MASK};
    const KeyCombination ctrl_0{GDK_KEY_0, GDK_CONTROL_MASK};
    const KeyCombination ctrl_keypad_add{GDK_KEY_KP_Add, GDK_CONTROL_MASK};

    struct Case {
        const char* name;
        guint keyval;
        guint state;
        KeyCombination keys;
        bool matches;
    };

    // Shift is ignored where it was needed to type the symbol, as for "+" on many layouts, but not
    // where it makes another key of it, as for a letter. Caps Lock and Num Lock, the second being
    // GDK_MOD2_MASK here, make no difference. Control has to be held, and Alt must not be unless
    // the combination names it.
    const Case cases[] = {
        {"plus typed with Shift", GDK_KEY_plus, GDK_CONTROL_MASK | GDK_SHIFT_MASK, ctrl_plus, true},
        {"plus on its own key", GDK_KEY_plus, GDK_CONTROL_MASK, ctrl_plus, true},
        {"plus without Control", GDK_KEY_plus, GDK_SHIFT_MASK, ctrl_plus, false},
        {"plus with Alt as well", GDK_KEY_plus, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK,
         ctrl_plus, false},
        {"keypad plus", GDK_KEY_KP_Add, GDK_CONTROL_MASK | GDK_MOD2_MASK, ctrl_keypad_add, true},
        {"zero", GDK_KEY_0, GDK_CONTROL_MASK, ctrl_0, true},
        {"Shift and zero is another key", GDK_KEY_parenright, GDK_CONTROL_MASK | GDK_SHIFT_MASK,
         ctrl_0, false},
        {"letter", GDK_KEY_f, GDK_CONTROL_MASK, ctrl_f, true},
        {"letter with Caps Lock", GDK_KEY_F, GDK_CONTROL_MASK | GDK_LOCK_MASK, ctrl_f, true},
        {"letter with Shift", GDK_KEY_F, GDK_CONTROL_MASK | GDK_SHIFT_MASK, ctrl_f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(event_matches(event_for(c.keyval, c.state), c.keys), c.matches);
    }
    gtk_widget_destroy(window);
}

// A worker thread posts numbered tasks before and after it hides, shows and navigates the window.
// The test then checks that the tasks ran in the order posted and on the main thread.
TEST(GtkBackendGui, WorkerRequestsRunOnTheMainThreadInOrder) {
    constexpr int posts = 100;
    // These lists have no lock, because they are changed in callbacks on the main thread. The
    // counter is atomic since its purpose is to catch callbacks that run elsewhere.
    std::vector<int> order;
    std::atomic<int> off_main{0};
    std::vector<std::string> answers;
    std::vector<std::string> navigations;
    // The navigation's decision comes after the request has run; the run ends once both the
    // worker's last post and the decision have arrived.
    const auto end_when_done = [&](const AppHandle& app) {
        // Called from both places that can come last, so the run ends whichever of the two arrives
        // first.
        if (!answers.empty() && !navigations.empty()) {
            app->exit(0);
        }
    };
    Builder builder;
    builder.setup([&](const AppHandle& app) -> Result<void> {
        WindowConfig config = local_window("main");
        config.on_navigation = [&, app](const NavigationAction& action) {
            if (is_probe(action)) {
                navigations.push_back(action.url.href());
                off_main += is_main_thread() ? 0 : 1;
                end_when_done(app);
                return false;
            }
            return true;
        };
        // Does not use create(), because the worker needs the window's handle.
        auto created = app->create_window(std::move(config));
        if (!created) {
            return Unexpected{created.error()};
        }
        app->spawn([&, app, window = *created] {
            const auto record = [&](int n) {
                app->post_to_main([&, n] {
                    off_main += is_main_thread() ? 0 : 1;
                    order.push_back(n);
                });
            };
            // Belongs to the worker alone; a copy of it goes to the main thread with the last
            // task.
            std::vector<std::string> seen;
            const auto answer = [&](const char* what, Result<bool> r) {
                seen.push_back(std::string(what) + "=" + (r ? (*r ? "yes" : "no") : "error"));
            };
            for (int i = 0; i < posts / 2; ++i) {
                record(i);
            }
            (void)window->hide();
            // The query needs an answer from the main thread, and the hide was requested before
            // it, so "no" shows that the requests are carried out in order.
            answer("hidden visible", window->is_visible());
            (void)window->show();
            answer("shown visible", window->is_visible());
            (void)window->navigate(url::parse("https://probe.invalid/from-worker").value());
            // Sends 50 to 99 after the window calls, as 0 to 49 went before them, so the order is
            // tested across both kinds of request.
            for (int i = posts / 2; i < posts; ++i) {
                record(i);
            }
            app->post_to_main([&, app, seen] {
                answers = seen;
                end_when_done(app);
            });
        });
        return {};
    });
    AppHandle app;
    const auto outcome = run_app(std::move(builder), &app);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(off_main.load(), 0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(posts));
    for (int i = 0; i < posts; ++i) {
        ASSERT_EQ(order[i], i);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"hidden visible=no", "shown visible=yes"}));
    EXPECT_EQ(navigations, std::vector<std::string>{"https://probe.invalid/from-worker"});

    // After shutdown nothing waits for a loop that is gone.
    ASSERT_TRUE(app);
    // The handle is still valid after shutdown, but the application no longer has any windows.
    EXPECT_EQ(app->get_window("main"), nullptr);
    // A call from another thread would normally wait for the main loop. The loop has ended, so a
    // call that still waited for it would block here for good.
    auto late = std::async(std::launch::async, [app] {
        app->post_to_main([] { ADD_FAILURE() << "ran after shutdown"; });
        return app->windows().size();
    });
    EXPECT_EQ(late.get(), 0u);
}

// Covers two endings that do not come from exit(): a SIGTERM, which ends the run in order with
// status 0, and a set-up that returns an error.
TEST(GtkBackendGui, RunsEndBySignalAndBySetUpFailure) {
    {
        Builder builder;
        builder.setup([](const AppHandle& app) -> Result<void> {
            // Raised from a posted task, so the loop is already running when the signal comes.
            app->post_to_main([] { std::raise(SIGTERM); });
            return {};
        });
        const auto outcome = run_app(std::move(builder));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.events, (std::vector<RunEvent>{RunEvent::Ready, RunEvent::ExitRequested,
                                                         RunEvent::Exit}));
    }
    {
        Builder builder;
        builder.setup(
            [](const AppHandle&) -> Result<void> { return Unexpected{Error{"no main window"}}; });
        testing::internal::CaptureStderr();
        const auto outcome = run_app(std::move(builder));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(err.find("[vellomar] set-up failed: no main window\n"), std::string::npos) << err;
        // The set-up failed, so the run was never ready and nobody asked it to exit; the final
        // event is still sent.
        EXPECT_EQ(outcome.events, std::vector<RunEvent>{RunEvent::Exit});
    }
}

// Runs at document start on the local page: once the page has loaded it tries an inline
// script and an inline style, then reports what took effect and the violations the engine
// reported by navigating to the probe host.
constexpr const char* policy_probe_script = R"js(
const violations = [];
document.addEventListener("securitypolicyviolation", (event) => {
  violations.push(event.effectiveDirective);
});
window.addEventListener("load", () => {
  const script = document.createElement("script");
  script.textContent = "window.__ran = true;";
  document.body.append(script);
  document.body.setAttribute("style", "display: block");
  setTimeout(() => {
    location.href = "https://probe.invalid/policy?display=" +
        getComputedStyle(document.body).display + "&ran=" + (window.__ran === true) +
        "&violations=" + violations.sort().join(",");
  }, 100);
});
)js";

// The page tries an inline script and an inline style under a policy that allows neither. One
// probe navigation then brings back what took effect and what the engine complained about.
TEST(GtkBackendGui, TheLocalSchemeServesItsPolicyAndTheEngineEnforcesIt) {
    config::AppConfig config = test_config();
    // 'self' covers the page's own files and not inline code. Nothing here permits inline scripts
    // or styles, which the probe relies on.
    config.security.content_security_policy =
        "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
        "font-src 'self'; connect-src http://127.0.0.1:1";
    std::vector<std::string> reports;
    Builder builder;
    builder.setup([&](const AppHandle& app) -> Result<void> {
        WindowConfig window = local_window("main");
        // The waiting view makes no request of its own.
        window.url = url::parse(std::string(local_root) + "index.html?view=waiting").value();
        window.init_scripts = {policy_probe_script};
        window.on_navigation = probe_handler([&, app](const NavigationAction& action) {
            // The page reports once, so its first report ends the run.
            reports.push_back(std::string(action.url.search()));
            app->exit(0);
            return false;
        });
        return create(app, std::move(window));
    });
    const auto outcome = run_app(std::move(builder), nullptr, config);
    EXPECT_EQ(outcome.status, 0);
    // The page's own stylesheet applies; the inline script and style do not, and each is
    // reported.
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "?display=grid&ran=false&violations=script-src-elem,style-src-attr"}));
}

// The Link header of the local documents has the engine open a connection to the named origin
// while the page loads: the waiting view sends no request of its own, yet one arrives.
TEST(GtkBackendGui, TheLocalDocumentsLinkHeaderOpensAConnectionAheadOfAnyRequest) {
    g_autoptr(GSocketService) listener = g_socket_service_new();
    g_autoptr(GInetAddress) loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free one, so that test runs side by side do not collide.
    g_autoptr(GSocketAddress) address = g_inet_socket_address_new(loopback, 0);
    g_autoptr(GSocketAddress) bound = nullptr;
    g_autoptr(GError) error = nullptr;
    ASSERT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(listener), address,
                                              G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                              &bound, &error))
        << error->message;
    // The address asked for still says 0; the port actually chosen is in the bound address.
    const auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));

    // Gives the signal handler, which has a single data pointer, both the counter and the
    // application it has to end.
    struct Seen {
        AppHandle app;
        int connections = 0;
    } seen;

    g_signal_connect(listener, "incoming",
                     G_CALLBACK(+[](GSocketService* /*service*/, GSocketConnection* /*connection*/,
                                    GObject* /*source*/, gpointer data) noexcept -> gboolean {
                         auto& counted = *static_cast<Seen*>(data);
                         // The first connection ends the run. Later ones are counted but do not
                         // ask to exit again.
                         if (++counted.connections == 1) {
                             counted.app->exit(0);
                         }
                         // TRUE marks the connection as handled, so no further handler sees it.
                         return TRUE;
                     }),
                     &seen);
    g_socket_service_start(listener);

    config::AppConfig config = test_config();
    // The port is known only at run time, so the header is put together here, after the listener
    // is bound.
    config.security.local_document_link =
        "<http://127.0.0.1:" + std::to_string(port) + ">; rel=preconnect";
    Builder builder;
    builder.setup([&](const AppHandle& app) -> Result<void> {
        // Set before the window exists, since the connection handler uses it and loading the
        // window is what brings the connection.
        seen.app = app;
        WindowConfig window = local_window("main");
        window.url = url::parse(std::string(local_root) + "index.html?view=waiting").value();
        // The page's probes are not used in this test and are just refused.
        window.on_navigation = probe_handler([](const NavigationAction&) { return false; });
        return create(app, std::move(window));
    });
    const auto outcome = run_app(std::move(builder), nullptr, config);
    g_socket_service_stop(listener);
    // With no connection the watchdog would end the run with 99, so a 0 already means that one
    // arrived.
    EXPECT_EQ(outcome.status, 0);
    // The engine may open more than one connection, so the exact number is left open.
    EXPECT_GE(seen.connections, 1);
}

// Opens four windows that differ in whether they are shown before loading and in what is done to
// them right after creation. For each it records whether its view had an address at the first draw
// and which local pages were requested.
TEST(GtkBackendGui, AWindowShownBeforeLoadingIsDrawnFirstAndStillGetsItsPage) {
    struct Case {
        const char* label;
        bool show_before_loading;
        // What the set-up does to the window right after creating it, before it is drawn.
        enum class Then { Nothing, Hide, Navigate } then;
        // Whether the window was drawn while its view had no address yet.
        bool drawn_before_request;
        // Whether it is drawn at all before its page reports.
        bool drawn;
        const char* page;  // the one local page requested, with its query
    };

    using Then = Case::Then;

    const Case cases[] = {
        {"loads-first", false, Then::Nothing, false, true, "/index.html"},
        {"shown-first", true, Then::Nothing, true, true, "/index.html"},
        // Hidden before its first draw, the window requests its page at once.
        {"hidden-at-once", true, Then::Hide, false, false, "/index.html"},
        // A load asked for before the first draw replaces the first page.
        {"navigated-at-once", true, Then::Navigate, false, true, "/index.html?view=direct"},
    };

    struct Seen {
        // Three outcomes: empty if the window was never drawn, otherwise whether the view had an
        // address at the first draw.
        std::optional<bool> drawn_with_address;
        std::vector<std::string> local_pages;
        bool probed = false;
    };

    std::vector<Seen> seen(std::size(cases));
    std::size_t probed = 0;
    Builder builder;
    builder.setup([&](const AppHandle& app) -> Result<void> {
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            WindowConfig config = local_window(c.label);
            config.show_before_loading = c.show_before_loading;
            config.init_scripts = {probe_script};
            config.on_navigation = [&, i, app](const NavigationAction& action) {
                if (action.url.scheme() == local_scheme) {
                    // Collects every local request, so a page loaded twice, or a first page that
                    // should have been replaced, shows up as an extra entry.
                    seen[i].local_pages.push_back(std::string(action.url.pathname()) +
                                                  std::string(action.url.search()));
                    return true;
                }
                // The exchange counts each window once, even if its page reports again. The report
                // of the last window ends the run.
                if (is_probe(action) && !std::exchange(seen[i].probed, true) &&
                    ++probed == std::size(cases)) {
                    app->exit(0);
                }
                return false;
            };
            auto window = app->create_window(std::move(config));
            if (!window) {
                return Unexpected{window.error()};
            }
            WindowHandle handle = *window;
            // Attached during the set-up, before the window can have been drawn and before it is
            // hidden or sent elsewhere below.
            on_first_draw(native(handle), [&out = seen[i], handle] {
                // An error and an empty address both count as "no address yet".
                out.drawn_with_address = !handle->current_url().value_or("").empty();
            });
            if (c.then == Then::Hide) {
                EXPECT_TRUE(handle->hide());
            } else if (c.then == Then::Navigate) {
                EXPECT_TRUE(handle->navigate(
                    url::parse(std::string(local_root) + "index.html?view=direct").value()));
            }
        }
        return {};
    });
    const auto outcome = run_app(std::move(builder));
    EXPECT_EQ(outcome.status, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(seen[i].probed) << "the page never ran";
        EXPECT_EQ(seen[i].local_pages, std::vector<std::string>{c.page});
        EXPECT_EQ(seen[i].drawn_with_address.has_value(), c.drawn);
        // After a navigation at once, the address at the first draw is left unchecked, and a
        // window that was not drawn has no value to read.
        if (c.drawn && c.then == Then::Nothing) {
            // For "shown-first" the address has to be missing at the first draw, for "loads-first"
            // it has to be there.
            EXPECT_EQ(*seen[i].drawn_with_address, !c.drawn_before_request);
        }
    }
}

// Last: a build that fails keeps the application's name on the session bus until the
// process ends (the program then ends too), so no application of the same process can
// register after it.
TEST(GtkBackendGui, AFailingMenuBuilderFailsTheBuild) {
    Builder builder;
    builder.menu([](const AppHandle&) -> Result<Menu> {
        return Unexpected{Error{"a submenu needs a title"}};
    });
    char program[] = "vellomar-shell-test";
    char* argv[] = {program, nullptr};
    // Does not go through run_app, which would record the expected build failure as a test
    // failure.
    auto app = make_gtk_backend(1, argv)->build(std::move(builder), test_config());
    ASSERT_FALSE(app.has_value());
    // The builder's own message comes back unchanged, so the caller can show the real cause.
    EXPECT_EQ(app.error().message, "a submenu needs a title");
}

}  // namespace
}  // namespace vellomar::shell::gtk

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Website data, caches and window state of the runs go to a folder of their own, set
    // before GLib first reads these variables.
    std::string home = (fs::temp_directory_path() / "shell-gtk-test.XXXXXX").string();
    // mkdtemp replaces the X's in the string itself and creates the folder, so `home` holds the
    // real path from here on. Without a folder of its own the program stops before any test runs.
    if (::mkdtemp(home.data()) == nullptr) {
        return 1;
    }
    ::setenv("XDG_DATA_HOME", (fs::path(home) / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (fs::path(home) / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (fs::path(home) / "config").c_str(), 1);
    // Comes after the environment is set, so that no test can run with the user's own folders.
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    // The overload with an error code does not throw, so a file that cannot be removed leaves the
    // result of the tests as it is.
    fs::remove_all(home, ignored);
    return status;
}
