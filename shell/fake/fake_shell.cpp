/*
 * Stands in for the desktop in tests: windows, notifications, shortcuts and the main loop exist
 * only as fields and as lines in the application's log. Calls made by the program are mostly
 * recorded there and update the fields, while the fire_ methods play the desktop's part and call
 * the program's handlers. Tasks wait in one queue until run_tasks() runs them on the calling
 * thread. The application's mutex guards the log, the windows and the queue, and each window has
 * its own for its state; where both are held, the application's is taken first.
 */
#include "shell/fake/fake_shell.h"

#include <cmath>
#include <utility>

namespace vellomar::shell::fake {

// A shown window starts visible and focused. A hidden or minimised one starts with both flags off.
FakeWindow::FakeWindow(FakeApplication& app, WindowConfig config)
    : m_app(app)
    , m_config(std::move(config))
    , m_visible(m_config.initial_state == InitialState::Shown)
    , m_focused(m_config.initial_state == InitialState::Shown)
    , m_minimized(m_config.initial_state == InitialState::Minimized)
    , m_current_url(m_config.url.href())
    , m_zoom(m_config.zoom) {}

// Takes the application's mutex, so callers record before they lock the window's own.
// create_window() locks in the order application, then window, and recording under a window's lock
// would reverse that and could deadlock.
void FakeWindow::record(std::string_view request) {
    std::string line = m_config.label;
    line.append(": ");
    line.append(request);
    m_app.record(std::move(line));
}

Result<void> FakeWindow::unminimize() {
    record("unminimize");
    std::scoped_lock lock(m_mutex);
    m_minimized = false;
    return {};
}

Result<void> FakeWindow::show() {
    record("show");
    std::scoped_lock lock(m_mutex);
    m_visible = true;
    return {};
}

Result<void> FakeWindow::hide() {
    record("hide");
    std::scoped_lock lock(m_mutex);
    m_visible = false;
    m_focused = false;
    return {};
}

// windows() returns a copy made under the application's lock, so that lock is free again while the
// loop runs. Windows are locked one at a time, this one last, and no two window locks are held
// together.
Result<void> FakeWindow::set_focus() {
    record("focus");
    for (const auto& other : m_app.windows()) {
        if (other.get() != this) {
            auto* fake = static_cast<FakeWindow*>(other.get());
            std::scoped_lock lock(fake->m_mutex);
            fake->m_focused = false;
        }
    }
    std::scoped_lock lock(m_mutex);
    m_focused = true;
    m_visible = true;
    m_minimized = false;
    return {};
}

// The request is logged even when it is set to fail, but the address then stays as it was. Success
// changes only the address: no event is fired and the page does not become live, which takes a
// PageCommitted event.
Result<void> FakeWindow::navigate(const url::Url& url) {
    record("navigate " + url.href());
    std::scoped_lock lock(m_mutex);
    if (m_navigation_error) {
        return Unexpected{Error{*m_navigation_error}};
    }
    m_current_url = url.href();
    return {};
}

Result<void> FakeWindow::eval(std::string_view script) {
    record("eval " + std::string(script));
    std::scoped_lock lock(m_mutex);
    if (m_eval_error) {
        return Unexpected{Error{*m_eval_error}};
    }
    return {};
}

Result<void> FakeWindow::set_zoom(double level) {
    // Rounding matters because a product such as 1.15 * 100 can fall just below 115, and
    // truncation would log 114%.
    record("zoom " + std::to_string(std::lround(level * 100)) + "%");
    std::scoped_lock lock(m_mutex);
    m_zoom = level;
    return {};
}

Result<void> FakeWindow::set_caret_browsing(bool on) {
    record(on ? "caret browsing on" : "caret browsing off");
    return {};
}

Result<void> FakeWindow::find_in_page() {
    record("find in page");
    return {};
}

Result<void> FakeWindow::print() {
    record("print");
    return {};
}

Result<bool> FakeWindow::is_visible() {
    std::scoped_lock lock(m_mutex);
    if (m_question_error) {
        return Unexpected{Error{*m_question_error}};
    }
    // A minimised window does not count as visible here, whereas visible() returns the bare flag.
    return m_visible && !m_minimized;
}

Result<bool> FakeWindow::is_focused() {
    std::scoped_lock lock(m_mutex);
    if (m_question_error) {
        return Unexpected{Error{*m_question_error}};
    }
    return m_focused;
}

// The address is the last one set by navigate(), a committed page or set_current_url(), starting
// with the configured URL.
Result<std::string> FakeWindow::current_url() {
    std::scoped_lock lock(m_mutex);
    if (m_question_error) {
        return Unexpected{Error{*m_question_error}};
    }
    return m_current_url;
}

Result<void> FakeWindow::reload() {
    record("reload");
    return {};
}

// Follows the fired events alone: PageCommitted turns it on and ContentStopped off.
Result<bool> FakeWindow::has_live_page() {
    std::scoped_lock lock(m_mutex);
    if (m_question_error) {
        return Unexpected{Error{*m_question_error}};
    }
    return m_live_page;
}

Result<double> FakeWindow::zoom() {
    std::scoped_lock lock(m_mutex);
    if (m_question_error) {
        return Unexpected{Error{*m_question_error}};
    }
    return m_zoom;
}

WindowEvent FakeWindow::fire_event(WindowEventKind kind, std::string address, std::string text) {
    return fire_event(WindowEvent(kind, std::move(address), std::move(text)));
}

// The window's state changes before the listeners run, so a listener that asks for the address or
// the live page gets the new answer. The event is returned so that the caller can see what the
// listeners did to it.
WindowEvent FakeWindow::fire_event(WindowEvent event) {
    {
        // The lock ends with this block because listeners may call back into the window, whose
        // methods take the same mutex.
        std::scoped_lock lock(m_mutex);
        if (event.kind() == WindowEventKind::PageCommitted) {
            m_live_page = true;
            m_current_url = event.address();
        } else if (event.kind() == WindowEventKind::ContentStopped) {
            m_live_page = false;
        }
    }
    // The copy lets a listener add another during the loop without invalidating the iteration; the
    // added one hears the next event first.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) {
        listener(event);
    }
    return event;
}

