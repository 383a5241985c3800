#include "shell/gtk/application_gtk.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <utility>

#include <glib-unix.h>

#include "common/diagnostics.h"
#include "common/startup_trace.h"
#include "common/translate.h"
#include "shell/gtk/autostart_gtk.h"
#include "shell/gtk/downloads_gtk.h"
#include "shell/gtk/global_shortcut_gtk.h"
#include "shell/gtk/launch_gtk.h"
#include "shell/gtk/launcher_entry_gtk.h"
#include "shell/gtk/notifications_gtk.h"
#include "shell/gtk/opener_gtk.h"
#include "shell/gtk/print_gtk.h"
#include "shell/gtk/rendering_gtk.h"
#include "shell/gtk/rendering_ladder_gtk.h"
#include "shell/gtk/sandbox_gtk.h"
#include "shell/gtk/startup_trace_gtk.h"
#include "shell/gtk/status_icon_gtk.h"
#include "shell/gtk/web_context_gtk.h"
#include "shell/gtk/window_gtk.h"
#include "shell/gtk/window_state_gtk.h"
#include "shell/start_checks.h"

namespace vellomar::shell::gtk {

namespace {

constexpr int quit_signals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

DesktopApplication::DesktopApplication(std::vector<std::string> args,
                                       const config::AppConfig& config)
    : m_config(config), m_runtime(*this, std::move(args)) {}

DesktopApplication::~DesktopApplication() {
    if (m_phase != Phase::ShutDown && is_main_thread()) {
        shutdown();
    }
}

Result<void> DesktopApplication::build(Builder builder) {
    set_main_thread();
    // The engine sets up its data folders and its sandbox from these; without them it ends
    // the process with no word of ours.
    if (auto problem = home_folder_problem(g_get_home_dir())) {
        return Unexpected{Error{*problem}};
    }
    for (const auto& [what, folder] :
         {std::pair{"data", g_get_user_data_dir()}, std::pair{"cache", g_get_user_cache_dir()},
          std::pair{"configuration", g_get_user_config_dir()}}) {
        if (auto problem = data_folder_problem(what, folder)) {
            return Unexpected{Error{*problem}};
        }
    }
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
    const bool single_instance = std::any_of(
        facilities.begin(), facilities.end(),
        [](const Facility& f) { return std::holds_alternative<facility::SingleInstance>(f); });
    const auto flags = static_cast<GApplicationFlags>(
        G_APPLICATION_HANDLES_COMMAND_LINE | G_APPLICATION_SEND_ENVIRONMENT |
        (single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
    // Still the only thread, and GTK not started: a step of the rendering ladder may set the
    // engine's variables.
    start_rendering_ladder(id, m_runtime.args());
    // GTK's own start-up would end the process without a word of ours when there is no
    // display. The launch arguments are ours alone, so GTK parses none of them.
    if (!gtk_init_check(nullptr, nullptr)) {
        // A second launch needs no display: it only hands its arguments over.
        if (single_instance) {
            keep_off_a_silent_session_bus();
            GObjectPtr<GApplication> probe(g_application_new(id.c_str(), flags));
            if (g_application_register(probe.get(), nullptr, nullptr) &&
                g_application_get_is_remote(probe.get())) {
                gtk::hand_over(probe.get(), m_runtime.args());
            }
        }
        return Unexpected{Error{"cannot open a display"}};
    }
    // GDK capitalises the class it derives from the program name. The desktop entry's
    // StartupWMClass names the identifier as it stands, so both halves of WM_CLASS carry it.
    gdk_set_program_class(id.c_str());
    trace_startup("gtk-initialised");
    // Still the only thread: the choice may set a variable in the environment.
    prepare_rendering();

    m_gtk_app = GObjectPtr<GtkApplication>(gtk_application_new(id.c_str(), flags));
    g_signal_connect(m_gtk_app.get(), "startup", G_CALLBACK(startup_cb), this);
    g_signal_connect(m_gtk_app.get(), "command-line", G_CALLBACK(command_line_cb), this);
    g_signal_connect(m_gtk_app.get(), "activate", G_CALLBACK(activate_cb), this);

    // A second launch hands over and ends in here.
    return m_runtime.build(std::move(builder), m_config, shared_from_this());
}

Result<bool> DesktopApplication::register_instance() {
    keep_off_a_silent_session_bus();
    GApplication* app = G_APPLICATION(m_gtk_app.get());
    g_autoptr(GError) error = nullptr;
    if (!g_application_register(app, nullptr, &error)) {
        return Unexpected{Error{std::string("cannot register the application: ") +
                                (error != nullptr ? error->message : "unknown error")}};
    }
    advance(Phase::Registered);
    trace_startup("single-instance-registered");
    const bool remote = g_application_get_is_remote(app) != FALSE;
    if (m_runtime.single_instance() && !remote) {
        // The running instance holds the lock whether or not the bus works, so a launch that
        // finds the bus silent can still tell that it would be a second instance.
        const auto lock = m_instance_lock.take(m_config.identifier);
        // Without a session bus GLib makes every launch a primary one and says nothing.
        if (g_application_get_dbus_connection(app) == nullptr) {
            if (lock == InstanceLock::Outcome::HeldElsewhere) {
                log_line(unanswered_instance_line(m_runtime.args()));
                std::exit(1);
            }
            log_line("single instance unavailable: no D-Bus session bus");
        }
    }
    if (!remote) {
        // Only the instance that runs checks, before any web process; a second launch hands
        // over and ends instead.
        ensure_sandbox_can_start();
        trace_startup("sandbox-checked");
        announce_rendering_step();
    }
    return remote;
}

std::filesystem::path DesktopApplication::config_folder() {
    return WindowTracker::file_for(m_config.identifier).parent_path();
}

void DesktopApplication::hand_over() {
    gtk::hand_over(G_APPLICATION(m_gtk_app.get()), m_runtime.args());
}

Result<void> DesktopApplication::install(const Facility& f) {
    if (std::holds_alternative<facility::OpenInBrowser>(f)) {
        m_opener = std::make_unique<DefaultHandlerOpener>();
    } else if (const auto* state = std::get_if<facility::WindowState>(&f)) {
        m_window_state =
            std::make_unique<WindowTracker>(WindowTracker::file_for(m_config.identifier), *state);
    } else if (const auto* notifications = std::get_if<facility::Notifications>(&f)) {
        DesktopApplication* app = this;
        m_notifier = std::make_unique<DesktopNotifier>(
            m_gtk_app.get(), m_queue, [app, on_click = notifications->on_worker_click] {
                if (on_click) {
                    on_click(app->shared_from_this());
                }
            });
        m_notification_origins = notifications->granted_origins;
    } else if (const auto* downloads = std::get_if<facility::Downloads>(&f)) {
        m_downloads = std::make_unique<EngineDownloads>(*downloads, weak_from_this());
    } else if (const auto* shortcut = std::get_if<facility::GlobalShortcut>(&f)) {
        m_global_shortcut = std::make_unique<HotKeys>(shortcut->handler);
        m_global_shortcut->set_app(weak_from_this());
        m_global_shortcut->set_identity(m_config.identifier, m_runtime.shortcut_command());
    } else if (const auto* icon = std::get_if<facility::StatusIcon>(&f)) {
        DesktopApplication* app = this;
        StatusNotifierIcon::Hooks hooks;
        hooks.command = [app](const std::string& id) { app->activate_menu_command(id); };
        hooks.checked = [app](const std::string& id) { return app->menu_item_checked(id); };
        hooks.quit = [app] { app->exit(0); };
        hooks.activate = [app, on_activate = icon->on_activate] {
            if (on_activate) {
                on_activate(app->shared_from_this());
            }
        };
        m_status_icon = std::make_unique<StatusNotifierIcon>(*icon, std::move(hooks));
    } else if (const auto* entry = std::get_if<facility::LauncherEntry>(&f)) {
        m_launcher_entry = std::make_unique<UnityLauncherEntry>(entry->desktop_entry);
    } else if (const auto* autostart = std::get_if<facility::Autostart>(&f)) {
        const auto& args = m_runtime.args();
        m_autostart =
            std::make_unique<AutostartFolder>(autostart->entry_name, args.empty() ? "" : args[0]);
    }
    return {};
}

Result<void> DesktopApplication::grab(const Shortcut& shortcut, const ShortcutName& name) {
    return m_global_shortcut->register_shortcut(shortcut, name);
}

bool DesktopApplication::present() {
    return use_activation_token(std::exchange(m_own_token, {}));
}

void DesktopApplication::watch() {
    m_system_events.start();
}

void DesktopApplication::spawn_launch(std::function<void()> task) {
    m_launches.spawn(std::move(task));
}

Result<void> DesktopApplication::register_shortcut(const Shortcut& shortcut,
                                                   const ShortcutName& name) {
    return m_runtime.register_shortcut(shortcut, name);
}

void DesktopApplication::startup_cb(GApplication* /*app*/, gpointer self) noexcept {
    auto& app = *static_cast<DesktopApplication*>(self);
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

int DesktopApplication::command_line_cb(GApplication* /*app*/,
                                        GApplicationCommandLine* command_line,
                                        gpointer self) noexcept {
    auto& app = *static_cast<DesktopApplication*>(self);
    if (!g_application_command_line_get_is_remote(command_line)) {
        app.run_setup();
        return app.m_phase == Phase::SetUpFailed ? 1 : 0;
    }
    // A second launch: copy what it sent and answer at once, so it ends without waiting
    // for what the program does with it.
    auto args = handed_over_arguments(command_line);
    const gchar* cwd = g_application_command_line_get_cwd(command_line);
    std::string dir = cwd != nullptr ? cwd : "";
    if (app.m_phase == Phase::SetUpFailed || app.m_phase == Phase::ShutDown) {
        return 0;
    }
    use_activation_token(launch_activation_token(command_line));
    // What the launch asks for runs once the answer has gone out, so the launch ends without
    // waiting for a window to be shown or hidden (Quick Compose toggles its window at once).
    DesktopApplication* target = &app;
    (void)app.m_queue->post([target, weak = app.weak_from_this(), args = std::move(args),
                             dir = std::move(dir)]() mutable {
        if (const auto alive = weak.lock();
            alive && target->m_phase != Phase::SetUpFailed && target->m_phase != Phase::ShutDown) {
            target->m_runtime.second_launch(alive, std::move(args), std::move(dir));
        }
    });
    return 0;
}

void DesktopApplication::activate_cb(GApplication* /*app*/, gpointer self) noexcept {
    // Sent through D-Bus activation of the running instance, as a desktop launcher does for
    // an application that is already running.
    auto& app = *static_cast<DesktopApplication*>(self);
    if (app.m_phase == Phase::Running) {
        app.fire(RunEvent::Reopen);
    }
}

gboolean DesktopApplication::quit_signal_cb(gpointer self) noexcept {
    static_cast<DesktopApplication*>(self)->exit(0);
    return G_SOURCE_CONTINUE;
}

void DesktopApplication::run_setup() {
    // Once; not at all when exit() came first.
    if (m_phase >= Phase::Running) {
        return;
    }
    advance(Phase::Running);
    if (m_status_icon) {
        m_status_icon->start();
    }
    if (m_notifier) {
        m_notifier->start();
    }
    if (!m_runtime.start(shared_from_this())) {
        advance(Phase::SetUpFailed);
        m_exit_code = 1;
        g_application_quit(G_APPLICATION(m_gtk_app.get()));
        return;
    }
    trace_startup("set-up-finished");
    trace_main_loop_idle();
}

void DesktopApplication::advance(Phase phase) {
    // GApplication emits "startup" inside the registration, so Started comes before
    // Registered is recorded.
    if (m_phase < phase) {
        m_phase = phase;
    }
}

void DesktopApplication::fire(RunEvent event) {
    m_runtime.fire(shared_from_this(), event);
}

Result<WindowHandle> DesktopApplication::create_window(WindowConfig config) {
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
    auto window = WebViewWindow::create(*this, std::move(config));
    if (!window) {
        return Unexpected{window.error()};
    }
    {
        std::scoped_lock lock(m_windows_mutex);
        m_windows.push_back(*window);
    }
    return WindowHandle(*window);
}

WindowHandle DesktopApplication::get_window(std::string_view label) {
    std::scoped_lock lock(m_windows_mutex);
    for (const auto& window : m_windows) {
        if (window->label() == label) {
            return window;
        }
    }
    return nullptr;
}

std::vector<WindowHandle> DesktopApplication::windows() {
    std::scoped_lock lock(m_windows_mutex);
    return {m_windows.begin(), m_windows.end()};
}

void DesktopApplication::forget_window(const WebViewWindow& window) {
    std::shared_ptr<WebViewWindow> forgotten;
    std::scoped_lock lock(m_windows_mutex);
    const auto it = std::find_if(m_windows.begin(), m_windows.end(),
                                 [&](const auto& w) { return w.get() == &window; });
    if (it != m_windows.end()) {
        forgotten = std::move(*it);
        m_windows.erase(it);
    }
}

void DesktopApplication::post_to_main(std::function<void()> task) {
    // After shutdown there is no main loop left to run it.
    (void)m_queue->post(std::move(task));
}

void DesktopApplication::spawn(std::function<void()> task) {
    m_runner.spawn(std::move(task));
}

Opener& DesktopApplication::opener() {
    return m_opener ? *m_opener : unavailable_opener();
}

Notifier& DesktopApplication::notifier() {
    return m_notifier ? static_cast<Notifier&>(*m_notifier) : unavailable_notifier();
}

StatusIcon& DesktopApplication::status_icon() {
    return m_status_icon ? static_cast<StatusIcon&>(*m_status_icon) : unavailable_status_icon();
}

LauncherEntry& DesktopApplication::launcher_entry() {
    return m_launcher_entry ? static_cast<LauncherEntry&>(*m_launcher_entry)
                            : unavailable_launcher_entry();
}

Autostart& DesktopApplication::autostart() {
    return m_autostart ? static_cast<Autostart&>(*m_autostart) : unavailable_autostart();
}

bool DesktopApplication::shortcut_taken_elsewhere(const Shortcut& shortcut) const {
    return m_global_shortcut && m_global_shortcut->holds(shortcut);
}

void DesktopApplication::activate_menu_command(const std::string& id) {
    m_runtime.menu_command(shared_from_this(), id);
}

bool DesktopApplication::menu_item_checked(const std::string& id) {
    return m_phase < Phase::ShutDown && m_runtime.menu_item_checked(shared_from_this(), id);
}

void DesktopApplication::show_about(GtkWindow* parent) {
    // TRANSLATORS: the About window's line; {holder} is the year and the publisher.
    const std::string copyright = fill(tr("Copyright {holder}"), {{"holder", m_config.copyright}});
    gtk_show_about_dialog(parent, "program-name", m_config.product_name.c_str(), "version",
                          m_config.version.c_str(), "website", m_config.website.c_str(),
                          "copyright", copyright.c_str(), "license-type", GTK_LICENSE_CUSTOM,
                          "license", m_config.license.c_str(), "wrap-license", TRUE, nullptr);
}

WebKitWebContext* DesktopApplication::ensure_web_context() {
    if (!m_web_context) {
        m_web_context =
            make_web_context(m_config.identifier, m_notification_origins, m_config.security);
        if (m_downloads) {
            m_downloads->attach(m_web_context.get());
        }
    }
    return m_web_context.get();
}

void DesktopApplication::want_spell_checking() {
    if (m_spelling_wanted || !m_web_context) {
        return;
    }
    m_spelling_wanted = true;
    load_spelling_when_idle(m_web_context.get());
}

void DesktopApplication::exit(int code) {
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
    // A page's print dialog runs a nested loop, which would hold the quit until it closed.
    PagePrinter::close_all_dialogs();
    g_application_quit(G_APPLICATION(m_gtk_app.get()));
}

int DesktopApplication::run(std::function<void(const AppHandle&, RunEvent)> on_run_event) {
    assert_main_thread();
    m_runtime.on_run_event(std::move(on_run_event));
    for (const int signal : quit_signals) {
        m_signal_sources.push_back(g_unix_signal_add(signal, quit_signal_cb, this));
    }
    // The program's own arguments stay out of GApplication's option parsing: they were
    // taken at construction and are read from there.
    const auto& args = m_runtime.args();
    std::string argv0 = args.empty() ? m_config.identifier : args.front();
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

void DesktopApplication::shutdown() {
    assert_main_thread();
    if (m_phase == Phase::ShutDown) {
        return;
    }
    advance(Phase::ShutDown);
    m_system_events.stop();
    // Closing the queue first makes workers waiting for an answer fail at once, so the
    // runners can be joined.
    m_queue->close();
    m_launches.stop();
    m_runner.stop();
    std::vector<std::shared_ptr<WebViewWindow>> windows;
    {
        std::scoped_lock lock(m_windows_mutex);
        windows.swap(m_windows);
    }
    for (auto& window : windows) {
        window->release();
    }
    windows.clear();
    m_runtime.release();
    m_status_icon.reset();
    m_global_shortcut.reset();
    m_window_state.reset();
    m_downloads.reset();
    // GApplication's signals reach this object no more.
    if (m_gtk_app) {
        g_signal_handlers_disconnect_by_data(m_gtk_app.get(), this);
    }
    m_notifier.reset();
}

}  // namespace vellomar::shell::gtk
