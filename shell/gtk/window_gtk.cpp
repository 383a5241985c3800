#include "shell/gtk/window_gtk.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/diagnostics.h"
#include "common/startup_trace.h"
#include "shell/gtk/application_gtk.h"
#include "shell/gtk/developer_tools_gtk.h"
#include "shell/gtk/find_bar_gtk.h"
#include "shell/gtk/menu_gtk.h"
#include "shell/gtk/notifications_gtk.h"
#include "shell/gtk/page_keys_gtk.h"
#include "shell/gtk/permissions_gtk.h"
#include "shell/gtk/print_gtk.h"
#include "shell/gtk/rendering_gtk.h"
#include "shell/gtk/rendering_ladder_gtk.h"
#include "shell/gtk/startup_trace_gtk.h"
#include "shell/gtk/window_state_gtk.h"
#include "shell/gtk/work_area_gtk.h"
#include "shell/gtk/x11_focus.h"
#include "shell/window_fit.h"

namespace vellomar::shell::gtk {

namespace {

NavigationType navigation_type(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationType::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationType::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationType::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationType::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationType::FormResubmitted;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            return NavigationType::Other;
    }
    return NavigationType::Other;
}

MouseButton mouse_button(guint button) {
    switch (button) {
        case 1:
            return MouseButton::Primary;
        case 2:
            return MouseButton::Middle;
        case 3:
            return MouseButton::Secondary;
        default:
            return MouseButton::None;
    }
}

Modifiers modifiers_from(guint mask) {
    Modifiers modifiers;
    modifiers.shift = (mask & GDK_SHIFT_MASK) != 0;
    modifiers.ctrl = (mask & GDK_CONTROL_MASK) != 0;
    modifiers.alt = (mask & GDK_MOD1_MASK) != 0;
    modifiers.meta = (mask & (GDK_META_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
    return modifiers;
}

// The engine's description of a navigation; none when its address is empty or does not
// parse, which the caller refuses.
std::optional<NavigationAction> translate(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr || *uri == '\0') {
        return std::nullopt;
    }
    auto parsed = url::parse(uri);
    if (!parsed) {
        return std::nullopt;
    }
    NavigationAction out;
    out.url = std::move(*parsed);
    out.type = navigation_type(webkit_navigation_action_get_navigation_type(action));
    out.button = mouse_button(webkit_navigation_action_get_mouse_button(action));
    out.modifiers = modifiers_from(webkit_navigation_action_get_modifiers(action));
    out.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
    out.redirect = webkit_navigation_action_is_redirect(action) != FALSE;
    return out;
}

std::string frame_name(WebKitNavigationAction* action) {
    const char* name = webkit_navigation_action_get_frame_name(action);
    return name != nullptr ? name : "";
}

bool has_state(GtkWindow* window, GdkWindowState flag) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    return surface != nullptr && (gdk_window_get_state(surface) & flag) != 0;
}

// A load that failed on its way over the network. Cancelled loads, refusals by a policy (also
// a navigation that became a download) and the engine's plug-in and media errors are not.
bool is_network_failure(const GError* error) {
    if (error == nullptr) {
        return false;
    }
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        error->domain == WEBKIT_PLUGIN_ERROR) {
        return false;
    }
    return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
           !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// How the engine reports a redirect it refused to follow to a scheme other than http or https:
// it names the error a restricted port, or for the local scheme, which web pages may not
// load, it cancels the load of the local page that the load it started with led to.
bool is_redirect_out_of_the_web(const char* failing_uri, const GError* error,
                                const std::optional<std::string>& started_with) {
    if (failing_uri == nullptr) {
        return false;
    }
    const auto parsed = url::parse(failing_uri);
    if (!parsed || parsed->scheme() == "http" || parsed->scheme() == "https") {
        return false;
    }
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT)) {
        return true;
    }
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
        parsed->scheme() != local_scheme || !started_with) {
        return false;
    }
    const auto start = url::parse(*started_with);
    return start && start->scheme() != local_scheme;
}

CertificateProblems certificate_problems(GTlsCertificateFlags errors) {
    CertificateProblems problems;
    problems.untrusted = (errors & G_TLS_CERTIFICATE_UNKNOWN_CA) != 0;
    problems.wrong_host = (errors & G_TLS_CERTIFICATE_BAD_IDENTITY) != 0;
    problems.not_yet_valid = (errors & G_TLS_CERTIFICATE_NOT_ACTIVATED) != 0;
    problems.expired = (errors & G_TLS_CERTIFICATE_EXPIRED) != 0;
    problems.revoked = (errors & G_TLS_CERTIFICATE_REVOKED) != 0;
    problems.insecure = (errors & G_TLS_CERTIFICATE_INSECURE) != 0;
    problems.other = (errors & G_TLS_CERTIFICATE_GENERIC_ERROR) != 0;
    return problems;
}

