#include "app/run.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>

#include "common/diagnostics.h"
#include "common/startup_trace.h"
#include "config/app_config.h"
#include "downloads/downloads.h"
#include "menu/app_menu.h"
#include "menu/dispatch.h"
#include "menu/quick_compose.h"
#include "permissions/permission_policy.h"
#include "presence/attention_icon.h"
#include "signin/deep_link.h"
#include "signin/handoff.h"
#include "url/url.h"
#include "windows/loader_policy.h"
#include "windows/navigation_policy.h"
#include "windows/page_recovery.h"

namespace vellomar::app {

Wiring wire(service::Service service, LaunchOptions options) {
    auto pending = std::make_shared<signin::PendingSignIn>();
    // In memory until the shell names the configuration folder (open_settings).
    auto settings = std::make_shared<store::Settings>();
    const permissions::PermissionPolicy permissions(service, settings);
    windows::PagePermissions page_permissions{
        [permissions](const shell::AppHandle& app, std::string_view label,
                      const shell::PermissionRequest& request, shell::PermissionReply reply) {
            permissions.handle(app, label, request, std::move(reply));
        },
        [permissions](const shell::PermissionRequest& request) {
            return permissions.state(request);
        }};
    windows::WindowFactory factory(
        service,
        [service, pending](const shell::AppHandle& app) {
            signin::start_browser_sign_in(app, service, *pending);
        },
        std::move(page_permissions), std::chrono::steady_clock::now, settings);
    auto unread =
        std::make_shared<presence::UnreadCount>(service, config::app_config().product_name);
    Wiring wiring{std::move(service), std::move(pending), std::move(settings), std::move(factory)};
    wiring.unread = std::move(unread);
    wiring.start_hidden = options.hidden;
    return wiring;
}

void open_settings(const Wiring& wiring, const shell::AppHandle& app) {
    const auto folder = app->config_folder();
    if (folder.empty()) {
        return;
    }
    *wiring.settings = store::Settings(folder / std::string(store::settings_file_name));
    wiring.settings->load();
}

int run(std::unique_ptr<shell::Backend> backend, std::vector<std::string> launch_args,
        LaunchOptions options) {
    return run(std::move(backend), service::Service::configured(), std::move(launch_args), options);
}

int run(std::unique_ptr<shell::Backend> backend, service::Service service,
        std::vector<std::string> launch_args, LaunchOptions options) {
    Wiring wired = wire(std::move(service), options);
    wired.launch_args = std::move(launch_args);
    const Wiring wiring = std::move(wired);
    const windows::WindowFactory& factory = wiring.windows;

    const config::AppConfig& product = config::app_config();
    // The desktop knows the application by its desktop entry, named after its identifier.
    const std::string desktop_entry = product.identifier + ".desktop";
    shell::Builder builder;
    builder.facility(shell::facility::SingleInstance{on_second_instance})
        .facility(shell::facility::DeepLink{})
        .facility(shell::facility::OpenInBrowser{})
        .facility(shell::facility::WindowState{{.size = true,
                                                .position = true,
                                                .maximized = true,
                                                .visible = false,
                                                .decorations = true,
                                                .fullscreen = true},
                                               {std::string(windows::compose_label)}})
        .facility(shell::facility::GlobalShortcut{
            [factory](const shell::AppHandle& app, const shell::Shortcut& shortcut,
                      shell::ShortcutState state) {
                menu::on_global_shortcut(factory, app, shortcut, state);
            },
            std::string(menu::quick_compose_option)})
        .facility(shell::facility::Notifications{permissions::notification_origins(wiring.service),
                                                 windows::show_main_window})
        .facility(downloads::DownloadSaver().facility())
        .facility(shell::facility::StatusIcon{
            product.product_name, product.identifier, menu::status_icon_menu(),
            on_status_icon_activated,
            presence::attention_icon(product.window_icon.rgba, product.window_icon.width,
                                     product.window_icon.height)})
        .facility(shell::facility::LauncherEntry{desktop_entry})
        .facility(shell::facility::Autostart{desktop_entry});
    builder.menu([](const shell::AppHandle&) -> Result<shell::Menu> { return menu::build_menu(); })
        .on_menu_event([factory](const shell::AppHandle& app, std::string_view id) {
            menu::handle_menu_command(factory, app, id);
        })
        .menu_check_state(menu::menu_item_checked)
        .setup([wiring](const shell::AppHandle& app) { return setup_application(wiring, app); });

    // The local pages are served under a policy that lets them reach this service alone.
    config::AppConfig config = config::app_config();
    config.security.content_security_policy =
        windows::loader_content_security_policy(wiring.service);
    config.security.local_document_link = windows::loader_link_header(wiring.service);
    auto app = backend->build(std::move(builder), config);
    if (!app) {
        // Nothing has been shown yet; the line is all the user gets.
        const std::string line = "error while building Vellomar: " + app.error().message + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return 1;
    }
    // Read only now: a second launch has handed over and ended in the build.
    open_settings(wiring, *app);
    const int status = (*app)->run(on_run_event);
    (*app)->shutdown();
    return status;
}

Result<void> setup_application(const Wiring& wiring, const shell::AppHandle& app) {
    auto initial = shell::InitialState::Shown;
    if (wiring.start_hidden) {
        // Without a status icon the task list is the only way back to a hidden window.
        initial = app->status_icon().host_available() ? shell::InitialState::Hidden
                                                      : shell::InitialState::Minimized;
    }
    auto window =
        wiring.windows.build_window(app, windows::main_label, windows::main_start_path, initial);
    if (!window) {
        return Unexpected{window.error()};
    }
    trace_startup("main-window-built");
    presence::follow_titles(*window, wiring.unread, app);
    report_ignored_arguments(wiring.launch_args);
    signin::install_deep_link_handler(app, wiring.service, wiring.pending);
    menu::register_quick_compose_shortcut(app);
    return {};
}

void report_ignored_arguments(const std::vector<std::string>& args) {
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!options_end && arg == "--") {
            options_end = true;
            continue;
        }
        // The command line has refused unknown options already; the rest are the program's.
        if (!options_end && arg.size() > 1 && arg.front() == '-') {
            continue;
        }
        const auto link = url::parse(arg);
        if (!link || link->scheme() != windows::app_link_scheme) {
            log_line("ignored argument: not a " + std::string(windows::app_link_scheme) + ": link");
        }
    }
}

void on_second_instance(const shell::AppHandle& app, const std::vector<std::string>& args,
                        const std::string& /*cwd*/) {
    report_ignored_arguments(args);
    windows::show_main_window(app);
}

void on_status_icon_activated(const shell::AppHandle& app) {
    if (auto window = app->get_window(windows::main_label)) {
        windows::toggle_window(window);
    }
}

void on_run_event(const shell::AppHandle& app, shell::RunEvent event) {
    if (event == shell::RunEvent::Reopen) {
        windows::show_main_window(app);
    } else if (event == shell::RunEvent::Online || event == shell::RunEvent::Resumed) {
        windows::retry_offline_pages(app);
    } else if (event == shell::RunEvent::NetworkDown) {
        windows::tell_network_to_cards(app);
    }
}

}  // namespace vellomar::app
