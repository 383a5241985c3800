#include "windows/window_factory.h"

#include <string>
#include <utility>

#include "app/service.h"
#include "common/diagnostics.h"
#include "common/main_thread.h"
#include "windows/navigation_policy.h"

namespace vellomar::windows {

namespace {

constexpr shell::Size main_size{1280, 840};
constexpr shell::Size main_min_size{820, 600};
constexpr shell::Size compose_size{480, 680};
constexpr shell::Size compose_min_size{380, 480};

url::Url local_root_url() {
    auto root = url::parse(shell::local_root);
    if (!root) {
        fatal("local origin is valid: " + root.error().message);
    }
    return std::move(*root);
}

}  // namespace

url::Url loader_page() {
    const url::Url root = local_root_url();
    auto index = url::parse("index.html", &root);
    if (!index) {
        fatal("index path is valid: " + index.error().message);
    }
    return std::move(*index);
}

url::Url loader_url(std::string_view view) {
    url::Url page = loader_page();
    const std::string query = "?" + url::form_urlencoded_serialize({{"view", std::string(view)}});
    auto with_view = url::parse(query, &page);
    if (!with_view) {
        return page;
    }
    return std::move(*with_view);
}

Result<shell::WindowHandle> build_window(const shell::AppHandle& app, std::string_view label,
                                         std::string_view start_path) {
    assert_main_thread();
    shell::WindowConfig config;
    config.label = std::string(label);
    config.url = loader_page();
    config.title = "Vellomar";
    config.init_scripts.push_back(app::bootstrap_script(start_path));
    config.on_new_window = [app](const shell::NavigationAction& action,
                                 const shell::WindowFeatures& features) {
        return handle_new_window(app, action, features);
    };
    config.on_navigation = [app](const shell::NavigationAction& action) {
        return handle_navigation(app, action);
    };
    if (label == compose_label) {
        config.title = "New post";
        config.size = compose_size;
        config.min_size = compose_min_size;
        config.always_on_top = true;
    } else {
        config.size = main_size;
        config.min_size = main_min_size;
    }
    config.centered = true;

    auto window = app->create_window(std::move(config));
    if (!window) {
        return Unexpected{window.error()};
    }
    // The listener holds its own handle; windows live until the program ends.
    (*window)->on_window_event(
        [handle = *window](shell::WindowEvent& event) { hide_on_close(handle, event); });
    return window;
}

void hide_on_close(const shell::WindowHandle& window, shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEventKind::CloseRequested) {
        return;
    }
    event.prevent_close();
    (void)window->hide();
}

void bring_to_front(const shell::WindowHandle& window) {
    (void)window->unminimize();
    (void)window->show();
    (void)window->set_focus();
}

void show_main_window(const shell::AppHandle& app) {
    if (auto window = app->get_window(main_label)) {
        bring_to_front(window);
    }
}

void navigate_window(const shell::WindowHandle& window, const url::Url& url) {
    if (auto result = window->navigate(url); !result) {
        log_line("navigation failed: " + result.error().message);
    }
    bring_to_front(window);
}

void navigate_main_window(const shell::AppHandle& app, std::string_view path) {
    if (auto window = app->get_window(main_label)) {
        navigate_window(window, app::service_url(path));
    }
}

void toggle_compose_window(const shell::AppHandle& app) {
    assert_main_thread();
    if (auto window = app->get_window(compose_label)) {
        const auto visible = window->is_visible();
        if (!visible || !*visible) {
            bring_to_front(window);
            return;
        }
        const auto focused = window->is_focused();
        if (!focused || !*focused) {
            bring_to_front(window);
            return;
        }
        (void)window->hide();
        return;
    }
    auto created = build_window(app, compose_label, compose_start_path);
    if (!created) {
        log_line("could not open quick compose: " + created.error().message);
        return;
    }
    bring_to_front(*created);
}

}  // namespace vellomar::windows
