#include "shell/gtk/application_gtk.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <glib-unix.h>

#include "common/diagnostics.h"
#include "common/startup_trace.h"
#include "shell/gtk/desktop_entry_gtk.h"
#include "shell/gtk/downloads_gtk.h"
#include "shell/gtk/global_shortcut_gtk.h"
#include "shell/gtk/launch_gtk.h"
#include "shell/gtk/local_scheme_gtk.h"
#include "shell/gtk/notifications_gtk.h"
#include "shell/gtk/opener_gtk.h"
#include "shell/gtk/permissions_gtk.h"
#include "shell/gtk/rendering_gtk.h"
#include "shell/gtk/spelling_gtk.h"
#include "shell/gtk/status_icon_gtk.h"
#include "shell/gtk/window_gtk.h"
#include "shell/gtk/window_state_gtk.h"

namespace vellomar::shell::gtk {

namespace {

// Stand-ins for facilities the program did not install.
class UnavailableOpener final : public Opener {
public:
    Result<void> open_url(std::string_view /*url*/) override {
        return Unexpected{Error{"opening in the browser is not enabled"}};
    }
};

class UnavailableNotifier final : public Notifier {
public:
    Result<void> show(std::string_view /*id*/, DesktopNotification /*notification*/) override {
        return Unexpected{Error{"notifications are not enabled"}};
    }

    void withdraw(std::string_view /*id*/) override {}
};

class UnavailableGlobalShortcut final : public GlobalShortcut {
public:
    Result<void> register_shortcut(const Shortcut& /*shortcut*/) override {
        return Unexpected{Error{"global shortcuts are not enabled"}};
    }
};

class UnavailableStatusIcon final : public StatusIcon {
public:
    void set_state(const StatusIconState& /*state*/) override {}

    bool host_available() override { return false; }
};

class UnavailableLauncherEntry final : public LauncherEntry {
public:
    void set_count(std::int64_t /*count*/, bool /*visible*/) override {}
};

class UnavailableAutostart final : public Autostart {
public:
    Result<AutostartPlace> place() override {
        return Unexpected{Error{"starting at login is not enabled"}};
    }
};

constexpr int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};

// Put before a second launch's own arguments; see hand_over().
constexpr std::string_view forwarded_marker = "--";

// How long the session bus may take to answer a new connection before the program goes on
// without it.
constexpr guint session_bus_wait_ms = 3000;

// An address no connection can be made to, so every later attempt fails at once.
constexpr const char* unreachable_bus = "disabled:";

struct BusProbe {
    bool done = false;
    bool timed_out = false;
};

void bus_probe_done(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* probe = static_cast<BusProbe*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GDBusConnection) connection =
        g_dbus_connection_new_for_address_finish(result, &error);
    if (connection != nullptr) {
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
    }
    probe->done = true;
}

gboolean bus_probe_timeout(gpointer data) {
    static_cast<BusProbe*>(data)->timed_out = true;
    return G_SOURCE_REMOVE;
}

}  // namespace

// GApplication's registration connects to the session bus and waits for its answer without a
// limit; a bus daemon that accepts and then stays silent would hold the program before any
// window. The bus is asked once, with a limit, on a private context; when it stays silent the
// program goes on as it does without a bus (and its children do the same).
void keep_off_a_silent_session_bus() {
    static bool asked = false;
    if (asked) {
        return;
    }
    asked = true;
    const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address == nullptr || *address == '\0') {
        return;
    }
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    // Both live on the heap: a probe that is given up on may still finish later.
    auto* probe = new BusProbe;
    GCancellable* cancellable = g_cancellable_new();
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable, bus_probe_done, probe);
    GSource* timer = g_timeout_source_new(session_bus_wait_ms);
    g_source_set_callback(timer, bus_probe_timeout, probe, nullptr);
    g_source_attach(timer, context);
    while (!probe->done && !probe->timed_out) {
        g_main_context_iteration(context, TRUE);
    }
    g_source_destroy(timer);
    g_source_unref(timer);
    const bool silent = !probe->done;
    g_main_context_pop_thread_default(context);
    if (silent) {
        g_cancellable_cancel(cancellable);
        g_setenv("DBUS_SESSION_BUS_ADDRESS", unreachable_bus, TRUE);
        // The probe, its context and cancellable stay behind: the connection attempt may
        // still refer to them.
        return;
    }
    g_object_unref(cancellable);
    g_main_context_unref(context);
    delete probe;
}

