/*
 * Carries out menu commands: an identifier either holds a service path behind the navigation
 * prefix or is looked up in the command table, and its action then goes to the window factory, the
 * settings, the browser or one window. Actions on a single page choose their window through
 * command_target_window, which can yield none, so the helpers that call a window directly test for
 * that first. Failures of those window calls are dropped, leaving the menu usable.
 */
#include "menu/dispatch.h"

#include "common/main_thread.h"
#include "menu/commands.h"
#include "presence/autostart.h"
#include "windows/navigation_policy.h"
#include "windows/zoom.h"

namespace vellomar::menu {

namespace {

void page_command(const shell::AppHandle& app, std::string_view script) {
    if (auto target = command_target_window(app)) {
        // The result is not awaited; a request that cannot be delivered is dropped.
        (void)target->eval(script);
    }
}

// A live page reloads itself; where no script can run (dead web content, the engine's error
// page) the engine reloads the address.
void reload_page(const shell::AppHandle& app) {
    const auto target = command_target_window(app);
    if (!target) {
        return;
    }
    // The query can fail as well as say no. Just a definite no leads to the engine's reload; an
    // unknown state counts as live and the script is tried.
    if (const auto live = target->has_live_page(); live && !*live) {
        (void)target->reload();
        return;
    }
    (void)target->eval("location.reload()");
}

// Hands the browser the page's own address when it belongs to the service, and the service's
// /app/inbox when it lies elsewhere. Without a window, an address or a successful parse, nothing
// opens.
void open_current_page(const service::Service& service, const shell::AppHandle& app) {
    const auto target = command_target_window(app);
    if (!target) {
        return;
    }
    const auto address = target->current_url();
    if (!address) {
        return;
    }
    const auto parsed = url::parse(*address);
    if (!parsed) {
        return;
    }
    if (service.is_service_origin(*parsed)) {
        windows::open_in_browser(app, *parsed);
    } else {
        windows::open_in_browser(app, service.service_url("/app/inbox"));
    }
}

// One choice for all windows: each page shows the caret or none, and so do later windows.
void toggle_caret_browsing(store::Settings& settings, const shell::AppHandle& app) {
    // The new value comes from the stored choice and not from a window, so windows that differ are
    // brought into line. It is stored before they are told, so a window that fails to follow does
    // not change what is remembered.
    const bool on = !settings.caret_browsing();
    settings.set_caret_browsing(on);
    for (const auto& window : app->windows()) {
        (void)window->set_caret_browsing(on);
    }
}

}  // namespace

shell::WindowHandle command_target_window(const shell::AppHandle& app) {
    for (const auto& window : app->windows()) {
        // A failed query counts as not focused and the search goes on.
        const auto focused = window->is_focused();
        if (focused && *focused) {
            return window;
        }
    }
    return app->get_window(windows::main_label);
}

void handle_menu_command(const windows::WindowFactory& factory, const shell::AppHandle& app,
                         std::string_view id) {
    assert_main_thread();
    // This test has to come before the lookup, because the Go rows are not in the table
    // find_command searches. "go:/app/calendar" loses its three-character prefix and navigates to
    // "/app/calendar", with the leading slash kept. Settings goes this way too.
    if (id.starts_with(navigation_prefix)) {
        factory.navigate_main_window(app, id.substr(navigation_prefix.size()));
        return;
    }
    const Command* command = find_command(id);
    if (command == nullptr) {
        return;
    }
    // There is no default case, so a compiler that warns about unhandled enumerators can point to
    // an Action added without one.
    switch (command->action) {
        // Reached by New Post, whose identifier has no prefix; its row supplies "/app/compose".
        case Action::Navigate:
            factory.navigate_main_window(app, command->path);
            break;
        // The same call as in the system-wide shortcut's handler, so menu and keyboard act alike.
        case Action::QuickCompose:
            factory.toggle_compose_window(app);
            break;
        case Action::Back:
            page_command(app, "history.back()");
            break;
        case Action::Forward:
            page_command(app, "history.forward()");
            break;
        case Action::Reload:
            reload_page(app);
            break;
        case Action::OpenInBrowser:
            open_current_page(factory.service(), app);
            break;
        case Action::Help:
            windows::open_in_browser(app, factory.service().service_url("/docs"));
            break;
        case Action::ShowMainWindow:
            windows::show_main_window(app);
            break;
        case Action::Find:
            if (auto target = command_target_window(app)) {
                (void)target->find_in_page();
            }
            break;
        case Action::Print:
            if (auto target = command_target_window(app)) {
                (void)target->print();
            }
            break;
        case Action::ZoomIn:
            windows::zoom_window(factory.settings(), command_target_window(app),
                                 windows::ZoomChange::In);
            break;
        case Action::ZoomOut:
            windows::zoom_window(factory.settings(), command_target_window(app),
                                 windows::ZoomChange::Out);
            break;
        case Action::ActualSize:
            windows::zoom_window(factory.settings(), command_target_window(app),
                                 windows::ZoomChange::Reset);
            break;
        case Action::CaretBrowsing:
            toggle_caret_browsing(factory.settings(), app);
            break;
        case Action::StartAtLogin:
            presence::toggle_start_at_login(app);
            break;
    }
}

}  // namespace vellomar::menu
