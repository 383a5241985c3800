#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/app_config.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "shell/shell.h"
#include "url/url.h"

// The decisions every backend shares: the order in which facilities are installed, what a
// first and a second launch do and in which order, and the command-line action that stands
// in for the global shortcut. A backend owns one Runtime and gives it the primitives below;
// it translates platform events into the Runtime's calls and nothing more, so every backend
// (the fake one of the unit tests included) takes the same path.

namespace vellomar::shell {

// What a backend does for the runtime. Main thread, unless a call says otherwise.
class Platform {
public:
    virtual ~Platform() = default;

    // Registers this launch as the application's instance with the system; true when an
    // instance runs already, so this launch is a second one.
    virtual Result<bool> register_instance() = 0;

    // Hands this launch's arguments to the running instance; a backend that can ends the
    // process here with the status the running instance answered.
    virtual void hand_over() = 0;

    // Installs the backend's half of a facility: what it needs of the facility's settings
    // (the window-state rules, the notification origins, the download handlers, the
    // shortcut handler). Every facility comes here, in the program's order, after the
    // runtime took its own part.
    virtual Result<void> install(const Facility& facility) = 0;

    // Asks the system for a system-wide hot key under the name the desktop lists it by.
    virtual Result<void> grab(const Shortcut& shortcut, const ShortcutName& name) = 0;

    // Spends the token the launcher gave this launch on the next focus request; true when
    // there was one.
    virtual bool present() = 0;

    // Starts watching the network and the machine's sleep; the backend fires Online and
    // Resumed from then on.
    virtual void watch() = 0;

    // Runs a launch's hand-over off the main thread: one at a time, in the order they came.
    // Any thread.
    virtual void spawn_launch(std::function<void()> task) = 0;
};

// The deep-link facility: a launch's arguments are offered, and the links among them whose
// scheme the facility configuration names reach the handler as one delivery.
class LaunchLinks final : public DeepLinks {
public:
    // Any thread.
    void on_open_url(std::function<void(const std::vector<url::Url>&)> handler) override;

    // Turns delivery on for these schemes (none before). Main thread, while building.
    void set_schemes(std::vector<std::string> schemes);

    // The links among `urls`, in order, as one delivery on the calling thread; nothing when
    // none has a configured scheme. Any thread.
    void offer(const std::vector<url::Url>& urls);

    // Hands `links` to the handler as they are; false when no handler is set. Any thread.
    bool deliver(const std::vector<url::Url>& links);

    bool has_handler() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_schemes;
    std::function<void(const std::vector<url::Url>&)> m_handler;
};

// True when a launch's arguments (the program first) hold `option` after the program.
bool wants_launch_action(const std::vector<std::string>& args, std::string_view option);

class Runtime {
public:
    // `args` are the launch's arguments, the program first.
    Runtime(Platform& platform, std::vector<std::string> args);

    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Installs the facilities in the program's order (a second launch of a single-instance
    // application hands over at its facility and fails the build when the backend returns),
    // registers the instance if no facility did, then builds the menu. Main thread, once.
    Result<void> build(Builder builder, const config::AppConfig& config, const AppHandle& app);

    // The event loop is ready, in the first launch: the set-up hook, Ready, the launch's
    // window (the command-line action, or the first window brought up with the launcher's
    // token), watching the system, then the links the launch was given, delivered as a
    // second launch delivers them. Fails with the set-up hook's error. Main thread, once.
    Result<void> start(const AppHandle& app);

    // A second launch handed over its arguments (the program first) and working folder: the
    // command-line action alone, or the links offered to the deep-link facility and then the
    // second-instance handler, off the main thread. Main thread.
    void second_launch(const AppHandle& app, std::vector<std::string> args, std::string cwd);

    // The run events of the loop; set by run(), fired by fire(). Main thread.
    void on_run_event(std::function<void(const AppHandle&, RunEvent)> handler);
    void fire(const AppHandle& app, RunEvent event);

    // A menu item was chosen. Main thread.
    void menu_command(const AppHandle& app, std::string_view id);

    // The check-state hook's answer for a check item (false without a hook). Main thread.
    bool menu_item_checked(const AppHandle& app, std::string_view id);

    // Asks for a system-wide hot key; the first one asked for is what the command-line
    // action strokes, granted or not. Main thread.
    Result<void> register_shortcut(const Shortcut& shortcut, const ShortcutName& name);

    // One stroke (Pressed, then Released) of the first registered combination, as the
    // command-line action has it. Main thread.
    void stroke_first_shortcut(const AppHandle& app);

    // What the build recorded.
    const Menu& menu() const { return m_menu; }

    LaunchLinks& deep_links() { return m_links; }

    const std::vector<std::string>& args() const { return m_args; }

    // The command that stands in for the global shortcut: the installed program's name and
    // the command-line action, for the diagnostics; empty without the facility.
    const std::string& shortcut_command() const { return m_shortcut_command; }

    bool single_instance() const { return m_single_instance; }

    // Drops every handler the program gave, breaking the handles they hold. Main thread.
    void release();

private:
    bool wants_shortcut_action(const std::vector<std::string>& args) const;

    Platform& m_platform;
    std::vector<std::string> m_args;
    LaunchLinks m_links;
    Menu m_menu;
    MenuHandler m_menu_handler;
    CheckStateHandler m_check_state;
    SetupHook m_setup;
    SecondInstanceHandler m_second_instance;
    ShortcutHandler m_shortcut_handler;
    std::string m_shortcut_option;
    std::string m_shortcut_command;
    std::optional<Shortcut> m_first_shortcut;
    std::function<void(const AppHandle&, RunEvent)> m_run_event;
    bool m_single_instance = false;
    bool m_registered = false;
    bool m_has_shortcuts = false;
};

}  // namespace vellomar::shell