namespace {}  // namespace

GtkShellApp::GtkShellApp(std::vector<std::string> args, const config::AppConfig& config)
    : m_args(std::move(args)), m_config(config) {}

GtkShellApp::~GtkShellApp() {
    if (m_phase != Phase::ShutDown && is_main_thread()) {
        shutdown();
    }
}

Result<void> GtkShellApp::build(Builder builder) {
    set_main_thread();
    const std::string& id = m_config.identifier;
    if (!g_application_id_is_valid(id.c_str())) {
        return Unexpected{Error{"the application identifier '" + id + "' is not valid"}};
    }
    // GDK's own order: a native Wayland client on a Wayland session, X11 elsewhere;
    // GDK_BACKEND=x11 keeps XWayland for those who want it.
    g_set_prgname(id.c_str());
    // Until it is set the name reads as the program name; GLib warns when it is set twice.
    if (g_strcmp0(g_get_application_name(), g_get_prgname()) == 0) {
        g_set_application_name(m_config.product_name.c_str());
    }
    const auto& facilities = builder.facilities();
    m_single_instance = std::any_of(facilities.begin(), facilities.end(), [](const Facility& f) {
        return std::holds_alternative<facility::SingleInstance>(f);
    });
    // GTK's own start-up would end the process without a word of ours when there is no
    // display. The launch arguments are ours alone, so GTK parses none of them.
    if (!gtk_init_check(nullptr, nullptr)) {
        // A second launch needs no display: it only hands its arguments over.
        if (m_single_instance) {
            hand_over_if_running();
        }
        return Unexpected{Error{"cannot open a display"}};
    }
    // GDK capitalises the class it derives from the program name. The desktop entry's
    // StartupWMClass names the identifier as it stands, so both halves of WM_CLASS carry it.
    gdk_set_program_class(id.c_str());
    trace_startup("gtk-initialised");
    // Still the only thread: the choice may set a variable in the environment.
    prepare_rendering();

    const auto flags = static_cast<GApplicationFlags>(
        G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT |
        (m_single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
    m_gtk_app = GObjectPtr<GtkApplication>(gtk_application_new(id.c_str(), flags));
    g_signal_connect(m_gtk_app.get(), "startup", G_CALLBACK(startup_cb), this);
    g_signal_connect(m_gtk_app.get(), "command-line", G_CALLBACK(command_line_cb), this);
    g_signal_connect(m_gtk_app.get(), "activate", G_CALLBACK(activate_cb), this);

    for (const auto& f : facilities) {
        if (auto installed = install(f); !installed) {
            return installed;
        }
    }
    if (m_phase < Phase::Registered) {
        if (auto registered = register_application(); !registered) {
            return registered;
        }
    }
    // Read only now: a second launch has handed over and ended above.
    m_settings =
        Settings(GtkWindowStateStore::file_for(id).parent_path() / std::string(settings_file_name));
    m_settings.load();
    m_state = std::move(builder.state());
    if (const auto& menu_builder = builder.menu_builder()) {
        auto menu = menu_builder(shared_from_this());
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

Result<void> GtkShellApp::install(const Facility& f) {
    if (const auto* single = std::get_if<facility::SingleInstance>(&f)) {
        m_second_instance = single->on_second_instance;
        if (auto registered = register_application(); !registered) {
            return registered;
        }
        if (g_application_get_is_remote(G_APPLICATION(m_gtk_app.get()))) {
            hand_over(G_APPLICATION(m_gtk_app.get()));
        }
        return {};
    }
    if (std::holds_alternative<facility::DeepLink>(f)) {
        auto schemes = deep_link_schemes(m_config.facility_config_json);
        if (!schemes) {
            return Unexpected{
                Error{"cannot read the deep-link configuration: " + schemes.error().message}};
        }
        m_deep_links.set_schemes(std::move(*schemes));
        return {};
    }
    if (std::holds_alternative<facility::OpenInBrowser>(f)) {
        m_opener = std::make_unique<GtkOpener>();
        return {};
    }
    if (const auto* state = std::get_if<facility::WindowState>(&f)) {
        m_window_state = std::make_unique<GtkWindowStateStore>(
            GtkWindowStateStore::file_for(m_config.identifier), *state);
        return {};
    }
    if (const auto* notifications = std::get_if<facility::Notifications>(&f)) {
        m_notifier = std::make_unique<GtkNotifier>(m_gtk_app.get());
        m_notification_origins = notifications->granted_origins;
        return {};
    }
    if (const auto* icon = std::get_if<facility::StatusIcon>(&f)) {
        GtkShellApp* app = this;
        GtkStatusIcon::Hooks hooks;
        hooks.command = [app](const std::string& id) { app->activate_menu_command(id); };
        hooks.checked = [app](const std::string& id) { return app->menu_item_checked(id); };
        hooks.quit = [app] { app->exit(0); };
        hooks.activate = [app, on_activate = icon->on_activate] {
            if (on_activate) {
                on_activate(app->shared_from_this());
            }
        };
        m_status_icon = std::make_unique<GtkStatusIcon>(*icon, m_config.identifier,
                                                        m_config.product_name, std::move(hooks));
        return {};
    }
    if (std::holds_alternative<facility::LauncherEntry>(f)) {
        m_launcher_entry = std::make_unique<GtkLauncherEntry>(m_config.identifier + ".desktop");
        return {};
    }
    if (std::holds_alternative<facility::Autostart>(f)) {
        m_autostart = std::make_unique<GtkAutostart>(m_config.identifier + ".desktop");
        return {};
    }
    if (const auto* downloads = std::get_if<facility::Downloads>(&f)) {
        m_downloads = std::make_unique<GtkDownloads>(*downloads, weak_from_this());
        return {};
    }
    if (const auto* shortcut = std::get_if<facility::GlobalShortcut>(&f)) {
        m_global_shortcut = std::make_unique<GtkGlobalShortcut>(shortcut->handler);
        m_global_shortcut->set_app(weak_from_this());
        m_global_shortcut->set_identity(
            m_config.identifier, m_config.package_name + " " + std::string(shortcut_action_option));
        return {};
    }
    return {};
}

void GtkShellApp::hand_over_if_running() {
    keep_off_a_silent_session_bus();
    GObjectPtr<GApplication> probe(
        g_application_new(m_config.identifier.c_str(),
                          static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                         G_APPLICATION_SEND_ENVIRONMENT)));
    if (g_application_register(probe.get(), nullptr, nullptr) &&
        g_application_get_is_remote(probe.get())) {
        hand_over(probe.get());
    }
}

Result<void> GtkShellApp::register_application() {
    keep_off_a_silent_session_bus();
    GApplication* app = G_APPLICATION(m_gtk_app.get());
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        return Unexpected{Error{std::string("cannot register the application: ") +
                                (error != nullptr ? error->message : "unknown error")}};
    }
    advance(Phase::Registered);
    trace_startup("single-instance-registered");
    // Without a session bus GLib makes every launch a primary one and says nothing.
    if (m_single_instance && !g_application_get_is_remote(app) &&
        g_application_get_dbus_connection(app) == nullptr) {
        log_line("single instance unavailable: no D-Bus session bus");
    }
    return {};
}

void GtkShellApp::hand_over(GApplication* app) {
    // GApplication reads the arguments as options before sending them, obeying
    // "--gapplication-service" and dropping a "--". A "--" right after the program stops
    // that and is sent itself; the running instance removes it again, so it receives every
    // argument unchanged.
    std::vector<std::string> argv_text;
    argv_text.push_back(m_args.empty() ? m_config.identifier : m_args.front());
    argv_text.emplace_back(forwarded_marker);
    for (std::size_t i = 1; i < m_args.size(); ++i) {
        argv_text.push_back(m_args[i]);
    }
    std::vector<char*> argv;
    for (auto& text : argv_text) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    const int status = g_application_run(app, static_cast<int>(argv_text.size()), argv.data());
    std::fflush(stdout);
    std::exit(status);
}

void GtkShellApp::startup_cb(GApplication* /*app*/, gpointer self) noexcept {
    auto& app = *static_cast<GtkShellApp*>(self);
    app.advance(Phase::Started);
    // Only the primary instance starts; a second launch hands its token over instead.
    app.m_own_token = take_own_activation_token();
    const auto& icon = app.m_config.window_icon;
    if (icon.width > 0 && icon.height > 0 &&
        icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4) {
        g_autoptr(GBytes) bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
        g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new_from_bytes(
            bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
        gtk_window_set_default_icon(pixbuf);
    }
}

int GtkShellApp::command_line_cb(GApplication* /*app*/, GApplicationCommandLine* command_line,
                                 gpointer self) noexcept {
    auto& app = *static_cast<GtkShellApp*>(self);
    if (!g_application_command_line_get_is_remote(command_line)) {
        app.run_setup();
        return app.m_phase == Phase::SetUpFailed ? 1 : 0;
    }
    // A second launch: copy what it sent and answer at once, so it ends without waiting
    // for what the program does with it.
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(command_line, &argc);
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() >= 2 && args[1] == forwarded_marker) {
        args.erase(args.begin() + 1);
    }
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    std::string dir = cwd != nullptr ? cwd : "";
    if (app.m_phase == Phase::SetUpFailed || app.m_phase == Phase::ShutDown) {
        return 0;
    }
    use_activation_token(launch_activation_token(command_line));
    if (wants_shortcut_action(args)) {
        // Exactly what a stroke of the keys does, and nothing a second launch does besides.
        if (app.m_global_shortcut) {
            app.m_global_shortcut->fire_registered();
        }
        return 0;
    }
    GtkShellApp* target = &app;
    app.m_launches.spawn([target, handle = app.shared_from_this(), handler = app.m_second_instance,
                          args = std::move(args), dir = std::move(dir)]() mutable {
        target->m_deep_links.deliver(urls_from_arguments(args));
        if (handler) {
            handler(handle, std::move(args), std::move(dir));
        }
    });
    return 0;
}

void GtkShellApp::activate_cb(GApplication* /*app*/, gpointer self) noexcept {
    // Sent through D-Bus activation of the running instance, as a desktop launcher does for
    // an application that is already running.
    auto& app = *static_cast<GtkShellApp*>(self);
    if (app.m_phase == Phase::Running) {
        app.fire(RunEvent::Reopen);
    }
}

gboolean GtkShellApp::quit_signal_cb(gpointer self) noexcept {
    static_cast<GtkShellApp*>(self)->exit(0);
    return G_SOURCE_CONTINUE;
}

void GtkShellApp::run_setup() {
    // Once; not at all when exit() came first.
    if (m_phase >= Phase::Running) {
        return;
    }
    advance(Phase::Running);
    if (m_status_icon) {
        m_status_icon->start();
    }
    if (m_setup) {
        const auto setup = m_setup;
        if (auto result = setup(shared_from_this()); !result) {
            log_line("set-up failed: " + result.error().message);
            advance(Phase::SetUpFailed);
            m_exit_code = 1;
            g_application_quit(G_APPLICATION(m_gtk_app.get()));
            return;
        }
    }
    fire(RunEvent::Ready);
    // The launcher's token is for the window this launch brings up: the compose window for the
    // shortcut action, else the first window, which showing alone does not activate.
    const bool activating = use_activation_token(std::exchange(m_own_token, {}));
    const bool shortcut_action = m_global_shortcut && wants_shortcut_action(m_args);
    if (shortcut_action) {
        m_global_shortcut->fire_registered();
    } else if (auto shown = windows(); activating && !shown.empty()) {
        // A window that starts hidden or minimised stays so.
        if (const auto visible = shown.front()->is_visible(); visible && *visible) {
            (void)shown.front()->set_focus();
        }
    }
    watch_network_and_sleep();
    // A first launch opened with a link delivers it like a second launch would.
    auto urls = urls_from_arguments(m_args);
    if (!urls.empty()) {
        GtkShellApp* target = this;
        m_launches.spawn([target, handle = shared_from_this(), urls = std::move(urls)] {
            target->m_deep_links.deliver(urls);
        });
    }
}

void GtkShellApp::watch_network_and_sleep() {
    m_network_monitor = g_network_monitor_get_default();
    if (m_network_monitor != nullptr) {
        g_object_ref(m_network_monitor);
        m_network_available = g_network_monitor_get_network_available(m_network_monitor) != FALSE;
        m_network_full =
            g_network_monitor_get_connectivity(m_network_monitor) == G_NETWORK_CONNECTIVITY_FULL;
        // Monitors tell of a change in different ways: the netlink one emits
        // "network-changed" when routes come and go; the NetworkManager and portal ones
        // only notify their properties when connectivity changes with the routes as they were.
        m_network_handlers = {
            g_signal_connect(m_network_monitor, "network-changed", G_CALLBACK(network_changed_cb),
                             this),
            g_signal_connect(m_network_monitor, "notify::network-available",
                             G_CALLBACK(network_property_cb), this),
            g_signal_connect(m_network_monitor, "notify::connectivity",
                             G_CALLBACK(network_property_cb), this),
        };
    }
    // logind says on the system bus when the machine wakes; the bus is asked for without
    // waiting, so a machine without one, or with one that does not answer, holds nothing up.
    m_system_bus_cancel = GObjectPtr<GCancellable>(g_cancellable_new());
    g_bus_get(G_BUS_TYPE_SYSTEM, m_system_bus_cancel.get(), system_bus_cb, this);
}

void GtkShellApp::stop_watching_network_and_sleep() {
    if (m_network_monitor != nullptr) {
        for (const gulong handler : m_network_handlers) {
            g_signal_handler_disconnect(m_network_monitor, handler);
        }
        m_network_handlers = {};
        g_object_unref(m_network_monitor);
        m_network_monitor = nullptr;
    }
    if (m_system_bus_cancel) {
        g_cancellable_cancel(m_system_bus_cancel.get());
        m_system_bus_cancel.reset();
    }
    if (m_system_bus && m_sleep_subscription != 0) {
        g_dbus_connection_signal_unsubscribe(m_system_bus.get(), m_sleep_subscription);
        m_sleep_subscription = 0;
    }
    m_system_bus.reset();
}

void GtkShellApp::network_changed_cb(GNetworkMonitor* /*monitor*/, gboolean /*available*/,
                                     gpointer self) noexcept {
    static_cast<GtkShellApp*>(self)->network_state_changed();
}

void GtkShellApp::network_property_cb(GNetworkMonitor* /*monitor*/, GParamSpec* /*property*/,
                                      gpointer self) noexcept {
    static_cast<GtkShellApp*>(self)->network_state_changed();
}

// Back online: the network became available, or connectivity became full again.
void GtkShellApp::network_state_changed() {
    const bool available = g_network_monitor_get_network_available(m_network_monitor) != FALSE;
    const bool full =
        g_network_monitor_get_connectivity(m_network_monitor) == G_NETWORK_CONNECTIVITY_FULL;
    const bool back = available && (!m_network_available || (full && !m_network_full));
    m_network_available = available;
    m_network_full = full;
    if (back && m_phase < Phase::Exiting) {
        fire(RunEvent::Online);
    }
}

void GtkShellApp::system_bus_cb(GObject* /*source*/, GAsyncResult* result, gpointer self) noexcept {
    g_autoptr(GError) error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        // Cancelled at shutdown (the application may be gone), or no system bus: no sleep
        // signal then.
        return;
    }
    auto& app = *static_cast<GtkShellApp*>(self);
    app.m_system_bus = GObjectPtr<GDBusConnection>(bus);
    app.m_sleep_subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, prepare_for_sleep_cb, self,
        nullptr);
}

