/*
 * Carries a launch from the builder's settings to a running application. build records the
 * handlers and registers the instance, start runs the set-up hook and brings up the first window,
 * and later calls pass platform events to the stored handlers. Links from a first or a second
 * launch take one path, through spawn_launch to LaunchLinks, whose mutex guards its schemes and
 * handler; the Runtime's own fields have no lock and belong to the main thread. build must come
 * before start, which uses the hook and shortcut settings recorded there.
 */
#include "shell/runtime.h"

#include <algorithm>
#include <utility>

#include "common/ascii.h"
#include "common/diagnostics.h"

namespace vellomar::shell {

void LaunchLinks::on_open_url(std::function<void(const std::vector<url::Url>&)> handler) {
    std::scoped_lock lock(m_mutex);
    m_handler = std::move(handler);
}

void LaunchLinks::set_schemes(std::vector<std::string> schemes) {
    std::scoped_lock lock(m_mutex);
    m_schemes = std::move(schemes);
}

namespace {

bool same_scheme(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(static_cast<unsigned char>(x)) ==
                      ascii_lower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void LaunchLinks::offer(const std::vector<url::Url>& urls) {
    std::vector<std::string> schemes;
    {
        // The schemes are copied so that the lock is free again before deliver takes the same
        // mutex, which one thread cannot lock twice.
        std::scoped_lock lock(m_mutex);
        schemes = m_schemes;
    }
    std::vector<url::Url> links;
    for (const auto& url : urls) {
        // The parser lower-cases schemes; the configuration may not have.
        const auto matches = [&](const std::string& scheme) {
            return same_scheme(scheme, url.scheme());
        };
        if (std::any_of(schemes.begin(), schemes.end(), matches)) {
            links.push_back(url);
        }
    }
    if (!links.empty()) {
        deliver(links);
    }
}

bool LaunchLinks::deliver(const std::vector<url::Url>& links) {
    std::function<void(const std::vector<url::Url>&)> handler;
    {
        // Only the copy is made under the lock: the handler runs outside it and may itself call
        // on_open_url or has_handler without blocking.
        std::scoped_lock lock(m_mutex);
        handler = m_handler;
    }
    if (!handler) {
        return false;
    }
    handler(links);
    return true;
}

bool LaunchLinks::has_handler() const {
    std::scoped_lock lock(m_mutex);
    return static_cast<bool>(m_handler);
}

// Matches whole arguments only: for the option "--open", {"app", "--open"} is true, while {"app",
// "--open=x"} and {"--open"} are false. The size check keeps `begin() + 1` valid for an empty
// list.
bool wants_launch_action(const std::vector<std::string>& args, std::string_view option) {
    return !option.empty() && args.size() > 1 &&
           std::find(args.begin() + 1, args.end(), option) != args.end();
}

Runtime::Runtime(Platform& platform, std::vector<std::string> args)
    : m_platform(platform), m_args(std::move(args)) {}

Result<void> Runtime::build(Builder builder, const config::AppConfig& config,
                            const AppHandle& app) {
    const auto& facilities = builder.facilities();
    // Found ahead of the loop, so single_instance() is already right while the platform installs
    // facilities listed before that one.
    m_single_instance = std::any_of(facilities.begin(), facilities.end(), [](const Facility& f) {
        return std::holds_alternative<facility::SingleInstance>(f);
    });
    for (const auto& f : facilities) {
        if (const auto* single = std::get_if<facility::SingleInstance>(&f)) {
            m_second_instance = single->on_second_instance;
        } else if (std::holds_alternative<facility::DeepLink>(f)) {
            m_links.set_schemes(config.deep_link.schemes);
        } else if (const auto* shortcut = std::get_if<facility::GlobalShortcut>(&f)) {
            m_has_shortcuts = true;
            m_shortcut_handler = shortcut->handler;
            m_shortcut_option = shortcut->command_line_action;
            if (!m_shortcut_option.empty()) {
                // A package "notes" with the action "--new" gives "notes --new".
                m_shortcut_command = config.package_name.empty()
                                         ? m_shortcut_option
                                         : config.package_name + " " + m_shortcut_option;
            }
        }
        if (auto installed = m_platform.install(f); !installed) {
            return installed;
        }
        // Registering comes right after this facility's install, so in a second launch the
        // facilities listed after it are not installed and no menu is built. hand_over may return,
        // and the error then stops the build.
        if (std::holds_alternative<facility::SingleInstance>(f)) {
            auto running = m_platform.register_instance();
            if (!running) {
                return Unexpected{running.error()};
            }
            m_registered = true;
            if (*running) {
                m_platform.hand_over();
                return Unexpected{Error{"handed over to the running instance"}};
            }
        }
    }
    if (!m_registered) {
        if (auto running = m_platform.register_instance(); !running) {
            return Unexpected{running.error()};
        }
        m_registered = true;
    }
    if (const auto& menu_builder = builder.menu_builder()) {
        auto menu = menu_builder(app);
        if (!menu) {
            return Unexpected{menu.error()};
        }
        m_menu = std::move(*menu);
    }
    m_menu_handler = builder.menu_handler();
    m_check_state = builder.check_state_handler();
    m_setup = builder.setup_hook();
    return {};
}

bool Runtime::wants_shortcut_action(const std::vector<std::string>& args) const {
    return m_has_shortcuts && wants_launch_action(args, m_shortcut_option);
}

Result<void> Runtime::start(const AppHandle& app) {
    if (m_setup) {
        const auto setup = m_setup;
        if (auto result = setup(app); !result) {
            log_line("set-up failed: " + result.error().message);
            return result;
        }
    }
    // Reached only when set-up succeeded or there is no hook, so whatever the hook registered is
    // in place before Ready fires and links are offered.
    fire(app, RunEvent::Ready);
    // The launcher's token is for the window this launch brings up: the one the command-line
    // action opens, else the first window, which showing alone does not activate.
    const bool activating = m_platform.present();
    if (wants_shortcut_action(m_args)) {
        stroke_first_shortcut(app);
    } else if (auto shown = app->windows(); activating && !shown.empty()) {
        // A window that starts hidden or minimised (--hidden) stays so.
        if (const auto visible = shown.front()->is_visible(); visible && *visible) {
            (void)shown.front()->set_focus();
        }
    }
    m_platform.watch();
    // A first launch opened with a link delivers it as a second launch would.
    auto urls = urls_from_arguments(m_args);
    if (!urls.empty()) {
        // The task uses `this`, so the runtime must outlive the queued launches.
        m_platform.spawn_launch(
            [this, handle = app, urls = std::move(urls)] { m_links.offer(urls); });
    }
    return {};
}

void Runtime::second_launch(const AppHandle& app, std::vector<std::string> args, std::string cwd) {
    if (wants_shortcut_action(args)) {
        // Exactly what a stroke of the keys does, and nothing a second launch does besides.
        stroke_first_shortcut(app);
        return;
    }
    // `handler` is copied here on the main thread, since m_second_instance has no lock and
    // release() may clear it before the task runs.
    m_platform.spawn_launch([this, handle = app, handler = m_second_instance,
                             args = std::move(args), cwd = std::move(cwd)]() mutable {
        // Links go first, while `args` is still whole: the handler call below moves it away.
        m_links.offer(urls_from_arguments(args));
        if (handler) {
            handler(handle, std::move(args), std::move(cwd));
        }
    });
}

void Runtime::on_run_event(std::function<void(const AppHandle&, RunEvent)> handler) {
    m_run_event = std::move(handler);
}

void Runtime::fire(const AppHandle& app, RunEvent event) {
    if (m_run_event) {
        // The copy keeps the callable alive while it runs, even if it leads to release() or
        // on_run_event, which change the field.
        const auto callback = m_run_event;
        callback(app, event);
    }
}

void Runtime::menu_command(const AppHandle& app, std::string_view id) {
    if (m_menu_handler) {
        const auto handler = m_menu_handler;
        handler(app, id);
    }
}

bool Runtime::menu_item_checked(const AppHandle& app, std::string_view id) {
    if (!m_check_state) {
        return false;
    }
    const auto handler = m_check_state;
    return handler(app, id);
}

Result<void> Runtime::register_shortcut(const Shortcut& shortcut, const ShortcutName& name) {
    if (!m_has_shortcuts) {
        return Unexpected{Error{"global shortcuts are not enabled"}};
    }
    // Later calls leave this as it is. Stored ahead of the grab, it lets the command-line action
    // work where the system refuses the key.
    if (!m_first_shortcut) {
        m_first_shortcut = shortcut;
    }
    return m_platform.grab(shortcut, name);
}

void Runtime::stroke_first_shortcut(const AppHandle& app) {
    if (!m_first_shortcut || !m_shortcut_handler) {
        return;
    }
    // Copies: the handler may register more combinations.
    const ShortcutHandler handler = m_shortcut_handler;
    const Shortcut shortcut = *m_first_shortcut;
    handler(app, shortcut, ShortcutState::Pressed);
    handler(app, shortcut, ShortcutState::Released);
}

// The callers above check for an empty handler, so later events do nothing and check items read
// false. A launch task already queued keeps its own copy of the second-instance handler and still
// calls it.
void Runtime::release() {
    m_menu_handler = nullptr;
    m_check_state = nullptr;
    m_setup = nullptr;
    m_second_instance = nullptr;
    m_shortcut_handler = nullptr;
    m_run_event = nullptr;
    m_links.on_open_url(nullptr);
}

}  // namespace vellomar::shell
