/*
 * Prints the web view at the user's command or at the page's request, and remembers the chosen
 * settings for the next time. open_dialog() shows a dialog made here, whose result goes to
 * print_with(); window.print() leads to print_for_page(), where the engine runs its own dialog in
 * a nested main loop and a signal hook takes hold of it. Both share m_dialog, with m_engine_dialog
 * telling who destroys it, and report openings and closings to m_pace. Other callbacks run during
 * the nested loop and may change this state.
 */
#include "shell/gtk/print_gtk.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/diagnostics.h"
#include "common/translate.h"

namespace vellomar::shell::gtk {

namespace {

// Holds bare pointers: the constructor adds each printer and the destructor erases it.
std::vector<PagePrinter*>& printers() {
    static std::vector<PagePrinter*> all;
    return all;
}

}  // namespace

// The view is retained but the window is not. The destructor still disconnects from m_parent, so
// the window has to outlive the printer.
PagePrinter::PagePrinter(GtkWindow* parent, WebKitWebView* view,
                         std::vector<url::Url> service_origins, std::function<void()> quit)
    : m_parent(parent)
    , m_view(GObjectPtr<WebKitWebView>::retain(view))
    , m_service_origins(std::move(service_origins))
    , m_quit(std::move(quit)) {
    // The engine's own answer to window.print() runs a dialog in a nested event loop; this
    // one does not.
    g_signal_connect(view, "print", G_CALLBACK(page_print_cb), this);
    g_signal_connect(parent, "hide", G_CALLBACK(parent_hidden_cb), this);
    printers().push_back(this);
}

void PagePrinter::close_all_dialogs() {
    // The loop walks the live list, so nothing that close_dialog() sets off may create or destroy
    // a printer.
    for (PagePrinter* printer : printers()) {
        printer->close_dialog();
    }
}

PagePrinter::~PagePrinter() {
    std::erase(printers(), this);
    remove_show_hook();
    // Handlers are cut before the dialog is closed, so that closing it does not call back into an
    // object being destroyed.
    g_signal_handlers_disconnect_by_data(m_view.get(), this);
    g_signal_handlers_disconnect_by_data(m_parent, this);
    if (m_dialog != nullptr) {
        g_signal_handlers_disconnect_by_data(m_dialog, this);
        if (m_engine_dialog) {
            gtk_dialog_response(GTK_DIALOG(m_dialog), GTK_RESPONSE_CANCEL);
        } else {
            gtk_widget_destroy(m_dialog);
        }
    }
}

// m_dialog is cleared and the handlers are cut first, so dialog_destroyed_cb does not run for this
// dialog and the pace hears of the closing once. For an engine dialog m_engine_dialog stays true
// until print_for_page() resets it.
void PagePrinter::close_dialog() {
    if (m_dialog == nullptr) {
        return;
    }
    GtkWidget* dialog = std::exchange(m_dialog, nullptr);
    g_signal_handlers_disconnect_by_data(dialog, this);
    if (m_engine_dialog) {
        // Its nested loop ends with the answer, and the engine destroys it.
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    } else {
        gtk_widget_destroy(dialog);
    }
    m_pace.closed(PaceClock::now());
}

// Compares origins, so the path of the page's address plays no part. An opaque origin is refused
// before any comparison.
bool PagePrinter::page_may_print() const {
    const char* uri = webkit_web_view_get_uri(m_view.get());
    const auto page = url::parse(uri != nullptr ? uri : "");
    if (!page) {
        return false;
    }
    const url::Origin origin = page->origin();
    return !origin.opaque &&
           std::any_of(m_service_origins.begin(), m_service_origins.end(),
                       [&](const url::Url& service) { return service.origin() == origin; });
}

void PagePrinter::open_dialog() {
    if (m_dialog != nullptr) {
        gtk_window_present(GTK_WINDOW(m_dialog));
        return;
    }
    if (m_page_printing) {
        // The engine's dialog for the page is on its way.
        return;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new(tr("Print"), m_parent);
    auto* print_dialog = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_print_unix_dialog_set_embed_page_setup(print_dialog, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        print_dialog, static_cast<GtkPrintCapabilities>(
                          GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                          GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE |
                          GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF |
                          GTK_PRINT_CAPABILITY_NUMBER_UP | GTK_PRINT_CAPABILITY_NUMBER_UP_LAYOUT));
    if (m_settings) {
        gtk_print_unix_dialog_set_settings(print_dialog, m_settings.get());
    }
    if (m_page_setup) {
        gtk_print_unix_dialog_set_page_setup(print_dialog, m_page_setup.get());
    }
    // Not modal: the window's menu and keys (Quit among them) stay usable while it is open.
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(response_cb), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(dialog_destroyed_cb), this);
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(dialog_key_cb), this);
    m_dialog = dialog;
    // The user's own prints are reported to the pace but not held back by it; may_open_for_page()
    // is asked for pages only.
    m_pace.opened();
    gtk_window_present(GTK_WINDOW(dialog));
}