void GtkShellApp::prepare_for_sleep_cb(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                       const gchar* /*path*/, const gchar* /*interface*/,
                                       const gchar* /*signal*/, GVariant* parameters,
                                       gpointer self) noexcept {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) {
        return;
    }
    gboolean going_to_sleep = TRUE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    auto& app = *static_cast<GtkShellApp*>(self);
    if (!going_to_sleep && app.m_phase < Phase::Exiting) {
        app.fire(RunEvent::Resumed);
    }
}

void GtkShellApp::advance(Phase phase) {
    // GApplication emits "startup" inside the registration, so Started comes before
    // Registered is recorded.
    if (m_phase < phase) {
        m_phase = phase;
    }
}

void GtkShellApp::fire(RunEvent event) {
    if (m_on_run_event) {
        const auto callback = m_on_run_event;
        callback(shared_from_this(), event);
    }
}

Result<WindowHandle> GtkShellApp::create_window(WindowConfig config) {
    if (!is_main_thread()) {
        return Unexpected{Error{"windows are created on the main thread"}};
    }
    if (m_phase == Phase::ShutDown) {
        return Unexpected{Error{"the application has ended"}};
    }
    if (m_phase < Phase::Started) {
        return Unexpected{Error{"the application is not running yet"}};
    }
    if (config.label.empty()) {
        return Unexpected{Error{"a window needs a label"}};
    }
    if (get_window(config.label)) {
        return Unexpected{Error{"a window with the label '" + config.label + "' already exists"}};
    }
    auto window = GtkShellWindow::create(*this, std::move(config));
    if (!window) {
        return Unexpected{window.error()};
    }
    {
        std::scoped_lock lock(m_windows_mutex);
        m_windows.push_back(*window);
    }
    return WindowHandle(*window);
}

