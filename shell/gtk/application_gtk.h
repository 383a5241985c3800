#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/instance_lock_gtk.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/system_events_gtk.h"
#include "shell/gtk/task_runner.h"
#include "shell/menu.h"
#include "shell/runtime.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

class AutostartFolder;
class EngineDownloads;
class HotKeys;
class StatusNotifierIcon;
class UnityLauncherEntry;
class DesktopNotifier;
class DefaultHandlerOpener;
class WebViewWindow;
class WindowTracker;

// The application on a GtkApplication: its windows, the web context they share, main-thread
// dispatch, the task runner and the facilities' GTK halves. The shell's runtime makes the
// decisions; this class gives it the primitives and turns GApplication's signals into its
// calls.
class DesktopApplication final : public Application, private Platform {
public:
    // `args` are the launch's arguments, the program first.
    DesktopApplication(std::vector<std::string> args, const config::AppConfig& config);
    ~DesktopApplication() override;

    DesktopApplication(const DesktopApplication&) = delete;
    DesktopApplication& operator=(const DesktopApplication&) = delete;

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

    DeepLinks& deep_links() override { return m_runtime.deep_links(); }

    Result<void> register_shortcut(const Shortcut& shortcut, const ShortcutName& name) override;

    std::filesystem::path config_folder() override;

    Notifier& notifier() override;
    StatusIcon& status_icon() override;
    LauncherEntry& launcher_entry() override;
    Autostart& autostart() override;

    Connectivity connectivity() override { return m_system_events.connectivity(); }

    void exit(int code) override;
    int run(std::function<void(const AppHandle&, RunEvent)> on_run_event) override;
    void shutdown() override;

    // What the windows use; main thread.
    const config::AppConfig& config() const { return m_config; }

    const Menu& menu() const { return m_runtime.menu(); }

    const std::shared_ptr<MainQueue>& main_queue() const { return m_queue; }

    GtkApplication* gtk_application() const { return m_gtk_app.get(); }

    WebKitWebContext* ensure_web_context();

    // Loads the spelling dictionaries once, when the main loop is next idle. The windows call
    // it for the first key pressed in a page: the load holds the main thread for a while, so
    // it waits until someone types rather than slowing every start.
    void want_spell_checking();

    // Null without the notifications facility.
    DesktopNotifier* gtk_notifier() const { return m_notifier.get(); }

    // The origins whose pages notify without asking.
    const std::vector<url::Url>& notification_origins() const { return m_notification_origins; }

    // Null without the window-state facility.
    WindowTracker* window_state_store() const { return m_window_state.get(); }

    void activate_menu_command(const std::string& id);
    // Whether a check item of a menu shows its mark.
    bool menu_item_checked(const std::string& id);
    bool shortcut_taken_elsewhere(const Shortcut& shortcut) const;
    void show_about(GtkWindow* parent);
    // Drops a window GTK destroyed.
    void forget_window(const WebViewWindow& window);

private:
    // The primitives of the runtime.
    Result<bool> register_instance() override;
    void hand_over() override;
    Result<void> install(const Facility& facility) override;
    Result<void> grab(const Shortcut& shortcut, const ShortcutName& name) override;
    bool present() override;
    void watch() override;
    void spawn_launch(std::function<void()> task) override;

    void run_setup();
    void fire(RunEvent event);

    static void startup_cb(GApplication*, gpointer self) noexcept;
    static int command_line_cb(GApplication*, GApplicationCommandLine* command_line,
                               gpointer self) noexcept;
    static void activate_cb(GApplication*, gpointer self) noexcept;
    static gboolean quit_signal_cb(gpointer self) noexcept;

    config::AppConfig m_config;
    std::shared_ptr<MainQueue> m_queue = std::make_shared<MainQueue>();
    TaskRunner m_runner{4};
    // Second launches are handled one after another, in the order they arrive.
    TaskRunner m_launches{1};
    GObjectPtr<GtkApplication> m_gtk_app;
    GObjectPtr<WebKitWebContext> m_web_context;
    bool m_spelling_wanted = false;
    Runtime m_runtime;
    std::unique_ptr<DefaultHandlerOpener> m_opener;
    std::unique_ptr<HotKeys> m_global_shortcut;
    std::unique_ptr<WindowTracker> m_window_state;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::vector<url::Url> m_notification_origins;
    std::unique_ptr<EngineDownloads> m_downloads;
    std::unique_ptr<StatusNotifierIcon> m_status_icon;
    std::unique_ptr<UnityLauncherEntry> m_launcher_entry;
    std::unique_ptr<AutostartFolder> m_autostart;

    mutable std::mutex m_windows_mutex;
    std::vector<std::shared_ptr<WebViewWindow>> m_windows;

    std::vector<guint> m_signal_sources;
    SystemEvents m_system_events{[this](RunEvent event) {
        if (m_phase < Phase::Exiting) {
            fire(event);
        }
    }};
    std::string m_own_token;  // the launcher's activation token, until the first window takes it
    InstanceLock m_instance_lock;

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
