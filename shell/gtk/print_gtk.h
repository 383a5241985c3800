#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "common/pace.h"
#include "shell/gtk/gobject_ptr.h"
#include "url/url.h"

namespace vellomar::shell::gtk {

// The system print dialog for one web view's page, for the Print command and for the page's
// own window.print(). The Print command's dialog does not hold up the event loop: the page is
// printed as it is once the user confirms. A page's own request is answered only once the user
// printed or cancelled, as a browser does, so the page stays laid out for print while the
// dialog is up (the engine's own dialog, run in a nested loop). Either leaves the window usable
// and offers the last choices again. One dialog per view at a time; the Print command brings
// it forward. A page's request opens it only for a page of the service's origins, and only when
// no dialog is open and the user did not close one in the last 2 s (PrintPace). Ctrl+Q in the
// dialog closes it and runs `quit`; hiding the window closes its dialog, and so does
// close_all_dialogs(). Main thread.
class PagePrinter final {
public:
    PagePrinter(GtkWindow* parent, WebKitWebView* view, std::vector<url::Url> service_origins,
                std::function<void()> quit);
    ~PagePrinter();

    PagePrinter(const PagePrinter&) = delete;
    PagePrinter& operator=(const PagePrinter&) = delete;

    void open_dialog();

    // Closes every open print dialog, as cancelled: the program is quitting.
    static void close_all_dialogs();

private:
    void print_with(GtkPrintUnixDialog* dialog);

    void close_dialog();
    bool page_may_print() const;
    void print_for_page(WebKitPrintOperation* operation);
    // True once the engine's dialog for the page is found and taken.
    bool take_engine_dialog();

    static gboolean page_print_cb(WebKitWebView*, WebKitPrintOperation*, gpointer self) noexcept;
    static gboolean dialog_key_cb(GtkWidget* dialog, GdkEventKey* event, gpointer self) noexcept;
    static void parent_hidden_cb(GtkWidget* parent, gpointer self) noexcept;
    static gboolean find_engine_dialog_cb(gpointer self) noexcept;
    static void response_cb(GtkDialog* dialog, gint response, gpointer self) noexcept;
    static void dialog_destroyed_cb(GtkWidget* dialog, gpointer self) noexcept;
    static void failed_cb(WebKitPrintOperation*, GError* error, gpointer self) noexcept;
    static void finished_cb(WebKitPrintOperation* operation, gpointer self) noexcept;

    GtkWindow* m_parent;
    GObjectPtr<WebKitWebView> m_view;
    std::vector<url::Url> m_service_origins;
    std::function<void()> m_quit;
    PrintPace m_pace;
    GtkWidget* m_dialog = nullptr;
    // Whether m_dialog is the engine's, which its nested loop owns and destroys.
    bool m_engine_dialog = false;
    bool m_page_printing = false;
    bool m_quit_after = false;
    guint m_find_source = 0;
    GObjectPtr<GtkPrintSettings> m_settings;
    GObjectPtr<GtkPageSetup> m_page_setup;
};

}  // namespace vellomar::shell::gtk