WindowHandle GtkShellApp::get_window(std::string_view label) {
    std::scoped_lock lock(m_windows_mutex);
    for (const auto& window : m_windows) {
        if (window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

std::vector<WindowHandle> GtkShellApp::windows() {
    std::scoped_lock lock(m_windows_mutex);
    return {m_windows.begin(), m_windows.end()};
}

void GtkShellApp::forget_window(const GtkShellWindow& window) {
    std::shared_ptr<GtkShellWindow> forgotten;
    std::scoped_lock lock(m_windows_mutex);
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [&](const auto& w) { return w.get() == &window; });
    if (it != m_windows.end()) {
        forgotten = std::move(*it);
        m_windows.erase(it);
    }
}

void GtkShellApp::post_to_main(std::function<void()> task) {
    // After shutdown there is no main loop left to run it.
    (void)m_queue->post(std::move(task));
}

void GtkShellApp::spawn(std::function<void()> task) {
    m_runner.spawn(std::move(task));
}

Opener& GtkShellApp::opener() {
    if (m_opener) {
        return *m_opener;
    }
    static UnavailableOpener unavailable;
    return unavailable;
}

Notifier& GtkShellApp::notifier() {
    if (m_notifier) {
        return *m_notifier;
    }
    static UnavailableNotifier unavailable;
    return unavailable;
}

StatusIcon& GtkShellApp::status_icon() {
    if (m_status_icon) {
        return *m_status_icon;
    }
    static UnavailableStatusIcon unavailable;
    return unavailable;
}

LauncherEntry& GtkShellApp::launcher_entry() {
    if (m_launcher_entry) {
        return *m_launcher_entry;
    }
    static UnavailableLauncherEntry unavailable;
    return unavailable;
}

Autostart& GtkShellApp::autostart() {
    if (m_autostart) {
        return *m_autostart;
    }
    static UnavailableAutostart unavailable;
    return unavailable;
}

GlobalShortcut& GtkShellApp::global_shortcut() {
    if (m_global_shortcut) {
        return *m_global_shortcut;
    }
    static UnavailableGlobalShortcut unavailable;
    return unavailable;
}

bool GtkShellApp::shortcut_taken_elsewhere(const Shortcut& shortcut) const {
    return m_global_shortcut && m_global_shortcut->holds(shortcut);
}

void GtkShellApp::activate_menu_command(const std::string& id) {
    if (m_menu_handler) {
        const auto handler = m_menu_handler;
        handler(shared_from_this(), id);
    }
}

bool GtkShellApp::menu_item_checked(const std::string& id) {
    if (!m_check_state || m_phase >= Phase::ShutDown) {
        return false;
    }
    const auto handler = m_check_state;
    return handler(shared_from_this(), id);
}

void GtkShellApp::show_about(GtkWindow* parent) {
    gtk_show_about_dialog(parent, "program-name", m_config.product_name.c_str(), "version",
                          m_config.version.c_str(), nullptr);
}

WebKitWebContext* GtkShellApp::ensure_web_context() {
    if (m_web_context) {
        return m_web_context.get();
    }
    const char* id = m_config.identifier.c_str();
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), id, nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), id, nullptr);
    GObjectPtr<WebKitWebsiteDataManager> manager(webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr));
    m_web_context = GObjectPtr<WebKitWebContext>(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    // The data directories alone keep cookies for the session only.
    g_autofree char* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    // Pages come from anywhere on the web; their content processes run confined.
    webkit_web_context_set_sandbox_enabled(m_web_context.get(), TRUE);
    register_local_scheme(m_web_context.get());
    trace_startup("web-context-created");
    g_signal_connect(m_web_context.get(), "initialize-notification-permissions",
                     G_CALLBACK(+[](WebKitWebContext* context, gpointer self) noexcept {
                         grant_notifications(
                             context, static_cast<GtkShellApp*>(self)->m_notification_origins);
                     }),
                     this);
    if (m_downloads) {
        m_downloads->attach(m_web_context.get());
    }
    return m_web_context.get();
}