void PagePrinter::print_with(GtkPrintUnixDialog* dialog) {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    GObjectPtr<GtkPrintSettings> settings(gtk_print_unix_dialog_get_settings(dialog));
    GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(dialog);
    if (printer == nullptr || !settings) {
        log_line("printing failed: no printer was chosen");
        return;
    }
    gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
    // Keeps a copy, so the next dialog starts from these choices without sharing an object with
    // the job under way.
    m_settings = GObjectPtr<GtkPrintSettings>(gtk_print_settings_copy(settings.get()));
    if (setup != nullptr) {
        m_page_setup = GObjectPtr<GtkPageSetup>(gtk_page_setup_copy(setup));
    }

    // The operation keeps itself alive until it reports the end of the job.
    WebKitPrintOperation* operation = webkit_print_operation_new(m_view.get());
    webkit_print_operation_set_print_settings(operation, settings.get());
    if (setup != nullptr) {
        webkit_print_operation_set_page_setup(operation, setup);
    }
    // No `this` is passed, so the job may outlast the printer. After a failure the engine sends
    // "finished" as well, which is why the reference is given up there alone.
    g_signal_connect(operation, "failed", G_CALLBACK(failed_cb), nullptr);
    g_signal_connect(operation, "finished", G_CALLBACK(finished_cb), nullptr);
    webkit_print_operation_print(operation);
}

gboolean PagePrinter::page_print_cb(WebKitWebView* /*view*/, WebKitPrintOperation* operation,
                                    gpointer self) noexcept {
    // The page may ask again while the nested loop is running, and m_page_printing turns that
    // down. The pace comes last, so it is asked only about a request that has passed the other
    // checks.
    auto& printer = *static_cast<PagePrinter*>(self);
    // Handled either way: the engine's own dialog never opens. A hidden window's page asks
    // for nothing.
    if (gtk_widget_get_visible(GTK_WIDGET(printer.m_parent)) && !printer.m_page_printing &&
        printer.page_may_print() && printer.m_pace.may_open_for_page(PaceClock::now())) {
        printer.print_for_page(operation);
    }
    return TRUE;
}

void PagePrinter::print_for_page(WebKitPrintOperation* operation) {
    if (m_settings) {
        webkit_print_operation_set_print_settings(operation, m_settings.get());
    }
    if (m_page_setup) {
        webkit_print_operation_set_page_setup(operation, m_page_setup.get());
    }
    const gulong failed = g_signal_connect(operation, "failed", G_CALLBACK(failed_cb), nullptr);
    m_page_printing = true;
    m_pace.opened();
    // The engine makes its dialog inside the call and shows it just before its nested loop
    // runs: it is taken as it is shown, so no key reaches it nor the window before it is ours.
    const guint show_signal = g_signal_lookup("show", GTK_TYPE_WIDGET);
    // The hook sees "show" from every widget in the process, hence the filtering in
    // dialog_shown_hook(). It has to be in place beforehand, because the call below returns only
    // after the dialog is done with.
    m_show_hook = g_signal_add_emission_hook(show_signal, 0, dialog_shown_hook, this, nullptr);
    // The page waits in window.print() until this returns; the engine prints the pages it
    // laid out for print before that.
    const WebKitPrintOperationResponse response =
        webkit_print_operation_run_dialog(operation, m_parent);
    // If no dialog was taken, the hook is still installed and could catch a later, unrelated one.
    remove_show_hook();
    g_signal_handler_disconnect(operation, failed);
    // Any other response leaves the remembered settings as they were.
    if (response == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        if (GtkPrintSettings* chosen = webkit_print_operation_get_print_settings(operation)) {
            m_settings = GObjectPtr<GtkPrintSettings>(gtk_print_settings_copy(chosen));
        }
        if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation)) {
            m_page_setup = GObjectPtr<GtkPageSetup>(gtk_page_setup_copy(setup));
        }
    }
    // The dialog is still set here only if neither close_dialog() nor its destruction cleared it;
    // those two have already closed the pace. The is_open() check further down covers a print for
    // which no dialog was taken.
    if (m_dialog != nullptr && m_engine_dialog) {
        g_signal_handlers_disconnect_by_data(m_dialog, this);
        m_dialog = nullptr;
        m_pace.closed(PaceClock::now());
    }
    m_engine_dialog = false;
    m_page_printing = false;
    if (m_pace.is_open()) {
        m_pace.closed(PaceClock::now());
    }
    // Runs last, once the printing state is reset. The exchange clears the wish to quit, so one
    // Ctrl+Q does not make the next page print quit as well.
    if (std::exchange(m_quit_after, false) && m_quit) {
        m_quit();
    }
}