Error closed_error() {
    return Error{"the window is closed"};
}

}  // namespace

WebViewWindow::WebViewWindow(DesktopApplication& app, WindowConfig config)
    : m_app(&app), m_queue(app.main_queue()), m_config(std::move(config)) {}

WebViewWindow::~WebViewWindow() {
    if (m_window) {
        release();
    }
}

Result<std::shared_ptr<WebViewWindow>> WebViewWindow::create(DesktopApplication& app,
                                                             WindowConfig config) {
    assert_main_thread();
    auto window = std::shared_ptr<WebViewWindow>(new WebViewWindow(app, std::move(config)));
    window->build();
    return window;
}

void WebViewWindow::build() {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    for (const auto& source : m_config.init_scripts) {
        g_autoptr(WebKitUserScript) script =
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content.get(), script);
    }
    install_page_permission_rules(content.get(), m_app->notification_origins());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    if (!use_hardware_acceleration()) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    webkit_settings_set_enable_caret_browsing(settings.get(), m_config.caret_browsing);
    enable_media_capture(settings.get());
    enable_inspector_if_asked(settings.get());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,                        //
                                              "web-context", m_app->ensure_web_context(),  //
                                              "user-content-manager", content.get(),       //
                                              "settings", settings.get(), nullptr));
    m_view = GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
    trace_startup("web-view-created");
    trace_page_phases(m_view.get());
    watch_first_paint(m_view.get());
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy_cb), this);
    g_signal_connect(view, "create", G_CALLBACK(create_cb), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(load_failed_cb), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), this);
    g_signal_connect(view, "key-press-event", G_CALLBACK(key_press_cb), this);
    g_signal_connect(view, "notify::title", G_CALLBACK(title_cb), this);
    // The first load starts the web content process; the window and its menu are built while
    // that process starts up, unless the window is to be on screen first.
    webkit_web_view_set_zoom_level(m_view.get(), m_config.zoom);
    g_signal_connect(view, "load-failed-with-tls-errors",
                     G_CALLBACK(load_failed_with_tls_errors_cb), this);
    g_signal_connect(view, "resource-load-started", G_CALLBACK(resource_load_started_cb), this);
    if (m_config.show_before_loading && m_config.initial_state == InitialState::Shown) {
        m_first_load = m_config.url.href();
    } else {
        load_for_program(m_config.url.href());
        trace_startup("first-page-requested");
    }

    // GTK owns toplevels until they are destroyed; the extra reference keeps the object
    // valid for the checks made after that.
    m_window = GObjectPtr<GtkWindow>::retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* window = m_window.get();
    gtk_window_set_application(window, m_app->gtk_application());
    gtk_window_set_title(window, m_config.title.c_str());
    gtk_window_set_keep_above(window, m_config.always_on_top);
    if (m_config.centered) {
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
    m_accel_group = GObjectPtr<GtkAccelGroup>(gtk_accel_group_new());
    gtk_window_add_accel_group(window, m_accel_group.get());

    GtkWidget* bar = build_menu();
    m_find_bar = std::make_unique<FindBar>(m_view.get());
    m_printer = std::make_unique<PagePrinter>(window, m_view.get(), m_app->notification_origins(),
                                              [app = m_app] { app->exit(0); });
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), m_find_bar->widget(), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    let_page_take_keys_first(window, m_view.get(), page_first_keys(m_app->menu()));
    gtk_container_add(GTK_CONTAINER(window), box);
    // Sizes are the web view's; the window adds the menu bar's height. The size request
    // on the view makes the window's minimum include the bar as well.
    if (m_config.min_size && m_config.min_size->width > 0 && m_config.min_size->height > 0) {
        gtk_widget_set_size_request(view, m_config.min_size->width, m_config.min_size->height);
    }
    gtk_widget_show_all(box);
    int bar_height = 0;
    gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
    const Size size{std::max(1, m_config.size.width),
                    std::max(1, m_config.size.height) + bar_height};
    const Size minimum =
        m_config.min_size ? Size{m_config.min_size->width, m_config.min_size->height + bar_height}
                          : Size{1, 1};
    // A screen smaller than the default (a laptop's 1440x900 less its panel) gets a window
    // that fits its work area, centred there instead of on the whole monitor. A saved size and
    // position, applied below, still come first.
    const auto area = work_area_under_pointer(window);
    std::optional<Rect> fitted;
    if (area) {
        fitted = fit_in_work_area(size, minimum, *area);
        gtk_window_set_default_size(window, fitted->width, fitted->height);
        if (m_config.centered && can_place_windows(window)) {
            gtk_window_set_position(window, GTK_WIN_POS_NONE);
            gtk_window_move(window, fitted->x, fitted->y);
        }
    } else {
        gtk_window_set_default_size(window, size.width, size.height);
    }

    g_signal_connect(window, "delete-event", G_CALLBACK(delete_event_cb), this);
    g_signal_connect(window, "destroy", G_CALLBACK(destroy_cb), this);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(active_cb), this);
    g_signal_connect(window, "configure-event", G_CALLBACK(configure_cb), this);
    g_signal_connect(view, "permission-request", G_CALLBACK(permission_request_cb), this);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(query_permission_cb), this);
    g_signal_connect(view, "show-notification", G_CALLBACK(show_notification_cb), this);

    if (auto* store = m_app->window_state_store(); store != nullptr && store->tracks(label())) {
        store->attach(label(), window);
    }
    // The window manager's frame counts once it exists, unless a saved size was given.
    if (fitted && m_config.centered) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(window, &width, &height);
        if (width == fitted->width && height == fitted->height) {
            keep_frame_in_work_area(window, *area, minimum);
        }
    }
    switch (m_config.initial_state) {
        case InitialState::Shown:
            load_after_first_draw();
            gtk_window_present(window);
            break;
        case InitialState::Hidden:
            break;
        case InitialState::Minimized:
            // Iconified before it is mapped, the window is mapped as an icon only.
            gtk_window_iconify(window);
            gtk_widget_show(GTK_WIDGET(window));
            break;
    }
}