void GtkShellApp::want_spell_checking() {
    if (m_spelling_wanted || !m_web_context) {
        return;
    }
    m_spelling_wanted = true;
    // At low priority the rest of the keys already queued reach the page first.
    g_idle_add_full(
        G_PRIORITY_LOW,
        +[](gpointer context) noexcept -> gboolean {
            enable_spell_checking(static_cast<WebKitWebContext*>(context));
            trace_startup("spelling-ready");
            return G_SOURCE_REMOVE;
        },
        g_object_ref(m_web_context.get()), g_object_unref);
}

void GtkShellApp::exit(int code) {
    if (!is_main_thread()) {
        auto handle = shared_from_this();
        (void)m_queue->post([handle, code] { handle->exit(code); });
        return;
    }
    if (m_phase >= Phase::Exiting || !m_gtk_app) {
        return;
    }
    advance(Phase::Exiting);
    m_exit_code = code;
    fire(RunEvent::ExitRequested);
    g_application_quit(G_APPLICATION(m_gtk_app.get()));
}

int GtkShellApp::run(std::function<void(const AppHandle&, RunEvent)> on_run_event) {
    assert_main_thread();
    m_on_run_event = std::move(on_run_event);
    for (const int signal : quit_signals) {
        m_signal_sources.push_back(g_unix_signal_add(signal, quit_signal_cb, this));
    }
    // The program's own arguments stay out of GApplication's option parsing: they were
    // taken at construction and are read from there.
    std::string argv0 = m_args.empty() ? m_config.identifier : m_args.front();
    char* argv[] = {argv0.data(), nullptr};
    // Hidden windows keep running; only exit() ends the loop.
    g_application_hold(G_APPLICATION(m_gtk_app.get()));
    g_application_run(G_APPLICATION(m_gtk_app.get()), 1, argv);
    g_application_release(G_APPLICATION(m_gtk_app.get()));
    for (const guint source : m_signal_sources) {
        g_source_remove(source);
    }
    m_signal_sources.clear();
    fire(RunEvent::Exit);
    if (m_phase != Phase::SetUpFailed && m_window_state) {
        m_window_state->save();
    }
    return m_exit_code;
}

