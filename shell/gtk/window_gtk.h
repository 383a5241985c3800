#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/main_queue.h"
#include "shell/shell.h"

namespace vellomar::shell::gtk {

class FindBar;
class DesktopApplication;
class PagePrinter;

// A toplevel GtkWindow holding the menu bar above one WebKitWebView. The GTK objects live
// until the window is closed for good or released at shutdown; requests after that fail.
class WebViewWindow final : public Window, public std::enable_shared_from_this<WebViewWindow> {
public:
    // Builds, restores, shows and focuses the window. Main thread; `app` outlives the
    // window's GTK objects (it releases them at shutdown).
    static Result<std::shared_ptr<WebViewWindow>> create(DesktopApplication& app,
                                                         WindowConfig config);

    ~WebViewWindow() override;

    WebViewWindow(const WebViewWindow&) = delete;
    WebViewWindow& operator=(const WebViewWindow&) = delete;

    const std::string& label() const override { return m_config.label; }

    Result<void> unminimize() override;
    Result<void> show() override;
    Result<void> hide() override;
    Result<void> set_focus() override;
    Result<void> navigate(const url::Url& url) override;
    Result<void> eval(std::string_view script) override;
    Result<void> reload() override;
    Result<void> set_zoom(double level) override;
    Result<void> set_caret_browsing(bool on) override;
    Result<void> find_in_page() override;
    Result<void> print() override;

    Result<bool> is_visible() override;
    Result<bool> is_focused() override;
    Result<std::string> current_url() override;
    Result<bool> has_live_page() override;
    Result<double> zoom() override;

    void on_window_event(WindowEventListener listener) override;
    void ask(const Prompt& prompt, std::function<void(PromptAnswer)> on_answer) override;

    // The close request of the close button and the Close Window item: the listeners hear
    // it, and unless one refuses it the window is destroyed. Main thread.
    void request_close();

    // Destroys the GTK objects and drops every callback. Main thread.
    void release();

    // Null once released. Main thread.
    GtkWindow* gtk_window() const { return m_window.get(); }

    WebKitWebView* web_view() const { return m_view.get(); }

private:
    WebViewWindow(DesktopApplication& app, WindowConfig config);

    void build();
    GtkWidget* build_menu();
    // A request: `action(window)` on the main thread, at once there, else queued; nothing once
    // the window is gone.
    template <typename Action>
    Result<void> request(Action action);
    // A question: `answer(window)` on the main thread, waited for elsewhere; fails once the
    // window is gone.
    template <typename T, typename Answer>
    Result<T> question(Answer answer);
    void dispatch(WindowEvent& event);
    // Hands a page's request for a new window to the program's handler; no window opens.
    void report_new_window(std::optional<NavigationAction> action, std::string frame);
    void run_standard(StandardRole role);
    void load_for_program(const std::string& href);
    // Requests the first page once the window has been drawn, or once it is unmapped first.
    void load_after_first_draw();
    void start_first_load();
    static gboolean first_draw_cb(GtkWidget*, cairo_t*, gpointer self) noexcept;
    static void first_unmap_cb(GtkWidget*, gpointer self) noexcept;
    bool decide_response(WebKitResponsePolicyDecision* decision);
    void check_page_complete();
    void focus_loaded_page();
    void forget_widgets();

    static gboolean delete_event_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
    static void destroy_cb(GtkWidget*, gpointer self) noexcept;
    static void active_cb(GObject*, GParamSpec*, gpointer self) noexcept;
    static gboolean configure_cb(GtkWidget*, GdkEventConfigure* event, gpointer self) noexcept;
    static gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) noexcept;
    static GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction* action,
                                gpointer self) noexcept;
    static void load_changed_cb(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) noexcept;
    static gboolean load_failed_with_tls_errors_cb(WebKitWebView*, const gchar* failing_uri,
                                                   GTlsCertificate* certificate,
                                                   GTlsCertificateFlags errors,
                                                   gpointer self) noexcept;
    static void resource_load_started_cb(WebKitWebView*, WebKitWebResource* resource,
                                         WebKitURIRequest* request, gpointer self) noexcept;
    static gboolean load_failed_cb(WebKitWebView*, WebKitLoadEvent load_event,
                                   const gchar* failing_uri, GError* error, gpointer self) noexcept;
    static gboolean permission_request_cb(WebKitWebView* view, WebKitPermissionRequest* request,
                                          gpointer self) noexcept;
    static gboolean query_permission_cb(WebKitWebView*, WebKitPermissionStateQuery* query,
                                        gpointer self) noexcept;
    static gboolean show_notification_cb(WebKitWebView*, WebKitNotification* notification,
                                         gpointer self) noexcept;
    static void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) noexcept;
    static gboolean key_press_cb(GtkWidget*, GdkEventKey*, gpointer self) noexcept;
    static void title_cb(GObject*, GParamSpec*, gpointer self) noexcept;

    DesktopApplication* m_app;
    std::shared_ptr<MainQueue> m_queue;
    WindowConfig m_config;
    GObjectPtr<GtkWindow> m_window;
    GObjectPtr<WebKitWebView> m_view;
    GObjectPtr<GtkAccelGroup> m_accel_group;
    std::unique_ptr<FindBar> m_find_bar;
    std::unique_ptr<PagePrinter> m_printer;
    std::vector<WindowEventListener> m_listeners;
    bool m_active = false;
    // The address of the document the view shows, and whether a page runs in it.
    std::string m_committed_url;
    bool m_live_page = true;
    // The address whose failed load the engine is showing its error page for.
    std::optional<std::string> m_error_page_url;
    // The address of the last navigation allowed, until a top-level load starts.
    std::optional<std::string> m_requested_url;
    // The address a top-level load started with, until it commits or fails.
    std::optional<std::string> m_provisional_url;
    // The current top-level load failed: its end is no complete page.
    bool m_load_failed = false;
    // The addresses of the loads the program asked for itself whose navigation decision has
    // not come yet, oldest first. A load the engine drops for a newer one never gets its
    // decision, so a decision is the program's only when its address is one of these.
    std::vector<std::string> m_program_loads;
    // The first page, while its request waits for the window's first draw.
    std::optional<std::string> m_first_load;
    void expect_program_load(const std::string& href);
    bool take_program_load(const std::string& href);
    // The loader page's probe was answered with a status a listener refused: its move to the
    // service is refused until the next document.
    bool m_hold_loader = false;
    GdkRectangle m_geometry{0, 0, 0, 0};
};

}  // namespace vellomar::shell::gtk