void FakeWindow::on_window_event(WindowEventListener listener) {
    m_listeners.push_back(std::move(listener));
}

bool FakeWindow::visible() const {
    std::scoped_lock lock(m_mutex);
    return m_visible;
}

bool FakeWindow::focused() const {
    std::scoped_lock lock(m_mutex);
    return m_focused;
}

bool FakeWindow::minimized() const {
    std::scoped_lock lock(m_mutex);
    return m_minimized;
}

// Sets the flags directly and logs nothing. It can also produce mixtures that show(), hide() and
// set_focus() do not, such as focused but hidden.
void FakeWindow::set_state(State state) {
    std::scoped_lock lock(m_mutex);
    m_visible = state.visible;
    m_focused = state.focused;
    m_minimized = state.minimized;
}

void FakeWindow::set_current_url(std::string url) {
    std::scoped_lock lock(m_mutex);
    m_current_url = std::move(url);
}

// The error applies to every later navigation until an empty optional clears it.
void FakeWindow::fail_navigation(std::optional<std::string> message) {
    std::scoped_lock lock(m_mutex);
    m_navigation_error = std::move(message);
}

// Covers the calls that ask the window for its state and return a Result; the plain accessors such
// as visible() still answer.
void FakeWindow::fail_questions(std::optional<std::string> message) {
    std::scoped_lock lock(m_mutex);
    m_question_error = std::move(message);
}

void FakeWindow::fail_eval(std::optional<std::string> message) {
    std::scoped_lock lock(m_mutex);
    m_eval_error = std::move(message);
}

// Returns true when a listener refused the close, not when the window closed.
bool FakeWindow::request_close() {
    WindowEvent event(WindowEventKind::CloseRequested);
    for (const auto& listener : m_listeners) {
        listener(event);
    }
    if (!event.close_prevented()) {
        // The fake never destroys windows; a close that nobody refused just hides it.
        std::scoped_lock lock(m_mutex);
        m_visible = false;
        m_focused = false;
    }
    return event.close_prevented();
}

// Without a handler navigation is allowed. A refusal is announced to the listeners with the
// address that was refused; an allowed one changes nothing in the window, so a test fires the
// commit itself.
bool FakeWindow::fire_navigation(const NavigationAction& action) {
    const bool allowed = m_config.on_navigation ? m_config.on_navigation(action) : true;
    if (!allowed) {
        fire_event(WindowEventKind::NavigationRefused, action.url.href());
    }
    return allowed;
}

