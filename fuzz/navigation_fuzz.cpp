// The navigation policy of a window on the fake shell: no address on one of the provider's
// sign-in hosts, however the parser lets it be spelt, is ever allowed to load in the window,
// and no request opens a window.
//
// Input: one byte describing the navigation (its kind, button, modifiers, gesture, redirect
// and whether it asks for a new window), then the address as the page wrote it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "service/service.h"
#include "shell/fake/fake_shell.h"
#include "url/url.h"
#include "windows/navigation_policy.h"
#include "windows/window_factory.h"

namespace {

using vellomar::fuzz::check;
namespace shell = vellomar::shell;
namespace windows = vellomar::windows;

// The host as a resolver reads it: one trailing dot names the same host.
bool is_provider_sign_in_host(const vellomar::url::Url& url) {
    if (!url.has_host()) {
        return false;
    }
    std::string_view host = url.hostname();
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    for (const std::string_view provider : windows::provider_sign_in_hosts) {
        if (host == provider) {
            return true;
        }
    }
    return false;
}

struct Fixture {
    std::shared_ptr<shell::fake::FakeApplication> app = shell::fake::make_fake_app();
    windows::WindowFactory factory{
        vellomar::service::Service("https://vellomar.app"), [](const shell::AppHandle& handle) {
            static_cast<shell::fake::FakeApplication&>(*handle).record("start sign-in");
        }};
    shell::fake::FakeWindow* window = nullptr;

    Fixture() {
        check(factory.build_window(app, windows::main_label, windows::main_start_path).has_value(),
              "the main window builds");
        window = app->window(windows::main_label);
        app->clear_log();
    }
};

shell::NavigationAction action_for(std::uint8_t flags, vellomar::url::Url url) {
    static constexpr shell::NavigationType types[] = {
        shell::NavigationType::LinkClicked,     shell::NavigationType::FormSubmitted,
        shell::NavigationType::BackForward,     shell::NavigationType::Reload,
        shell::NavigationType::FormResubmitted, shell::NavigationType::Other,
        shell::NavigationType::LinkClicked,     shell::NavigationType::Other,
    };
    static constexpr shell::MouseButton buttons[] = {
        shell::MouseButton::None,
        shell::MouseButton::Primary,
        shell::MouseButton::Middle,
        shell::MouseButton::Secondary,
    };
    shell::NavigationAction action = shell::fake::navigation_to(url);
    action.type = types[flags & 7];
    action.button = buttons[(flags >> 3) & 3];
    action.modifiers.ctrl = (flags & 0x20) != 0;
    action.modifiers.shift = (flags & 0x40) != 0 && (flags & 0x20) == 0;
    action.user_gesture = (flags & 0x80) != 0;
    action.redirect = (flags & 0x60) == 0x60;
    action.new_window = (flags & 0x18) == 0x18;
    action.target_frame = action.new_window ? "_blank" : "";
    return action;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    if (size == 0) {
        return 0;
    }
    const std::string_view address(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto url = vellomar::url::parse(address);
    // The engine hands over only addresses it parsed; the shell drops any it cannot.
    if (!url) {
        return 0;
    }
    const shell::NavigationAction action = action_for(data[0], *url);
    const std::size_t windows_before = fixture.app->windows().size();

    const bool allowed = fixture.window->fire_navigation(action);
    check(!(allowed && is_provider_sign_in_host(action.url)),
          "a provider sign-in host never loads in the window", action.url.href());

    const auto response = fixture.window->fire_new_window(action);
    check(response == shell::NewWindowResponse::Deny, "a new-window request is denied",
          action.url.href());
    check(fixture.app->windows().size() == windows_before, "no request opens a window",
          action.url.href());
    for (const std::string& line : fixture.app->log()) {
        check(!line.starts_with("create "), "no request creates a window", line);
    }
    fixture.app->clear_log();
    return 0;
}
