#include "shell/gtk/find_bar_gtk.h"

#include <gdk/gdkkeysyms.h>

#include "common/translate.h"

namespace vellomar::shell::gtk {

namespace {

// The engine searches on from the page's selection. Clearing it first makes every new text
// start at the top of the page, so its first match is number 1 of the count. Run in a world
// of its own, which the page's scripts cannot reach; the engine handles it before the search
// that follows it.
constexpr const char* clear_selection = "getSelection().removeAllRanges()";
constexpr const char* find_world = "vellomar-find";

// The page's focused element and its caret (or selection) when the bar opens, kept in the
// find world, and given back when it closes: the search moves the page's selection to the
// matches, which takes the focus and the caret from a text field.
constexpr const char* remember_focus = R"js((function () {
  var element = document.activeElement;
  var kept = null;
  if (element && element !== document.body && element !== document.documentElement) {
    kept = {element: element};
    try {
      kept.start = element.selectionStart;
      kept.end = element.selectionEnd;
      kept.direction = element.selectionDirection;
    } catch (error) {
      // An input without a caret (a check box, a button).
    }
    var selection = getSelection();
    if (element.isContentEditable && selection.rangeCount > 0) {
      kept.range = selection.getRangeAt(0).cloneRange();
    }
  }
  window.__focusBeforeFind = kept;
})())js";
constexpr const char* restore_focus = R"js((function () {
  var kept = window.__focusBeforeFind;
  window.__focusBeforeFind = null;
  if (!kept || !kept.element.isConnected) {
    return;
  }
  var selection = getSelection();
  selection.removeAllRanges();
  kept.element.focus({preventScroll: true});
  if (typeof kept.start === "number" && typeof kept.element.setSelectionRange === "function") {
    kept.element.setSelectionRange(kept.start, kept.end, kept.direction || "none");
  } else if (kept.range) {
    selection.removeAllRanges();
    selection.addRange(kept.range);
  }
})())js";

constexpr guint32 find_options =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_MENU);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_widget_set_can_focus(button, FALSE);
    // The tooltip names the button for screen readers too.
    atk_object_set_name(gtk_widget_get_accessible(button), tooltip);
    return button;
}

}  // namespace

FindBar::FindBar(WebKitWebView* view) : m_view(GObjectPtr<WebKitWebView>::retain(view)) {
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    m_bar = GObjectPtr<GtkWidget>(GTK_WIDGET(g_object_ref_sink(bar)));
    gtk_widget_set_no_show_all(bar, TRUE);
    gtk_container_set_border_width(GTK_CONTAINER(bar), 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(bar), "toolbar");

    m_entry = gtk_search_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(m_entry), 28);
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_entry), tr("Find in page"));
    atk_object_set_name(gtk_widget_get_accessible(m_entry), tr("Find in page"));
    GtkWidget* previous = icon_button("go-up-symbolic", tr("Previous match"));
    GtkWidget* next = icon_button("go-down-symbolic", tr("Next match"));
    m_status = gtk_label_new("");
    gtk_label_set_width_chars(GTK_LABEL(m_status), 14);
    gtk_label_set_xalign(GTK_LABEL(m_status), 0.0F);
    atk_object_set_name(gtk_widget_get_accessible(m_status), tr("Matches"));
    // A screen reader reads the count with the field, so each search's result is heard.
    atk_object_add_relationship(gtk_widget_get_accessible(m_entry), ATK_RELATION_DESCRIBED_BY,
                                gtk_widget_get_accessible(m_status));
    atk_object_add_relationship(gtk_widget_get_accessible(m_status), ATK_RELATION_DESCRIPTION_FOR,
                                gtk_widget_get_accessible(m_entry));
    GtkWidget* close = icon_button("window-close-symbolic", tr("Close the find bar"));

    gtk_box_pack_start(GTK_BOX(bar), m_entry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), previous, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), next, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(bar), m_status, FALSE, FALSE, 6);
    gtk_box_pack_end(GTK_BOX(bar), close, FALSE, FALSE, 0);
    for (GtkWidget* child : {m_entry, previous, next, m_status, close}) {
        gtk_widget_show(child);
    }

    // Changes as the user types, without the search entry's pause.
    g_signal_connect(m_entry, "changed", G_CALLBACK(changed_cb), this);
    g_signal_connect(m_entry, "key-press-event", G_CALLBACK(key_press_cb), this);
    g_signal_connect(previous, "clicked", G_CALLBACK(previous_cb), this);
    g_signal_connect(next, "clicked", G_CALLBACK(next_cb), this);
    g_signal_connect(close, "clicked", G_CALLBACK(close_cb), this);
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    g_signal_connect(finder, "found-text", G_CALLBACK(found_cb), this);
    g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(failed_cb), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), this);
}