NewWindowResponse FakeWindow::fire_new_window(const NavigationAction& action) {
    return m_config.on_new_window ? m_config.on_new_window(action) : NewWindowResponse::Deny;
}

// The question stays open until answer_prompt() is called. Several may be open at once and are
// answered oldest first.
void FakeWindow::ask(const Prompt& prompt, std::function<void(PromptAnswer)> on_answer) {
    record("ask " + prompt.message + " [" + prompt.accept_label + "|" + prompt.refuse_label + "]");
    m_prompts.push_back(std::move(on_answer));
}

bool FakeWindow::answer_prompt(PromptAnswer answer) {
    if (m_prompts.empty()) {
        return false;
    }
    // The callback is taken out of the list before it is called, because it may ask the next
    // question and so append to the same list. open_prompts() no longer counts it by then.
    auto on_answer = std::move(m_prompts.front());
    m_prompts.erase(m_prompts.begin());
    if (on_answer) {
        on_answer(answer);
    }
    return true;
}

std::size_t FakeWindow::open_prompts() const {
    return m_prompts.size();
}

// Returns the answer only if the handler gave it during the call; an empty result means the reply
// was kept for later. A late answer still reaches m_answers and the log, but not the value already
// returned. With no handler the request is denied.
std::optional<PermissionAnswer> FakeWindow::fire_permission(const PermissionRequest& request) {
    if (!m_config.on_permission) {
        record("deny");
        m_answers.push_back(PermissionAnswer::Deny);
        return PermissionAnswer::Deny;
    }
    // Shared with the reply, which may outlive this call, so a second answer is still noticed
    // then. It is logged and otherwise ignored. The reply also holds a plain pointer to the
    // window, which must still exist when it is called.
    auto answer = std::make_shared<std::optional<PermissionAnswer>>();
    m_config.on_permission(request, [this, answer](PermissionAnswer given) {
        if (*answer) {
            record("answered twice");
            return;
        }
        *answer = given;
        m_answers.push_back(given);
        record(given == PermissionAnswer::Allow ? "allow" : "deny");
    });
    return *answer;
}

PermissionState FakeWindow::query_permission(const PermissionRequest& request) {
    return m_config.on_permission_state ? m_config.on_permission_state(request)
                                        : PermissionState::Denied;
}

// A notification with an id already shown replaces the old one in its place, so ids stay unique
// and keep their order. The log line is written before the notification is moved from, for example
// "notify a: Title | Body [Open]".
Result<void> FakeNotifier::show(std::string_view id, DesktopNotification notification) {
    m_app.record("notify " + std::string(id) + ": " + notification.title + " | " +
                 notification.body +
                 (notification.action_label.empty() ? "" : " [" + notification.action_label + "]"));
    for (auto& [shown_id, shown] : m_shown) {
        if (shown_id == id) {
            shown = std::move(notification);
            return {};
        }
    }
    m_shown.emplace_back(std::string(id), std::move(notification));
    return {};
}

// The request is logged even when no notification has the id.
void FakeNotifier::withdraw(std::string_view id) {
    m_app.record("withdraw " + std::string(id));
    std::erase_if(m_shown, [id](const auto& entry) { return entry.first == id; });
}

bool FakeNotifier::click(std::string_view id) {
    for (auto it = m_shown.begin(); it != m_shown.end(); ++it) {
        if (it->first == id) {
            // A clicked notification leaves the desktop, as the notification service does.
            auto on_click = std::move(it->second.on_click);
            // The handler was moved out because erasing destroys the entry. It runs after the
            // erase and the method returns at once, so it may show or withdraw notifications
            // without disturbing this loop.
            m_shown.erase(it);
            if (on_click) {
                on_click();
            }
            return true;
        }
    }
    return false;
}

std::vector<std::string> FakeNotifier::shown_ids() const {
    std::vector<std::string> ids;
    for (const auto& entry : m_shown) {
        ids.push_back(entry.first);
    }
    return ids;
}

