#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/runtime.h"
#include "shell/shell.h"

// A backend for unit tests: a real implementation of the seam that keeps everything in memory,
// records every request in order as readable lines, and lets a test fire the events a platform
// would (navigations, new-window requests, close requests, deep links, second launches,
// shortcut presses, menu activations, reopen).
//
// Requests are recorded as "<label>: <request>" ("main: show", "main: navigate https://…",
// "compose: eval history.back()"), hand-offs to the system as "open <address>", window
// creation as "create <label>". Tasks given to post_to_main() or spawn() wait in one queue,
// in order, until the test drains it with run_tasks() (or run() ends), as the main loop would
// run them after the current callback.

namespace vellomar::shell::fake {

class FakeApplication;

class FakeWindow final : public Window {
public:
    FakeWindow(FakeApplication& app, WindowConfig config);

    const std::string& label() const override { return m_config.label; }

    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> navigate(const url::Url& url) override;
    Result<void> eval(std::string_view script) override;
    Result<void> set_zoom(double level) override;
    Result<void> set_caret_browsing(bool on) override;
    Result<void> find_in_page() override;
    Result<void> print() override;
    Result<bool> is_visible() override;
    Result<bool> is_focused() override;
    Result<std::string> current_url() override;
    Result<void> reload() override;
    Result<bool> has_live_page() override;
    Result<double> zoom() override;
    void on_window_event(WindowEventListener listener) override;
    // Recorded as "<label>: ask <message> [<accept>|<refuse>]"; answered by answer_prompt().
    void ask(const Prompt& prompt, std::function<void(PromptAnswer)> on_answer) override;

    const WindowConfig& config() const { return m_config; }

    // What the window looks like now.
    bool visible() const;
    bool focused() const;
    bool minimized() const;

    struct State {
        bool visible = false;
        bool focused = false;
        bool minimized = false;
    };

    // Puts the window in a state without recording a request.
    void set_state(State state);
    void set_current_url(std::string url);

    // Makes a request or a question fail with the given message (none clears it).
    void fail_navigation(std::optional<std::string> message);
    void fail_questions(std::optional<std::string> message);
    void fail_eval(std::optional<std::string> message);

    // Fires a close request; true when a listener refused it.
    bool request_close();
    // Fires any other window event to the listeners; returns it as they left it. A committed
    // page and a stopped web content also change what has_live_page answers.
    WindowEvent fire_event(WindowEventKind kind, std::string address = {}, std::string text = {});
    // The same for an event with its details set; returns it as the listeners left it.
    WindowEvent fire_event(WindowEvent event);
    // Asks the navigation handler, as the engine would; a refusal is also a NavigationRefused
    // event.
    bool fire_navigation(const NavigationAction& action);
    NewWindowResponse fire_new_window(const NavigationAction& action);
    // Fires a permission request; the answer once the handler gave one (none while it waits,
    // for example for a prompt). Each reply is also recorded as "<label>: allow ..."/"deny".
    std::optional<PermissionAnswer> fire_permission(const PermissionRequest& request);
    // What a page querying the permission reads, as the engine asks: denied without a handler.
    PermissionState query_permission(const PermissionRequest& request);
    // Answers the oldest open prompt; false when none is open.
    bool answer_prompt(PromptAnswer answer);
    std::size_t open_prompts() const;

    // The answers given so far to the requests fired, in the order they were given.
    const std::vector<PermissionAnswer>& permission_answers() const { return m_answers; }

private:
    friend class FakeApplication;

    void record(std::string_view request);

    FakeApplication& m_app;
    WindowConfig m_config;
    std::vector<WindowEventListener> m_listeners;
    mutable std::mutex m_mutex;
    bool m_visible = true;
    bool m_focused = true;
    bool m_minimized = false;
    std::string m_current_url;
    bool m_live_page = true;
    double m_zoom = 1.0;
    std::optional<std::string> m_navigation_error;
    std::optional<std::string> m_question_error;
    std::optional<std::string> m_eval_error;
    std::vector<std::function<void(PromptAnswer)>> m_prompts;
    std::vector<PermissionAnswer> m_answers;
};

class FakeOpener final : public Opener {
public:
    explicit FakeOpener(FakeApplication& app) : m_app(app) {}

    Result<void> open_url(std::string_view url) override;

