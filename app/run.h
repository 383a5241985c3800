#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "presence/unread.h"
#include "service/service.h"
#include "shell/shell.h"
#include "signin/pending_sign_in.h"
#include "store/settings.h"
#include "windows/window_factory.h"

namespace vellomar::app {

// The program's parts as the wiring hands them over: the one service address, the one
// pending sign-in, the remembered choices, and the window factory that all reach the windows
// through.
struct Wiring {
    service::Service service;
    std::shared_ptr<signin::PendingSignIn> pending;
    std::shared_ptr<store::Settings> settings;
    windows::WindowFactory windows;
    // The first launch's arguments, the program's name first; set-up reports those it ignores.
    std::vector<std::string> launch_args = {};
    // The unread count of the main window's pages.
    std::shared_ptr<presence::UnreadCount> unread = {};
    // The main window starts hidden (--hidden).
    bool start_hidden = false;
};

// What a launch asks of the program besides its links.
struct LaunchOptions {
    bool hidden = false;
};

// Wires the parts against `service`, with nothing pending and the settings in memory.
Wiring wire(service::Service service, LaunchOptions options = {});

// Backs the wiring's settings with the settings file in the application's configuration
// folder and reads it (a damaged file is ignored with one diagnostic line). Nothing without a
// folder. Main thread, once the application is built.
void open_settings(const Wiring& wiring, const shell::AppHandle& app);

// Assembles the shell on `backend` with the parts wired against the service the program was
// built for (or the given one), builds it and runs the event loop; returns the exit status. A
// failed build writes "error while building Vellomar" and its error, and returns 1. Main
// thread.
int run(std::unique_ptr<shell::Backend> backend, std::vector<std::string> launch_args = {},
        LaunchOptions options = {});
int run(std::unique_ptr<shell::Backend> backend, service::Service service,
        std::vector<std::string> launch_args = {}, LaunchOptions options = {});

// Writes "ignored argument: not a vellomar: link" for each of a launch's arguments (the
// program's name first) that is neither an option nor a link of the app's scheme; the
// argument itself stays out of the line, since it may carry a secret. Any thread.
void report_ignored_arguments(const std::vector<std::string>& args);

// The set-up hook: creates the main window (hidden for --hidden, or minimised where the
// desktop has no host for status icons), follows its titles for the unread count, reports the
// launch arguments it ignores, installs the deep-link handler and registers the Quick Compose
// shortcut. Main thread, once, when the event loop is ready.
Result<void> setup_application(const Wiring& wiring, const shell::AppHandle& app);

// A second launch handed over its arguments: reports those it ignores and brings the main
// window to the front.
void on_second_instance(const shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// A click on the status icon: the main window comes to the front, or hides when it is in
// front and focused.
void on_status_icon_activated(const shell::AppHandle& app);

// The reopen event shows the main window; every other event is the shell's.
void on_run_event(const shell::AppHandle& app, shell::RunEvent event);

}  // namespace vellomar::app