void GtkShellApp::shutdown() {
    assert_main_thread();
    if (m_phase == Phase::ShutDown) {
        return;
    }
    advance(Phase::ShutDown);
    stop_watching_network_and_sleep();
    // Closing the queue first makes workers waiting for an answer fail at once, so the
    // runners can be joined.
    m_queue->close();
    m_launches.stop();
    m_runner.stop();
    std::vector<std::shared_ptr<GtkShellWindow>> windows;
    {
        std::scoped_lock lock(m_windows_mutex);
        windows.swap(m_windows);
    }
    for (auto& window : windows) {
        window->release();
    }
    windows.clear();
    m_menu_handler = nullptr;
    m_check_state = nullptr;
    m_setup = nullptr;
    m_status_icon.reset();
    m_second_instance = nullptr;
    m_on_run_event = nullptr;
    m_deep_links.on_open_url(nullptr);
    m_global_shortcut.reset();
    m_window_state.reset();
    m_downloads.reset();
    // GApplication's signals and the web context's reach this object no more.
    if (m_gtk_app) {
        g_signal_handlers_disconnect_by_data(m_gtk_app.get(), this);
    }
    if (m_web_context) {
        g_signal_handlers_disconnect_by_data(m_web_context.get(), this);
    }
    m_notifier.reset();
    m_state = StateMap{};
}

}  // namespace vellomar::shell::gtk
