#pragma once

#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/find_matches.h"
#include "shell/gtk/gobject_ptr.h"

namespace vellomar::shell::gtk {

// The find bar above a web view: a search field that finds as the user types, Enter and
// Shift+Enter for the next and previous match, "N of M" or "No matches", and Escape to close
// it and give the focus back to the page. The engine does not say which match it selected,
// so each new text is searched from the top of the page, its first match being number 1, and
// N follows Next and Previous round the page from there (FindMatches keeps the count). A new
// page in the view ends the search; the bar stays open. Main thread.
class FindBar final {
public:
    explicit FindBar(WebKitWebView* view);
    ~FindBar();

    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // The bar's widget, hidden until opened; the caller packs it above the view.
    GtkWidget* widget() const { return m_bar.get(); }

    // Shows the bar with the focus in its field, its text selected; an earlier text is
    // searched again.
    void open();

    // Hides the bar, clears the highlights and gives the focus back where it was when the bar
    // opened (the page, and in it the element that had it), else to the page.
    void close();

    bool is_open() const;

    // What the bar shows right now ("3 of 12", "No matches", or empty).
    std::string status() const;

private:
    void search();
    void step(bool forward);
    void show_status();
    void page_gone();
    void remember_focus_widget();
    void forget_focus_widget();
    // The widget that had the focus when the bar opened, if it can still take it; forgets it.
    GtkWidget* take_focus_widget();

    static void changed_cb(GtkSearchEntry*, gpointer self) noexcept;
    static gboolean key_press_cb(GtkWidget*, GdkEventKey* event, gpointer self) noexcept;
    static void previous_cb(GtkButton*, gpointer self) noexcept;
    static void next_cb(GtkButton*, gpointer self) noexcept;
    static void close_cb(GtkButton*, gpointer self) noexcept;
    static void found_cb(WebKitFindController*, guint count, gpointer self) noexcept;
    static void failed_cb(WebKitFindController*, gpointer self) noexcept;
    static void load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer self) noexcept;
    static void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason,
                                          gpointer self) noexcept;

    GObjectPtr<WebKitWebView> m_view;
    GObjectPtr<GtkWidget> m_bar;
    GtkWidget* m_entry = nullptr;
    GtkWidget* m_status = nullptr;
    FindMatches m_matches;
    // The engine is highlighting the bar's text (search_finish ends that).
    bool m_searching = false;
    // Cleared by GObject when that widget is finalized.
    GtkWidget* m_focus_before = nullptr;
};

}  // namespace vellomar::shell::gtk