Result<void> FakeOpener::open_url(std::string_view url) {
    m_app.record("open " + std::string(url));
    if (m_error) {
        return Unexpected{Error{*m_error}};
    }
    return {};
}

// The two lists grow together, so a shortcut and its name share an index. A failed grab adds to
// neither.
Result<void> FakeHotKeys::grab(const Shortcut& shortcut, const ShortcutName& name) {
    if (m_error) {
        return Unexpected{Error{*m_error}};
    }
    m_registered.push_back(shortcut);
    m_names.push_back(name);
    return {};
}

FakeApplication::FakeApplication(std::vector<std::string> args)
    : m_runtime(*this, std::move(args)), m_opener(*this), m_notifier(*this) {}

void FakeApplication::record(std::string line) {
    std::scoped_lock lock(m_mutex);
    m_log.push_back(std::move(line));
}

std::vector<std::string> FakeApplication::log() const {
    std::scoped_lock lock(m_mutex);
    return m_log;
}

void FakeApplication::clear_log() {
    std::scoped_lock lock(m_mutex);
    m_log.clear();
}

void FakeApplication::fail_window_creation(std::optional<std::string> message) {
    std::scoped_lock lock(m_mutex);
    m_create_error = std::move(message);
}

Result<WindowHandle> FakeApplication::create_window(WindowConfig config) {
    std::shared_ptr<FakeWindow> window;
    {
        std::scoped_lock lock(m_mutex);
        if (m_create_error) {
            // The error is cleared as it is used, so only the next creation fails, unlike a
            // window's navigation error.
            return Unexpected{Error{*std::exchange(m_create_error, std::nullopt)}};
        }
        for (const auto& existing : m_windows) {
            if (existing->label() == config.label) {
                return Unexpected{
                    Error{"a window with the label '" + config.label + "' already exists"}};
            }
        }
        // Only a window created shown takes the focus, so hidden and minimised ones leave the
        // other windows' flags alone.
        if (config.initial_state == InitialState::Shown) {
            for (const auto& existing : m_windows) {
                std::scoped_lock window_lock(existing->m_mutex);
                existing->m_focused = false;
            }
        }
        // These lines go straight into m_log because record() would lock the mutex that is already
        // held here. They also have to come before the move below, which takes the label out of
        // config.
        switch (config.initial_state) {
            case InitialState::Shown:
                m_log.push_back("create " + config.label);
                break;
            case InitialState::Hidden:
                m_log.push_back("create " + config.label + " hidden");
                break;
            case InitialState::Minimized:
                m_log.push_back("create " + config.label + " minimised");
                break;
        }
        window = std::make_shared<FakeWindow>(*this, std::move(config));
        m_windows.push_back(window);
    }
    return WindowHandle{window};
}

