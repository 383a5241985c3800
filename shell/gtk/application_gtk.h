#pragma once

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "shell/gtk/deep_links_gtk.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/task_runner.h"
#include "shell/menu.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

class GtkAutostart;
class GtkDownloads;
class GtkLauncherEntry;
class GtkGlobalShortcut;
class GtkNotifier;
class GtkOpener;
class GtkShellWindow;
class GtkStatusIcon;
class GtkWindowStateStore;

// The application on a GtkApplication: its windows, the web context they share, the menu,
// main-thread dispatch, the task runner and the facilities.
// Checks, once per process, that the session bus named by the environment answers within a
// few seconds; when it does not, points the environment at no bus, so the program goes on as
// it does without one. Main thread, before anything connects to the bus.
void keep_off_a_silent_session_bus();

class GtkShellApp final : public Application {
public:
    // `args` are the launch's arguments, the program first.
    GtkShellApp(std::vector<std::string> args, const config::AppConfig& config);
    ~GtkShellApp() override;

    GtkShellApp(const GtkShellApp&) = delete;
    GtkShellApp& operator=(const GtkShellApp&) = delete;

    // Carries out Backend::build on this application, which must already be held by a
    // shared pointer. A second launch of a single-instance application ends the process in
    // here. Main thread.
    Result<void> build(Builder builder);

    Result<WindowHandle> create_window(WindowConfig config) override;
    WindowHandle get_window(std::string_view label) override;
    std::vector<WindowHandle> windows() override;
    void post_to_main(std::function<void()> task) override;
    void spawn(std::function<void()> task) override;
    Opener& opener() override;

    DeepLinks& deep_links() override { return m_deep_links; }

    GlobalShortcut& global_shortcut() override;

    MenuFactory& menu_factory() override { return m_menu_factory; }

    Settings& settings() override { return m_settings; }

    Notifier& notifier() override;
    StatusIcon& status_icon() override;
    LauncherEntry& launcher_entry() override;
    Autostart& autostart() override;

    void exit(int code) override;
    int run(std::function<void(const AppHandle&, RunEvent)> on_run_event) override;
    void shutdown() override;

    // What the windows use; main thread.
    const config::AppConfig& config() const { return m_config; }

    const Menu& menu() const { return m_menu; }

    const std::shared_ptr<MainQueue>& main_queue() const { return m_queue; }

    GtkApplication* gtk_application() const { return m_gtk_app.get(); }

    WebKitWebContext* ensure_web_context();

    // Loads the spelling dictionaries once, when the main loop is next idle. The windows call
    // it for the first key pressed in a page: the load holds the main thread for a while, so
    // it waits until someone types rather than slowing every start.
    void want_spell_checking();

    // Null without the notifications facility.
    GtkNotifier* gtk_notifier() const { return m_notifier.get(); }

    // The origins whose pages notify without asking.
    const std::vector<url::Url>& notification_origins() const { return m_notification_origins; }

    // Null without the window-state facility.
    GtkWindowStateStore* window_state_store() const { return m_window_state.get(); }

    void activate_menu_command(const std::string& id);
    // Whether a check item of a menu shows its mark (false without a check-state hook).
    bool menu_item_checked(const std::string& id);
    bool shortcut_taken_elsewhere(const Shortcut& shortcut) const;
    void show_about(GtkWindow* parent);
    // Drops a window GTK destroyed.
    void forget_window(const GtkShellWindow& window);

private:
    Result<void> install(const Facility& facility);
    Result<void> register_application();
    // Without a display: a second launch still hands over (and ends); a first one returns.
    void hand_over_if_running();
    [[noreturn]] void hand_over(GApplication* app);
    void run_setup();
    void fire(RunEvent event);
    void watch_network_and_sleep();
    void stop_watching_network_and_sleep();

    static void startup_cb(GApplication*, gpointer self) noexcept;
    static int command_line_cb(GApplication*, GApplicationCommandLine* command_line,
                               gpointer self) noexcept;
    static void activate_cb(GApplication*, gpointer self) noexcept;
    static gboolean quit_signal_cb(gpointer self) noexcept;
    static void network_property_cb(GNetworkMonitor* monitor, GParamSpec* property,
                                    gpointer self) noexcept;
    void network_state_changed();
    static void network_changed_cb(GNetworkMonitor* monitor, gboolean available,
                                   gpointer self) noexcept;
    static void system_bus_cb(GObject*, GAsyncResult* result, gpointer self) noexcept;
    static void prepare_for_sleep_cb(GDBusConnection*, const gchar* sender, const gchar* path,
                                     const gchar* interface, const gchar* signal,
                                     GVariant* parameters, gpointer self) noexcept;

    std::vector<std::string> m_args;
    config::AppConfig m_config;
    std::shared_ptr<MainQueue> m_queue = std::make_shared<MainQueue>();
    TaskRunner m_runner{4};
    // Second launches are handled one after another, in the order they arrive.
    TaskRunner m_launches{1};
    GObjectPtr<GtkApplication> m_gtk_app;
    GObjectPtr<WebKitWebContext> m_web_context;
    bool m_spelling_wanted = false;
    GtkDeepLinks m_deep_links;
    BasicMenuFactory m_menu_factory;
    Settings m_settings;
    std::unique_ptr<GtkOpener> m_opener;
    std::unique_ptr<GtkGlobalShortcut> m_global_shortcut;
    std::unique_ptr<GtkWindowStateStore> m_window_state;
    std::unique_ptr<GtkNotifier> m_notifier;
    std::vector<url::Url> m_notification_origins;
    std::unique_ptr<GtkDownloads> m_downloads;
    std::unique_ptr<GtkStatusIcon> m_status_icon;
    std::unique_ptr<GtkLauncherEntry> m_launcher_entry;
    std::unique_ptr<GtkAutostart> m_autostart;

    Menu m_menu;
    MenuHandler m_menu_handler;
    CheckStateHandler m_check_state;
    SetupHook m_setup;
    SecondInstanceHandler m_second_instance;
    std::function<void(const AppHandle&, RunEvent)> m_on_run_event;

    mutable std::mutex m_windows_mutex;
    std::vector<std::shared_ptr<GtkShellWindow>> m_windows;

    std::vector<guint> m_signal_sources;
    // The system's network monitor and logind's sleep signal.
    GNetworkMonitor* m_network_monitor = nullptr;
    // "network-changed", and the notifications of "network-available" and "connectivity".
    std::array<gulong, 3> m_network_handlers{};
    bool m_network_available = true;
    bool m_network_full = true;
    GObjectPtr<GCancellable> m_system_bus_cancel;
    GObjectPtr<GDBusConnection> m_system_bus;
    guint m_sleep_subscription = 0;
    std::string m_own_token;  // the launcher's activation token, until the first window takes it
    bool m_single_instance = false;

    // Where the application is in its life, in order; it only moves forward (advance()).
    enum class Phase {
        Created,
        // Registered with the session bus (or on its own, without one).
        Registered,
        // GApplication's "startup" ran: windows may be made.
        Started,
        // The set-up hook ran (or runs now).
        Running,
        // exit() was asked for: the main loop is ending.
        Exiting,
        // The set-up hook failed: the loop ends with status 1 and no state is saved.
        SetUpFailed,
        // shutdown() ran.
        ShutDown,
    };
    void advance(Phase phase);
    Phase m_phase = Phase::Created;
    int m_exit_code = 0;
};

}  // namespace vellomar::shell::gtk