GtkWidget* WebViewWindow::build_menu() {
    auto actions = std::make_shared<MenuActions>();
    DesktopApplication* app = m_app;
    actions->on_command = [app](const std::string& id) { app->activate_menu_command(id); };
    // The menu's widgets, and with them these actions, are destroyed with the window.
    actions->on_standard = [this](StandardRole role) { run_standard(role); };
    actions->taken_elsewhere = [app](const Shortcut& shortcut) {
        return app->shortcut_taken_elsewhere(shortcut);
    };
    actions->is_checked = [app](const std::string& id) { return app->menu_item_checked(id); };
    return build_menu_bar(m_app->menu(), m_app->config().product_name, m_accel_group.get(),
                          std::move(actions));
}

void WebViewWindow::run_standard(StandardRole role) {
    GtkWindow* window = m_window.get();
    WebKitWebView* view = m_view.get();
    if (window == nullptr) {
        return;
    }
    switch (role) {
        case StandardRole::About:
            m_app->show_about(window);
            break;
        case StandardRole::Quit:
            m_app->exit(0);
            break;
        case StandardRole::Undo:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
            break;
        case StandardRole::Redo:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
            break;
        case StandardRole::Cut:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
            break;
        case StandardRole::Copy:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
            break;
        case StandardRole::Paste:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case StandardRole::SelectAll:
            webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case StandardRole::CloseWindow:
            request_close();
            break;
        case StandardRole::Minimize:
            gtk_window_iconify(window);
            break;
        case StandardRole::Zoom:
            if (gtk_window_is_maximized(window)) {
                gtk_window_unmaximize(window);
            } else {
                gtk_window_maximize(window);
            }
            break;
        case StandardRole::ToggleFullScreen:
            if (has_state(window, GDK_WINDOW_STATE_FULLSCREEN)) {
                gtk_window_unfullscreen(window);
            } else {
                gtk_window_fullscreen(window);
            }
            break;
        case StandardRole::Services:
        case StandardRole::Hide:
        case StandardRole::HideOthers:
        case StandardRole::ShowAll:
            // Not shown on this desktop.
            break;
    }
}

template <typename Action>
Result<void> WebViewWindow::request(Action action) {
    if (is_main_thread() && !m_window) {
        return Unexpected{closed_error()};
    }
    auto self = shared_from_this();
    return m_queue->run_or_post([self, action = std::move(action)] {
        if (self->m_window) {
            action(*self);
        }
    });
}

template <typename T, typename Answer>
Result<T> WebViewWindow::question(Answer answer) {
    auto self = shared_from_this();
    return m_queue->ask<T>([self, answer = std::move(answer)]() -> Result<T> {
        if (!self->m_window) {
            return Unexpected{closed_error()};
        }
        return answer(*self);
    });
}

Result<void> WebViewWindow::unminimize() {
    return request([](WebViewWindow& w) { gtk_window_deiconify(w.m_window.get()); });
}