// An unknown label gives a null handle.
WindowHandle FakeApplication::get_window(std::string_view label) {
    std::scoped_lock lock(m_mutex);
    for (const auto& window : m_windows) {
        if (window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

std::vector<WindowHandle> FakeApplication::windows() {
    std::scoped_lock lock(m_mutex);
    return {m_windows.begin(), m_windows.end()};
}

// The cast is valid because m_windows holds only FakeWindow objects, and a null handle stays null.
// The pointer does not own the window; the application's list keeps it alive until shutdown().
FakeWindow* FakeApplication::window(std::string_view label) {
    return static_cast<FakeWindow*>(get_window(label).get());
}

void FakeApplication::post_to_main(std::function<void()> task) {
    // Queued like the main loop would, behind everything queued before it.
    std::scoped_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

// Shares the queue with post_to_main(), so background work starts no thread and runs in the order
// it was queued.
void FakeApplication::spawn(std::function<void()> task) {
    std::scoped_lock lock(m_mutex);
    m_tasks.push_back(std::move(task));
}

// Takes the whole queue under the lock and runs it unlocked, since tasks may queue more. If A and
// B wait and A queues C, the order is A, B, C. It returns only when the queue is empty, so a task
// that always queues itself again would keep it running.
void FakeApplication::run_tasks() {
    while (true) {
        std::vector<std::function<void()>> tasks;
        {
            std::scoped_lock lock(m_mutex);
            tasks.swap(m_tasks);
        }
        if (tasks.empty()) {
            return;
        }
        for (auto& task : tasks) {
            task();
        }
    }
}

// Only notes the code and returns; queued tasks still run.
void FakeApplication::exit(int code) {
    record("exit " + std::to_string(code));
    m_exit_code = code;
}

// The result tells whether the start succeeded: 1 when it failed, otherwise 0 even if exit() was
// given another code, which is kept in m_exit_code. The application must already be owned by a
// shared_ptr, or shared_from_this() throws.
int FakeApplication::run(std::function<void(const AppHandle&, RunEvent)> on_run_event) {
    m_runtime.on_run_event(std::move(on_run_event));
    const AppHandle self = shared_from_this();
    if (auto started = m_runtime.start(self); !started) {
        record("setup failed: " + started.error().message);
        return 1;
    }
    // The loop runs what was queued before it ends.
    run_tasks();
    return 0;
}

// Callbacks can hold handles to the application or its windows, and such cycles would keep both
// alive. Dropping the callbacks breaks them. The window list is emptied first, so lookups find
// nothing from then on, while the log remains readable.
void FakeApplication::shutdown() {
    std::vector<std::shared_ptr<FakeWindow>> windows;
    {
        std::scoped_lock lock(m_mutex);
        windows.swap(m_windows);
        m_tasks.clear();
    }
    for (auto& window : windows) {
        window->m_listeners.clear();
        window->m_config.on_navigation = nullptr;
        window->m_config.on_new_window = nullptr;
        window->m_config.on_permission = nullptr;
        window->m_config.on_permission_state = nullptr;
        window->m_prompts.clear();
    }
    m_downloads.reset();
    m_shortcut_handler = nullptr;
    m_runtime.release();
}

Result<void> FakeApplication::register_shortcut(const Shortcut& shortcut,
                                                const ShortcutName& name) {
    return m_runtime.register_shortcut(shortcut, name);
}

// The result is true when another instance is already running. A configured error is returned
// before anything is logged.
Result<bool> FakeApplication::register_instance() {
    if (m_register_error) {
        return Unexpected{Error{*m_register_error}};
    }
    record(m_running_instance ? "register: second" : "register");
    return m_running_instance;
}

void FakeApplication::hand_over() {
    std::string line = "hand over";
    // Starts at 1 to skip the program's own name: arguments "vellomar --hidden" are logged as
    // "hand over --hidden".
    for (std::size_t i = 1; i < m_runtime.args().size(); ++i) {
        line += " " + m_runtime.args()[i];
    }
    record(std::move(line));
}

Result<void> FakeApplication::grab(const Shortcut& shortcut, const ShortcutName& name) {
    return m_shortcut.grab(shortcut, name);
}

bool FakeApplication::present() {
    record("present");
    // Uses up the launch token: a set token gives true once, and later calls give false until it
    // is set again.
    return std::exchange(m_launch_token, false);
}

void FakeApplication::watch() {
    record("watch");
}

void FakeApplication::spawn_launch(std::function<void()> task) {
    spawn(std::move(task));
}

void FakeStatusIcon::set_state(const StatusIconState& state) {
    m_app.record("status icon: " + state.tooltip + (state.needs_attention ? " (attention)" : ""));
}

void FakeLauncherEntry::set_count(std::int64_t count, bool visible) {
    // A count of 0 that is not visible is logged as "launcher: count 0 hidden".
    m_app.record("launcher: count " + std::to_string(count) + (visible ? "" : " hidden"));
}

Result<AutostartPlace> FakeAutostart::place() {
    if (!m_place) {
        return Unexpected{Error{"no autostart folder"}};
    }
    return *m_place;
}

bool FakeApplication::menu_item_checked(std::string_view id) {
    return m_runtime.menu_item_checked(shared_from_this(), id);
}

void FakeApplication::activate_status_icon() {
    if (m_status_icon_facility && m_status_icon_facility->on_activate) {
        m_status_icon_facility->on_activate(shared_from_this());
    }
}

void FakeApplication::fire_menu(std::string_view id) {
    m_runtime.menu_command(shared_from_this(), id);
}

void FakeApplication::fire_shortcut(const Shortcut& shortcut, ShortcutState state) {
    if (m_shortcut_handler) {
        m_shortcut_handler(shared_from_this(), shortcut, state);
    }
}

void FakeApplication::fire_second_instance(std::vector<std::string> args, std::string cwd) {
    m_runtime.second_launch(shared_from_this(), std::move(args), std::move(cwd));
}

void FakeApplication::fire_reopen() {
    fire_run_event(RunEvent::Reopen);
}

void FakeApplication::fire_run_event(RunEvent event) {
    m_runtime.fire(shared_from_this(), event);
}

// Without an installed downloads handler the result is empty.
std::optional<std::string> FakeApplication::fire_download_start(const DownloadRequest& request) {
    if (!m_downloads || !m_downloads->on_start) {
        return std::nullopt;
    }
    return m_downloads->on_start(shared_from_this(), request);
}

void FakeApplication::fire_download_end(const DownloadRequest& request, const std::string& path,
                                        const DownloadResult& result) {
    if (m_downloads && m_downloads->on_end) {
        m_downloads->on_end(shared_from_this(), request, path, result);
    }
}

namespace {

// std::visit needs an overload for every alternative of the variant, so a facility added there has
// to be named here too.
struct FacilityName {
    std::string operator()(const facility::SingleInstance&) const { return "single-instance"; }

    std::string operator()(const facility::DeepLink&) const { return "deep-link"; }

    std::string operator()(const facility::OpenInBrowser&) const { return "open-in-browser"; }

    std::string operator()(const facility::WindowState&) const { return "window-state"; }

    std::string operator()(const facility::GlobalShortcut&) const { return "global-shortcut"; }

    std::string operator()(const facility::Notifications&) const { return "notifications"; }

    std::string operator()(const facility::Downloads&) const { return "downloads"; }

    std::string operator()(const facility::StatusIcon&) const { return "status-icon"; }

    std::string operator()(const facility::LauncherEntry&) const { return "launcher-entry"; }

    std::string operator()(const facility::Autostart&) const { return "autostart"; }
};

}  // namespace

// Each facility is noted by name in the order of installation. Those whose contents are used later
// are also copied, and installing the same kind again replaces the copy.
Result<void> FakeApplication::install(const Facility& f) {
    m_facility_order.push_back(std::visit(FacilityName{}, f));
    if (const auto* shortcut = std::get_if<facility::GlobalShortcut>(&f)) {
        m_shortcut_handler = shortcut->handler;
    } else if (const auto* notifications = std::get_if<facility::Notifications>(&f)) {
        m_notifications = *notifications;
    } else if (const auto* downloads = std::get_if<facility::Downloads>(&f)) {
        m_downloads = *downloads;
    } else if (const auto* icon = std::get_if<facility::StatusIcon>(&f)) {
        m_status_icon_facility = *icon;
    }
    return {};
}

// Runs the real build steps against a fresh fake application. The registration error and the
// test's own preparation are applied first, so they are in force during the build.
Result<AppHandle> FakeBackend::build(Builder builder, const config::AppConfig& config) {
    auto app = std::make_shared<FakeApplication>(args);
    app->m_register_error = build_error;
    if (prepare) {
        prepare(*app);
    }
    // Has to be read before the builder is moved into the build.
    const bool has_menu = static_cast<bool>(builder.menu_builder());
    if (auto built = app->m_runtime.build(std::move(builder), config, app); !built) {
        // What the build made before it failed goes with it, as the program's exit takes it;
        // the application stays readable for the test.
        app->shutdown();
        return Unexpected{built.error()};
    }
    if (has_menu) {
        app->m_menu = app->m_runtime.menu();
    }
    return AppHandle{app};
}

std::shared_ptr<FakeApplication> make_fake_app() {
    auto app = std::make_shared<FakeApplication>();
    Builder builder;
    builder.facility(facility::GlobalShortcut{});
    // Nothing here can fail: no configuration is read and no instance runs.
    (void)app->m_runtime.build(std::move(builder), config::AppConfig{}, app);
    // Drops what the build itself recorded, so a test starts with an empty log and facility list.
    app->m_facility_order.clear();
    app->clear_log();
    return app;
}

// Only the address is set; the other fields keep their defaults.
NavigationAction navigation_to(const url::Url& url) {
    NavigationAction action;
    action.url = url;
    return action;
}

}  // namespace vellomar::shell::fake