    void fail_with(std::optional<std::string> message) { m_error = std::move(message); }

private:
    FakeApplication& m_app;
    std::optional<std::string> m_error;
};

// Records "notify <id>: <title> | <body>" (then " [<action label>]" when it has a button) and
// "withdraw <id>"; click() runs a shown
// notification's click action.
class FakeNotifier final : public Notifier {
public:
    explicit FakeNotifier(FakeApplication& app) : m_app(app) {}

    Result<void> show(std::string_view id, DesktopNotification notification) override;
    void withdraw(std::string_view id) override;

    // False when no notification with the id is shown.
    bool click(std::string_view id);
    std::vector<std::string> shown_ids() const;

private:
    FakeApplication& m_app;
    std::vector<std::pair<std::string, DesktopNotification>> m_shown;
};

// Records "status icon: <tooltip>" (with " (attention)" while it asks for attention); the
// desktop has a host when a test says so.
class FakeStatusIcon final : public StatusIcon {
public:
    explicit FakeStatusIcon(FakeApplication& app) : m_app(app) {}

    void set_state(const StatusIconState& state) override;

    bool host_available() override { return m_host; }

    void set_host(bool host) { m_host = host; }

private:
    FakeApplication& m_app;
    bool m_host = false;
};

// Records "launcher: count <n>", with " hidden" when the count is taken off.
class FakeLauncherEntry final : public LauncherEntry {
public:
    explicit FakeLauncherEntry(FakeApplication& app) : m_app(app) {}

    void set_count(std::int64_t count, bool visible) override;

private:
    FakeApplication& m_app;
};

// Has no folder until a test gives it one.
class FakeAutostart final : public Autostart {
public:
    Result<AutostartPlace> place() override;

    void set_place(std::optional<AutostartPlace> place) { m_place = std::move(place); }

private:
    std::optional<AutostartPlace> m_place;
};

// The system's hot keys: records each combination granted, or refuses them all with a
// message.
class FakeHotKeys {
public:
    void fail_with(std::optional<std::string> message) { m_error = std::move(message); }

    const std::vector<Shortcut>& registered() const { return m_registered; }

    const std::vector<ShortcutName>& names() const { return m_names; }

private:
    friend class FakeApplication;

    Result<void> grab(const Shortcut& shortcut, const ShortcutName& name);

    std::vector<Shortcut> m_registered;
    std::vector<ShortcutName> m_names;
    std::optional<std::string> m_error;
};

// The application runs the shell's runtime, as every backend does; the platform's part is
// recorded in the log: "register" (the instance, with the answer "second" when the test made
// one run already), "hand over", "present" (the launcher's token) and "watch" (network and
// sleep); granted hot keys are kept by FakeHotKeys.
class FakeApplication final : public Application, private Platform {
public:
    // `args` are the launch's arguments, the program first.
    explicit FakeApplication(std::vector<std::string> args = {"vellomar-desktop"});

    Result<WindowHandle> create_window(WindowConfig config) override;
    WindowHandle get_window(std::string_view label) override;
    std::vector<WindowHandle> windows() override;
    void post_to_main(std::function<void()> task) override;
    void spawn(std::function<void()> task) override;

    Opener& opener() override { return m_opener; }

    DeepLinks& deep_links() override { return m_runtime.deep_links(); }

    Result<void> register_shortcut(const Shortcut& shortcut, const ShortcutName& name) override;

    // Empty unless a test names one.
    std::filesystem::path config_folder() override { return m_config_folder; }

    void set_config_folder(std::filesystem::path folder) { m_config_folder = std::move(folder); }

    Notifier& notifier() override { return m_notifier; }

    StatusIcon& status_icon() override { return m_status_icon; }

    LauncherEntry& launcher_entry() override { return m_launcher_entry; }

    Autostart& autostart() override { return m_autostart; }

    Connectivity connectivity() override { return m_connectivity; }

    // What the network monitor reports from now on.
    void set_connectivity(Connectivity connectivity) { m_connectivity = connectivity; }

    void exit(int code) override;
    int run(std::function<void(const AppHandle&, RunEvent)> on_run_event) override;
    void shutdown() override;

    // The recorded requests, in order.
    std::vector<std::string> log() const;
    void clear_log();

    // Runs the queued tasks (and the tasks they queue) in order.
    void run_tasks();

    FakeWindow* window(std::string_view label);

    FakeOpener& fake_opener() { return m_opener; }