FindBar::~FindBar() {
    forget_focus_widget();
    if (m_view) {
        g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(m_view.get()),
                                             this);
        g_signal_handlers_disconnect_by_data(m_view.get(), this);
    }
    // The children die with the bar; their handlers point here, so cut them first.
    if (m_bar) {
        gtk_container_foreach(
            GTK_CONTAINER(m_bar.get()),
            [](GtkWidget* child, gpointer self) {
                g_signal_handlers_disconnect_by_data(child, self);
            },
            this);
    }
}

void FindBar::open() {
    if (!is_open()) {
        remember_focus_widget();
        webkit_web_view_evaluate_javascript(m_view.get(), remember_focus, -1, find_world, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    gtk_widget_show(m_bar.get());
    gtk_widget_grab_focus(m_entry);
    gtk_editable_select_region(GTK_EDITABLE(m_entry), 0, -1);
    if (!m_searching && !m_matches.counting() &&
        gtk_entry_get_text_length(GTK_ENTRY(m_entry)) > 0) {
        search();
    }
}

void FindBar::close() {
    if (m_searching) {
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view.get()));
        m_searching = false;
    }
    m_matches.finish();
    show_status();
    const bool was_open = is_open();
    gtk_widget_hide(m_bar.get());
    if (!was_open) {
        return;
    }
    GtkWidget* back = take_focus_widget();
    gtk_widget_grab_focus(back != nullptr ? back : GTK_WIDGET(m_view.get()));
    if (back == nullptr || back == GTK_WIDGET(m_view.get())) {
        webkit_web_view_evaluate_javascript(m_view.get(), restore_focus, -1, find_world, nullptr,
                                            nullptr, nullptr, nullptr);
    }
}

void FindBar::remember_focus_widget() {
    forget_focus_widget();
    GtkWidget* top = gtk_widget_get_toplevel(m_bar.get());
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    if (focus == nullptr || gtk_widget_is_ancestor(focus, m_bar.get())) {
        return;
    }
    m_focus_before = focus;
    g_object_add_weak_pointer(G_OBJECT(focus), reinterpret_cast<gpointer*>(&m_focus_before));
}

void FindBar::forget_focus_widget() {
    if (m_focus_before != nullptr) {
        g_object_remove_weak_pointer(G_OBJECT(m_focus_before),
                                     reinterpret_cast<gpointer*>(&m_focus_before));
        m_focus_before = nullptr;
    }
}

GtkWidget* FindBar::take_focus_widget() {
    GtkWidget* widget = m_focus_before;
    forget_focus_widget();
    // A widget that went away, was hidden or moved elsewhere meanwhile cannot take it back.
    if (widget == nullptr || !gtk_widget_is_visible(widget) || !gtk_widget_get_can_focus(widget) ||
        gtk_widget_get_toplevel(widget) != gtk_widget_get_toplevel(m_bar.get())) {
        return nullptr;
    }
    return widget;
}

bool FindBar::is_open() const {
    return gtk_widget_get_visible(m_bar.get()) != FALSE;
}

