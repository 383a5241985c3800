#pragma once

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gobject_ptr.h"

namespace vellomar::shell::gtk {

// The system print dialog for one web view's page, for the Print command and for the page's
// own window.print(). The dialog does not hold up the event loop: the page is printed with
// the user's choices once they confirm, and the choices are offered again next time. One
// dialog per view at a time; asking again brings it forward. Main thread.
class PagePrinter final {
public:
    PagePrinter(GtkWindow* parent, WebKitWebView* view);
    ~PagePrinter();

    PagePrinter(const PagePrinter&) = delete;
    PagePrinter& operator=(const PagePrinter&) = delete;

    void open_dialog();

private:
    void print_with(GtkPrintUnixDialog* dialog);

    static gboolean page_print_cb(WebKitWebView*, WebKitPrintOperation*, gpointer self) noexcept;
    static void response_cb(GtkDialog* dialog, gint response, gpointer self) noexcept;
    static void dialog_destroyed_cb(GtkWidget* dialog, gpointer self) noexcept;
    static void failed_cb(WebKitPrintOperation*, GError* error, gpointer self) noexcept;
    static void finished_cb(WebKitPrintOperation* operation, gpointer self) noexcept;

    GtkWindow* m_parent;
    GObjectPtr<WebKitWebView> m_view;
    GtkWidget* m_dialog = nullptr;
    GObjectPtr<GtkPrintSettings> m_settings;
    GObjectPtr<GtkPageSetup> m_page_setup;
};

}  // namespace vellomar::shell::gtk