Result<void> WebViewWindow::show() {
    return request([](WebViewWindow& w) {
        GtkWindow* window = w.m_window.get();
        if (!gtk_widget_get_visible(GTK_WIDGET(window))) {
            gtk_window_present(window);
        }
    });
}

Result<void> WebViewWindow::hide() {
    return request([](WebViewWindow& w) { gtk_widget_hide(GTK_WIDGET(w.m_window.get())); });
}

Result<void> WebViewWindow::set_focus() {
    return request(
        [](WebViewWindow& w) { gtk_window_present_with_time(w.m_window.get(), GDK_CURRENT_TIME); });
}

Result<void> WebViewWindow::navigate(const url::Url& url) {
    return request([href = url.href()](WebViewWindow& w) { w.load_for_program(href); });
}

void WebViewWindow::load_for_program(const std::string& href) {
    // A load asked for before the first page was requested replaces it.
    m_first_load.reset();
    expect_program_load(href);
    webkit_web_view_load_uri(m_view.get(), href.c_str());
}

void WebViewWindow::load_after_first_draw() {
    if (!m_first_load) {
        return;
    }
    GtkWidget* window = GTK_WIDGET(m_window.get());
    g_signal_connect(window, "draw", G_CALLBACK(first_draw_cb), this);
    // Hidden or minimised before it was drawn, it would wait for its page until shown again.
    g_signal_connect(window, "unmap", G_CALLBACK(first_unmap_cb), this);
}

void WebViewWindow::start_first_load() {
    GtkWidget* window = GTK_WIDGET(m_window.get());
    if (window == nullptr) {
        return;
    }
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(first_draw_cb), this);
    g_signal_handlers_disconnect_by_func(window, reinterpret_cast<gpointer>(first_unmap_cb), this);
    if (auto href = std::exchange(m_first_load, std::nullopt)) {
        load_for_program(*href);
        trace_startup("first-page-requested");
    }
}

gboolean WebViewWindow::first_draw_cb(GtkWidget* widget, cairo_t* /*cr*/, gpointer self) noexcept {
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(first_draw_cb), self);
    // The request blocks the main thread for a while: the frame being drawn goes out first.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) noexcept -> gboolean {
            const auto window = static_cast<std::weak_ptr<WebViewWindow>*>(data)->lock();
            if (window && window->m_window) {
                gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window->m_window.get())));
                window->start_first_load();
            }
            return G_SOURCE_REMOVE;
        },
        new std::weak_ptr<WebViewWindow>(static_cast<WebViewWindow*>(self)->weak_from_this()),
        +[](gpointer data) noexcept { delete static_cast<std::weak_ptr<WebViewWindow>*>(data); });
    return FALSE;
}

void WebViewWindow::first_unmap_cb(GtkWidget* /*widget*/, gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    window.start_first_load();
}

void WebViewWindow::expect_program_load(const std::string& href) {
    // A handful is plenty: each entry is either decided soon or superseded by a newer load.
    constexpr std::size_t most_pending = 4;
    if (m_program_loads.size() == most_pending) {
        m_program_loads.erase(m_program_loads.begin());
    }
    m_program_loads.push_back(href);
}

bool WebViewWindow::take_program_load(const std::string& href) {
    const auto found = std::find(m_program_loads.begin(), m_program_loads.end(), href);
    if (found == m_program_loads.end()) {
        return false;
    }
    // The loads asked for before this one were replaced by it.
    m_program_loads.erase(m_program_loads.begin(), found + 1);
    return true;
}

