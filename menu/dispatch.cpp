#include "menu/dispatch.h"

#include "common/main_thread.h"
#include "windows/navigation_policy.h"

namespace vellomar::menu {

namespace {

constexpr std::string_view navigation_prefix = "go:";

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
    if (const auto live = target->has_live_page(); live && !*live) {
        (void)target->reload();
        return;
    }
    (void)target->eval("location.reload()");
}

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

}  // namespace

shell::WindowHandle command_target_window(const shell::AppHandle& app) {
    for (const auto& window : app->windows()) {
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
    if (id.starts_with(navigation_prefix)) {
        factory.navigate_main_window(app, id.substr(navigation_prefix.size()));
    } else if (id == "new-post") {
        factory.navigate_main_window(app, "/app/compose");
    } else if (id == "quick-compose") {
        factory.toggle_compose_window(app);
    } else if (id == "back") {
        page_command(app, "history.back()");
    } else if (id == "forward") {
        page_command(app, "history.forward()");
    } else if (id == "reload") {
        reload_page(app);
    } else if (id == "open-browser") {
        open_current_page(factory.service(), app);
    } else if (id == "help") {
        windows::open_in_browser(app, factory.service().service_url("/docs"));
    } else if (id == "show-main") {
        windows::show_main_window(app);
    }
}

}  // namespace vellomar::menu