    LaunchLinks& fake_deep_links() { return m_runtime.deep_links(); }

    FakeHotKeys& fake_shortcut() { return m_shortcut; }

    FakeNotifier& fake_notifier() { return m_notifier; }

    FakeStatusIcon& fake_status_icon() { return m_status_icon; }

    FakeAutostart& fake_autostart() { return m_autostart; }

    // What the status icon facility was given, when it was installed.
    const std::optional<facility::StatusIcon>& status_icon_facility() const {
        return m_status_icon_facility;
    }

    // The check-state hook's answer, as a menu opening would ask it.
    bool menu_item_checked(std::string_view id);
    // A click on the status icon.
    void activate_status_icon();

    // Makes the next create_window fail with the message.
    void fail_window_creation(std::optional<std::string> message);

    // What the system would do: another instance runs already (the build hands over), the
    // launcher gave a token (present() answers true).
    void pretend_running_instance() { m_running_instance = true; }

    void pretend_launch_token() { m_launch_token = true; }

    // Events the platform would deliver.
    void fire_menu(std::string_view id);
    void fire_shortcut(const Shortcut& shortcut, ShortcutState state);
    // A second launch handed over these arguments (the program first); the runtime's work
    // for it waits in the task queue like the launch runner's.
    void fire_second_instance(std::vector<std::string> args, std::string cwd);
    void fire_reopen();
    void fire_run_event(RunEvent event);

    // A download as the engine would start and end it, through the downloads facility; the
    // start returns the path the handler chose (none: cancelled, or no facility).
    std::optional<std::string> fire_download_start(const DownloadRequest& request);
    void fire_download_end(const DownloadRequest& request, const std::string& path,
                           const DownloadResult& result);

    // What the notifications facility was given, when it was installed.
    const std::optional<facility::Notifications>& notifications_facility() const {
        return m_notifications;
    }

    // What the build recorded.
    const std::vector<std::string>& facility_order() const { return m_facility_order; }

    const std::optional<Menu>& menu() const { return m_menu; }

    std::optional<int> exit_code() const { return m_exit_code; }

    void record(std::string line);

private:
    friend class FakeBackend;
    friend std::shared_ptr<FakeApplication> make_fake_app();

    Result<bool> register_instance() override;
    void hand_over() override;
    Result<void> install(const Facility& facility) override;
    Result<void> grab(const Shortcut& shortcut, const ShortcutName& name) override;
    bool present() override;
    void watch() override;
    void spawn_launch(std::function<void()> task) override;

    Connectivity m_connectivity = Connectivity::Unknown;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<std::shared_ptr<FakeWindow>> m_windows;
    std::vector<std::function<void()>> m_tasks;
    Runtime m_runtime;
    FakeOpener m_opener;
    FakeHotKeys m_shortcut;
    std::filesystem::path m_config_folder;
    FakeNotifier m_notifier;
    FakeStatusIcon m_status_icon{*this};
    FakeLauncherEntry m_launcher_entry{*this};
    FakeAutostart m_autostart;
    std::optional<std::string> m_create_error;
    std::optional<int> m_exit_code;
    bool m_running_instance = false;
    std::optional<std::string> m_register_error;
    bool m_launch_token = false;

    std::vector<std::string> m_facility_order;
    std::optional<Menu> m_menu;
    ShortcutHandler m_shortcut_handler;
    std::optional<facility::Notifications> m_notifications;
    std::optional<facility::Downloads> m_downloads;
    std::optional<facility::StatusIcon> m_status_icon_facility;
};

// Builds FakeApplications for a launch with `args`. `prepare` runs on the new application
// before its facilities are installed, so a test can make the menu factory fail or pretend
// another instance runs.
class FakeBackend final : public Backend {
public:
    std::vector<std::string> args{"vellomar-desktop"};
    std::function<void(FakeApplication&)> prepare;
    // Fails the build with this message after the facilities, as a backend fails that cannot
    // register the application.
    std::optional<std::string> build_error;

    Result<AppHandle> build(Builder builder, const config::AppConfig& config) override;
};

// A fresh application with no windows and an empty log, as a build with only the
// global-shortcut facility (and no handler for it) would give.
std::shared_ptr<FakeApplication> make_fake_app();

// A navigation action as a plain address load of the engine would report it.
NavigationAction navigation_to(const url::Url& url);

}  // namespace vellomar::shell::fake