Result<void> WebViewWindow::eval(std::string_view script) {
    return request([source = std::string(script)](WebViewWindow& w) {
        webkit_web_view_evaluate_javascript(w.m_view.get(), source.data(),
                                            static_cast<gssize>(source.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

Result<void> WebViewWindow::reload() {
    return request([](WebViewWindow& w) {
        if (w.m_first_load) {
            w.start_first_load();
            return;
        }
        if (const char* current = webkit_web_view_get_uri(w.m_view.get())) {
            if (const auto parsed = url::parse(current)) {
                w.expect_program_load(parsed->href());
            }
        }
        webkit_web_view_reload(w.m_view.get());
    });
}

Result<bool> WebViewWindow::has_live_page() {
    return question<bool>([](WebViewWindow& w) { return w.m_live_page; });
}

Result<void> WebViewWindow::set_zoom(double level) {
    return request(
        [level](WebViewWindow& w) { webkit_web_view_set_zoom_level(w.m_view.get(), level); });
}

Result<void> WebViewWindow::set_caret_browsing(bool on) {
    return request([on](WebViewWindow& w) {
        webkit_settings_set_enable_caret_browsing(webkit_web_view_get_settings(w.m_view.get()), on);
    });
}

Result<void> WebViewWindow::find_in_page() {
    return request([](WebViewWindow& w) { w.m_find_bar->open(); });
}

Result<void> WebViewWindow::print() {
    return request([](WebViewWindow& w) { w.m_printer->open_dialog(); });
}

Result<bool> WebViewWindow::is_visible() {
    return question<bool>([](WebViewWindow& w) {
        GtkWindow* window = w.m_window.get();
        return gtk_widget_get_visible(GTK_WIDGET(window)) &&
               !has_state(window, GDK_WINDOW_STATE_ICONIFIED);
    });
}

Result<bool> WebViewWindow::is_focused() {
    return question<bool>([](WebViewWindow& w) { return holds_input_focus(w.m_window.get()); });
}

Result<std::string> WebViewWindow::current_url() {
    return question<std::string>([](WebViewWindow& w) {
        const char* uri = webkit_web_view_get_uri(w.m_view.get());
        return std::string(uri != nullptr ? uri : "");
    });
}

Result<double> WebViewWindow::zoom() {
    return question<double>(
        [](WebViewWindow& w) { return webkit_web_view_get_zoom_level(w.m_view.get()); });
}

void WebViewWindow::on_window_event(WindowEventListener listener) {
    assert_main_thread();
    if (m_window && listener) {
        m_listeners.push_back(std::move(listener));
    }
}

void WebViewWindow::ask(const Prompt& prompt, std::function<void(PromptAnswer)> on_answer) {
    assert_main_thread();
    if (!m_window) {
        if (on_answer) {
            on_answer(PromptAnswer::Dismissed);
        }
        return;
    }
    show_prompt(m_window.get(), prompt, std::move(on_answer));
}

void WebViewWindow::dispatch(WindowEvent& event) {
    // A copy: a listener may add listeners or end the window.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) {
        listener(event);
    }
}

void WebViewWindow::request_close() {
    assert_main_thread();
    if (!m_window) {
        return;
    }
    auto keep = shared_from_this();
    WindowEvent event(WindowEventKind::CloseRequested);
    dispatch(event);
    if (!event.close_prevented() && m_window) {
        gtk_widget_destroy(GTK_WIDGET(m_window.get()));
    }
}

void WebViewWindow::release() {
    assert_main_thread();
    if (!m_window) {
        return;
    }
    GtkWidget* window = GTK_WIDGET(m_window.get());
    g_signal_handlers_disconnect_by_data(window, this);
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    m_printer.reset();
    gtk_widget_destroy(window);
    forget_widgets();
}

void WebViewWindow::forget_widgets() {
    m_listeners.clear();
    m_config.on_navigation = nullptr;
    m_config.on_new_window = nullptr;
    m_config.on_permission = nullptr;
    m_config.on_permission_state = nullptr;
    m_printer.reset();
    m_find_bar.reset();
    m_accel_group.reset();
    m_view.reset();
    m_window.reset();
}

gboolean WebViewWindow::delete_event_cb(GtkWidget* /*widget*/, GdkEvent* /*event*/,
                                        gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    WindowEvent event(WindowEventKind::CloseRequested);
    window.dispatch(event);
    // Not refused: GTK destroys the window, and destroy_cb forgets it.
    return event.close_prevented() ? TRUE : FALSE;
}

void WebViewWindow::destroy_cb(GtkWidget* widget, gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    g_signal_handlers_disconnect_by_data(widget, self);
    g_signal_handlers_disconnect_by_data(window.m_view.get(), self);
    window.forget_widgets();
    window.m_app->forget_window(window);
}

void WebViewWindow::active_cb(GObject* object, GParamSpec* /*property*/, gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    const bool active = gtk_window_is_active(GTK_WINDOW(object)) != FALSE;
    if (active == window.m_active) {
        return;
    }
    window.m_active = active;
    auto keep = window.shared_from_this();
    WindowEvent event(active ? WindowEventKind::Focused : WindowEventKind::Unfocused);
    window.dispatch(event);
}

gboolean WebViewWindow::configure_cb(GtkWidget* /*widget*/, GdkEventConfigure* configure,
                                     gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    const GdkRectangle now{configure->x, configure->y, configure->width, configure->height};
    const GdkRectangle before = window.m_geometry;
    window.m_geometry = now;
    auto keep = window.shared_from_this();
    if (now.width != before.width || now.height != before.height) {
        WindowEvent event(WindowEventKind::Resized);
        window.dispatch(event);
    }
    if (now.x != before.x || now.y != before.y) {
        WindowEvent event(WindowEventKind::Moved);
        window.dispatch(event);
    }
    return FALSE;
}

gboolean WebViewWindow::decide_policy_cb(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            auto translated = translate(action);
            if (!translated) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // The engine names no origin for a load the program asked for: it is known by its
            // address. Two requests in a row (the first page, then a link given at launch) may
            // both be decided, or only the second.
            translated->by_program =
                !translated->redirect && window.take_program_load(translated->url.href());
            translated->source = window.m_committed_url;
            const auto handler = window.m_config.on_navigation;
            // A loader whose probe was answered with an error stays where it is.
            const bool held = window.m_hold_loader && !translated->by_program &&
                              window.m_committed_url.starts_with(local_scheme) &&
                              translated->url.scheme() != local_scheme;
            if (!held && (!handler || handler(*translated))) {
                if (!translated->redirect) {
                    window.m_requested_url = translated->url.href();
                }
                webkit_policy_decision_use(decision);
                if (translated->url.scheme() != local_scheme) {
                    trace_startup("service-page-allowed");
                }
            } else {
                webkit_policy_decision_ignore(decision);
                WindowEvent event(WindowEventKind::NavigationRefused, translated->url.href());
                // A frame's redirect looks the same; one during a top-level load is taken
                // for that load's.
                if (translated->redirect && window.m_provisional_url) {
                    event.set_redirected_from(*window.m_provisional_url);
                }
                window.dispatch(event);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            auto translated = translate(action);
            const std::string frame = frame_name(action);
            // Ignored, the engine emits no "create" for it: the request is reported once.
            webkit_policy_decision_ignore(decision);
            window.report_new_window(std::move(translated), frame);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return window.decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision)) ? TRUE : FALSE;
    }
    return FALSE;
}

// The answer of a top-level load, before it is shown: the program may keep it from being
// shown. Everything else takes the engine's default (shown, or saved as a download).
bool WebViewWindow::decide_response(WebKitResponsePolicyDecision* decision) {
    if (!webkit_response_policy_decision_is_main_frame_main_resource(decision)) {
        return false;
    }
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
    const char* uri = response != nullptr ? webkit_uri_response_get_uri(response) : nullptr;
    if (uri == nullptr) {
        return false;
    }
    WindowEvent event(WindowEventKind::ResponseReceived, uri);
    event.set_status(static_cast<int>(webkit_uri_response_get_status_code(response)));
    dispatch(event);
    if (!event.handled()) {
        return false;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return true;
}

GtkWidget* WebViewWindow::create_cb(WebKitWebView* /*view*/, WebKitNavigationAction* action,
                                    gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    window.report_new_window(translate(action), frame_name(action));
    // No view of ours: the page's window.open() returns null.
    return nullptr;
}

void WebViewWindow::report_new_window(std::optional<NavigationAction> action, std::string frame) {
    const auto handler = m_config.on_new_window;
    if (action && handler) {
        action->new_window = true;
        action->target_frame = std::move(frame);
        handler(*action);
    }
}

void WebViewWindow::load_changed_cb(WebKitWebView* view, WebKitLoadEvent load_event,
                                    gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    if (load_event == WEBKIT_LOAD_STARTED) {
        // The view's address still names the page shown: the load is the one last allowed.
        const char* shown = webkit_web_view_get_uri(view);
        window.m_provisional_url = window.m_requested_url.value_or(shown != nullptr ? shown : "");
        window.m_requested_url.reset();
        window.m_load_failed = false;
        return;
    }
    if (load_event == WEBKIT_LOAD_FINISHED) {
        window.focus_loaded_page();
        window.m_provisional_url.reset();
        if (!std::exchange(window.m_load_failed, false)) {
            window.check_page_complete();
        }
        return;
    }
    if (load_event != WEBKIT_LOAD_COMMITTED) {
        return;
    }
    window.m_provisional_url.reset();
    window.m_hold_loader = false;
    const char* uri = webkit_web_view_get_uri(view);
    window.m_committed_url = uri != nullptr ? uri : "";
    // The engine's error page commits under the address that failed.
    window.m_live_page =
        !(window.m_error_page_url && *window.m_error_page_url == window.m_committed_url);
    window.m_error_page_url.reset();
    WindowEvent event(WindowEventKind::PageCommitted, window.m_committed_url);
    window.dispatch(event);
}

void WebViewWindow::title_cb(GObject* /*view*/, GParamSpec* /*property*/, gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    const char* title = webkit_web_view_get_title(window.m_view.get());
    // A document that is still loading has no title yet; its first one follows.
    if (title == nullptr || *title == '\0') {
        return;
    }
    const char* uri = webkit_web_view_get_uri(window.m_view.get());
    WindowEvent event(WindowEventKind::TitleChanged, uri != nullptr ? uri : "", title);
    window.dispatch(event);
}

// A screen reader reads what has the keyboard focus: a page that finished loading in the
// window the user is in gets it, so its document is read and the keys reach it. The find bar
// gives it up too: the new page ended its search.
void WebViewWindow::focus_loaded_page() {
    GtkWindow* window = m_window.get();
    GtkWidget* view = GTK_WIDGET(m_view.get());
    if (window == nullptr || !gtk_window_is_active(window) ||
        gtk_window_get_focus(window) == view) {
        return;
    }
    gtk_widget_grab_focus(view);
}

// The engine takes an answer whose connection closed cleanly before its Content-Length for a
// complete page. The page's bytes are counted against the length the server gave, where no
// content coding changes their number; one that came short is a failed load.
void WebViewWindow::check_page_complete() {
    WebKitWebResource* resource = webkit_web_view_get_main_resource(m_view.get());
    WebKitURIResponse* response =
        resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
    SoupMessageHeaders* headers =
        response != nullptr ? webkit_uri_response_get_http_headers(response) : nullptr;
    const guint64 length =
        response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
    if (headers == nullptr || length == 0 ||
        soup_message_headers_get_one(headers, "Content-Encoding") != nullptr) {
        WindowEvent event(WindowEventKind::PageLoaded, m_committed_url);
        dispatch(event);
        return;
    }

    struct Check {
        std::weak_ptr<WebViewWindow> window;
        std::string address;
        guint64 length;
    };

    auto* check = new Check{weak_from_this(), m_committed_url, length};
    webkit_web_resource_get_data(
        resource, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) noexcept {
            std::unique_ptr<Check> owned(static_cast<Check*>(data));
            gsize size = 0;
            g_autoptr(GError) error = nullptr;
            g_autofree guchar* bytes = webkit_web_resource_get_data_finish(
                WEBKIT_WEB_RESOURCE(source), result, &size, &error);
            auto window = owned->window.lock();
            if (!window || !window->m_view || window->m_committed_url != owned->address) {
                return;
            }
            const bool short_answer = error == nullptr && size < owned->length;
            WindowEvent event(
                short_answer ? WindowEventKind::LoadFailed : WindowEventKind::PageLoaded,
                owned->address);
            window->dispatch(event);
        },
        check);
}

gboolean WebViewWindow::load_failed_cb(WebKitWebView* /*view*/, WebKitLoadEvent /*load_event*/,
                                       const gchar* failing_uri, GError* error,
                                       gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    window.m_load_failed = true;
    const auto provisional = std::exchange(window.m_provisional_url, std::nullopt);
    if (is_redirect_out_of_the_web(failing_uri, error, provisional)) {
        // The engine ended a redirect to a scheme other than http or https before asking the
        // policy; it is refused the same way, and no error page of the engine's is shown.
        WindowEvent event(WindowEventKind::NavigationRefused, failing_uri);
        event.set_redirected_from(provisional.value_or(window.m_committed_url));
        window.dispatch(event);
        return TRUE;
    }
    if (!is_network_failure(error)) {
        return FALSE;
    }
    std::string address = failing_uri != nullptr ? failing_uri : "";
    WindowEvent event(WindowEventKind::LoadFailed, address);
    window.dispatch(event);
    if (event.handled()) {
        return TRUE;
    }
    window.m_error_page_url = std::move(address);
    return FALSE;
}

gboolean WebViewWindow::load_failed_with_tls_errors_cb(WebKitWebView* /*view*/,
                                                       const gchar* failing_uri,
                                                       GTlsCertificate* /*certificate*/,
                                                       GTlsCertificateFlags errors,
                                                       gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    window.m_load_failed = true;
    window.m_provisional_url.reset();
    std::string address = failing_uri != nullptr ? failing_uri : "";
    WindowEvent event(WindowEventKind::LoadFailed, address);
    event.set_certificate(certificate_problems(errors));
    window.dispatch(event);
    if (event.handled()) {
        return TRUE;
    }
    // The engine goes on to its own error page for it.
    return FALSE;
}

// The loader's probe is the first request to the service: a certificate refused there is
// reported like one refused for a page, so the card can name it.
void WebViewWindow::resource_load_started_cb(WebKitWebView* /*view*/, WebKitWebResource* resource,
                                             WebKitURIRequest* /*request*/,
                                             gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    if (!window.m_committed_url.starts_with(local_scheme)) {
        return;
    }
    if (const char* uri = webkit_web_resource_get_uri(resource);
        uri != nullptr && g_str_has_prefix(uri, "http")) {
        trace_startup("probe-sent");
    }
    g_signal_connect_data(
        resource, "failed-with-tls-errors",
        G_CALLBACK(+[](WebKitWebResource* failed, GTlsCertificate* /*certificate*/,
                       GTlsCertificateFlags errors, gpointer data) noexcept {
            const auto owner = static_cast<std::weak_ptr<WebViewWindow>*>(data)->lock();
            if (!owner || !owner->m_view) {
                return;
            }
            const char* uri = webkit_web_resource_get_uri(failed);
            WindowEvent event(WindowEventKind::LoadFailed, uri != nullptr ? uri : "");
            event.set_certificate(certificate_problems(errors));
            owner->dispatch(event);
        }),
        new std::weak_ptr<WebViewWindow>(window.weak_from_this()),
        +[](gpointer data, GClosure* /*closure*/) noexcept {
            delete static_cast<std::weak_ptr<WebViewWindow>*>(data);
        },
        G_CONNECT_DEFAULT);
    // The probe's answer arrives before the page's script reads it, so a listener that
    // handles it can keep the loader from moving on.
    g_signal_connect_data(
        resource, "notify::response",
        G_CALLBACK(
            +[](WebKitWebResource* answered, GParamSpec* /*property*/, gpointer data) noexcept {
                const auto owner = static_cast<std::weak_ptr<WebViewWindow>*>(data)->lock();
                WebKitURIResponse* response = webkit_web_resource_get_response(answered);
                const char* uri = webkit_web_resource_get_uri(answered);
                if (!owner || !owner->m_view || response == nullptr || uri == nullptr ||
                    !g_str_has_prefix(uri, "http")) {
                    return;
                }
                trace_startup("probe-answered");
                WindowEvent event(WindowEventKind::ResponseReceived, uri);
                event.set_status(static_cast<int>(webkit_uri_response_get_status_code(response)));
                owner->dispatch(event);
                if (event.handled()) {
                    owner->m_hold_loader = true;
                }
            }),
        new std::weak_ptr<WebViewWindow>(window.weak_from_this()),
        +[](gpointer data, GClosure* /*closure*/) noexcept {
            delete static_cast<std::weak_ptr<WebViewWindow>*>(data);
        },
        G_CONNECT_DEFAULT);
}

gboolean WebViewWindow::permission_request_cb(WebKitWebView* view, WebKitPermissionRequest* request,
                                              gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    const auto handler = window.m_config.on_permission;
    forward_permission_request(view, request, handler);
    return TRUE;
}

gboolean WebViewWindow::query_permission_cb(WebKitWebView* /*view*/,
                                            WebKitPermissionStateQuery* query,
                                            gpointer self) noexcept {
    const auto& window = *static_cast<WebViewWindow*>(self);
    return answer_permission_query(query, window.m_config.on_permission_state) ? TRUE : FALSE;
}

gboolean WebViewWindow::show_notification_cb(WebKitWebView* /*view*/,
                                             WebKitNotification* notification,
                                             gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    DesktopNotifier* notifier = window.m_app->gtk_notifier();
    if (notifier == nullptr) {
        // Nothing of the engine's own reaches the desktop either.
        return TRUE;
    }
    std::weak_ptr<WebViewWindow> weak = window.shared_from_this();
    notifier->show_web(notification, [weak] {
        if (auto shown = weak.lock()) {
            (void)shown->unminimize();
            (void)shown->show();
            (void)shown->set_focus();
        }
    });
    return TRUE;
}

void WebViewWindow::web_process_terminated_cb(WebKitWebView* /*view*/,
                                              WebKitWebProcessTerminationReason reason,
                                              gpointer self) noexcept {
    auto& window = *static_cast<WebViewWindow*>(self);
    auto keep = window.shared_from_this();
    const char* why = "it was ended";
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            why = "it crashed";
            break;
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            why = "it exceeded its memory limit";
            break;
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            break;
    }
    log_line("the web content of window '" + window.label() + "' stopped: " + why);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    window.m_live_page = false;
    WindowEvent event(WindowEventKind::ContentStopped, window.m_committed_url);
    window.dispatch(event);
}

gboolean WebViewWindow::key_press_cb(GtkWidget* /*view*/, GdkEventKey* /*event*/,
                                     gpointer self) noexcept {
    // Text is typed into a page: time to check its spelling. The key itself goes on to the
    // page as usual.
    static_cast<WebViewWindow*>(self)->m_app->want_spell_checking();
    return FALSE;
}

}  // namespace vellomar::shell::gtk