std::string FindBar::status() const {
    return gtk_label_get_text(GTK_LABEL(m_status));
}

void FindBar::search() {
    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view.get());
    const char* text = gtk_entry_get_text(GTK_ENTRY(m_entry));
    if (text == nullptr || *text == '\0') {
        if (m_searching) {
            webkit_find_controller_search_finish(finder);
            m_searching = false;
        }
        m_matches.finish();
        show_status();
        return;
    }
    m_searching = true;
    webkit_web_view_evaluate_javascript(m_view.get(), clear_selection, -1, find_world, nullptr,
                                        nullptr, nullptr, nullptr);
    // Its answer then makes the first match of the page number 1.
    m_matches.requested(FindMatches::Request::NewText);
    webkit_find_controller_search(finder, text, find_options, FindMatches::max_count);
}

void FindBar::step(bool forward) {
    if (!m_searching) {
        search();
        return;
    }
    // While the newest text's answer is on its way the step goes after it, to that text.
    if (!m_matches.has_matches() && !m_matches.counting()) {
        return;
    }
    WebKitFindController* finder = webkit_web_view_get_find_controller(m_view.get());
    if (forward) {
        m_matches.requested(FindMatches::Request::Next);
        webkit_find_controller_search_next(finder);
    } else {
        m_matches.requested(FindMatches::Request::Previous);
        webkit_find_controller_search_previous(finder);
    }
}

void FindBar::show_status() {
    gtk_label_set_text(GTK_LABEL(m_status), m_matches.status().c_str());
}

void FindBar::changed_cb(GtkSearchEntry* /*entry*/, gpointer self) noexcept {
    static_cast<FindBar*>(self)->search();
}

gboolean FindBar::key_press_cb(GtkWidget* /*widget*/, GdkEventKey* event, gpointer self) noexcept {
    auto& bar = *static_cast<FindBar*>(self);
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    switch (event->keyval) {
        case GDK_KEY_Escape:
            bar.close();
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            bar.step((modifiers & GDK_SHIFT_MASK) == 0);
            return TRUE;
        default:
            return FALSE;
    }
}

void FindBar::previous_cb(GtkButton* /*button*/, gpointer self) noexcept {
    static_cast<FindBar*>(self)->step(false);
}

void FindBar::next_cb(GtkButton* /*button*/, gpointer self) noexcept {
    static_cast<FindBar*>(self)->step(true);
}

void FindBar::close_cb(GtkButton* /*button*/, gpointer self) noexcept {
    static_cast<FindBar*>(self)->close();
}

void FindBar::found_cb(WebKitFindController* /*finder*/, guint count, gpointer self) noexcept {
    // The engine says G_MAXUINT when there are more than it was asked to count.
    auto& bar = *static_cast<FindBar*>(self);
    bar.m_matches.found(count);
    bar.show_status();
}

void FindBar::failed_cb(WebKitFindController* /*finder*/, gpointer self) noexcept {
    auto& bar = *static_cast<FindBar*>(self);
    bar.m_matches.not_found();
    bar.show_status();
}

void FindBar::load_changed_cb(WebKitWebView* /*view*/, WebKitLoadEvent event,
                              gpointer self) noexcept {
    if (event == WEBKIT_LOAD_COMMITTED) {
        static_cast<FindBar*>(self)->page_gone();
    }
}

void FindBar::web_process_terminated_cb(WebKitWebView* /*view*/,
                                        WebKitWebProcessTerminationReason /*reason*/,
                                        gpointer self) noexcept {
    static_cast<FindBar*>(self)->page_gone();
}

void FindBar::page_gone() {
    // The highlights went with the page, and the requests to it will not be answered.
    if (m_searching) {
        webkit_find_controller_search_finish(webkit_web_view_get_find_controller(m_view.get()));
        m_searching = false;
    }
    m_matches.forget();
    show_status();
}

}  // namespace vellomar::shell::gtk