// The first value is the widget being shown. TRUE keeps the hook for the next "show" and FALSE
// removes it, so m_show_hook is zeroed to keep remove_show_hook() from removing it a second time.
gboolean PagePrinter::dialog_shown_hook(GSignalInvocationHint* /*hint*/, guint n_values,
                                        const GValue* values, gpointer self) noexcept {
    auto& printer = *static_cast<PagePrinter*>(self);
    if (n_values == 0 || !G_VALUE_HOLDS_OBJECT(&values[0])) {
        return TRUE;
    }
    auto* shown = static_cast<GObject*>(g_value_get_object(&values[0]));
    if (!GTK_IS_PRINT_UNIX_DIALOG(shown) || !printer.take_engine_dialog(GTK_WINDOW(shown))) {
        return TRUE;
    }
    // Taken: the hook goes with this emission.
    printer.m_show_hook = 0;
    return FALSE;
}

void PagePrinter::remove_show_hook() {
    if (m_show_hook != 0) {
        g_signal_remove_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), m_show_hook);
        m_show_hook = 0;
    }
}

// Takes one dialog per print: a dialog over another window, or the one open_dialog() made, is left
// alone. "response" is not connected, because the engine handles the answer itself.
bool PagePrinter::take_engine_dialog(GtkWindow* window) {
    if (m_engine_dialog || gtk_window_get_transient_for(window) != m_parent ||
        GTK_WIDGET(window) == m_dialog) {
        return false;
    }
    m_dialog = GTK_WIDGET(window);
    m_engine_dialog = true;
    // The engine runs it modal; the window's menu and keys (Quit among them) stay usable.
    gtk_window_set_modal(window, FALSE);
    g_signal_connect(window, "key-press-event", G_CALLBACK(dialog_key_cb), this);
    g_signal_connect(window, "destroy", G_CALLBACK(dialog_destroyed_cb), this);
    return true;
}

gboolean PagePrinter::dialog_key_cb(GtkWidget* /*dialog*/, GdkEventKey* event,
                                    gpointer self) noexcept {
    // Lock modifiers are masked out and the letter is lowered, so Ctrl+Q with Caps Lock on arrives
    // as Q, becomes q and matches. Ctrl+Shift+Q keeps its Shift bit, differs from GDK_CONTROL_MASK
    // and goes on to the dialog.
    const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (modifiers != GDK_CONTROL_MASK || gdk_keyval_to_lower(event->keyval) != GDK_KEY_q) {
        return FALSE;
    }
    auto& printer = *static_cast<PagePrinter*>(self);
    if (printer.m_page_printing) {
        // The engine's nested loop ends first; the program quits once it has.
        printer.m_quit_after = true;
        printer.close_dialog();
        return TRUE;
    }
    printer.close_dialog();
    if (printer.m_quit) {
        printer.m_quit();
    }
    return TRUE;
}

void PagePrinter::parent_hidden_cb(GtkWidget* /*parent*/, gpointer self) noexcept {
    static_cast<PagePrinter*>(self)->close_dialog();
}

void PagePrinter::response_cb(GtkDialog* dialog, gint response, gpointer self) noexcept {
    auto& printer = *static_cast<PagePrinter*>(self);
    // print_with() reads the choices from the dialog, so it has to run before close_dialog()
    // destroys it. Responses other than OK just close.
    if (response == GTK_RESPONSE_OK) {
        printer.print_with(GTK_PRINT_UNIX_DIALOG(dialog));
    }
    printer.close_dialog();
}

void PagePrinter::dialog_destroyed_cb(GtkWidget* dialog, gpointer self) noexcept {
    auto& printer = *static_cast<PagePrinter*>(self);
    // Reached when the dialog goes by some way other than close_dialog(), such as together with
    // its parent window.
    if (printer.m_dialog == dialog) {
        printer.m_dialog = nullptr;
        printer.m_pace.closed(PaceClock::now());
    }
}

void PagePrinter::failed_cb(WebKitPrintOperation* /*operation*/, GError* error,
                            gpointer /*self*/) noexcept {
    log_line(std::string("printing failed: ") +
             (error != nullptr ? error->message : "unknown error"));
}

void PagePrinter::finished_cb(WebKitPrintOperation* operation, gpointer /*self*/) noexcept {
    // Gives up the reference print_with() got when it created the operation.
    g_object_unref(operation);
}

}  // namespace vellomar::shell::gtk
