#include "shell/gtk/menu_gtk.h"

#include <array>
#include <utility>
#include <variant>

#include <gdk/gdkkeysyms.h>

#include "common/translate.h"
#include "shell/gtk/keys_gtk.h"

namespace vellomar::shell::gtk {

namespace {

GdkModifierType modifier_mask(const Accelerator& accelerator) {
    guint mask = 0;
    if (accelerator.primary || accelerator.ctrl) {
        mask |= GDK_CONTROL_MASK;
    }
    if (accelerator.alt) {
        mask |= GDK_MOD1_MASK;
    }
    if (accelerator.shift) {
        mask |= GDK_SHIFT_MASK;
    }
    return static_cast<GdkModifierType>(mask);
}

constexpr auto control = GDK_CONTROL_MASK;
constexpr auto shift_control = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);
constexpr auto no_modifier = static_cast<GdkModifierType>(0);

// How a standard item looks and which key it answers. The editing keys are only shown: the
// web view handles those keys itself, exactly as a page expects (a page may handle them in
// its own key handlers), so the window must not take them first.
struct StandardLook {
    std::string label;
    std::optional<KeyCombination> keys;
    bool bound = false;
};

StandardLook standard_look(StandardRole role, std::string_view product_name) {
    switch (role) {
        case StandardRole::About:
            // TRANSLATORS: {product} is the program's name, Vellomar.
            return {fill(tr("About {product}"), {{"product", product_name}}), std::nullopt, false};
        case StandardRole::Services:
            return {tr("Services"), std::nullopt, false};
        case StandardRole::Hide:
            // TRANSLATORS: {product} is the program's name, Vellomar.
            return {fill(tr("Hide {product}"), {{"product", product_name}}), std::nullopt, false};
        case StandardRole::HideOthers:
            return {tr("Hide Others"), std::nullopt, false};
        case StandardRole::ShowAll:
            return {tr("Show All"), std::nullopt, false};
        case StandardRole::Quit:
            return {tr("Quit"), KeyCombination{GDK_KEY_q, control}, true};
        case StandardRole::Undo:
            return {tr("Undo"), KeyCombination{GDK_KEY_z, control}, false};
        case StandardRole::Redo:
            return {tr("Redo"), KeyCombination{GDK_KEY_z, shift_control}, false};
        case StandardRole::Cut:
            return {tr("Cut"), KeyCombination{GDK_KEY_x, control}, false};
        case StandardRole::Copy:
            return {tr("Copy"), KeyCombination{GDK_KEY_c, control}, false};
        case StandardRole::Paste:
            return {tr("Paste"), KeyCombination{GDK_KEY_v, control}, false};
        case StandardRole::SelectAll:
            return {tr("Select All"), KeyCombination{GDK_KEY_a, control}, false};
        case StandardRole::CloseWindow:
            return {tr("Close Window"), KeyCombination{GDK_KEY_w, control}, true};
        case StandardRole::Minimize:
            return {tr("Minimize"), std::nullopt, false};
        case StandardRole::Zoom:
            return {tr("Maximize"), std::nullopt, false};
        case StandardRole::ToggleFullScreen:
            return {tr("Full Screen"), KeyCombination{GDK_KEY_F11, no_modifier}, true};
    }
    return {"", std::nullopt, false};
}

bool has_counterpart(StandardRole role) {
    switch (role) {
        case StandardRole::Services:
        case StandardRole::Hide:
        case StandardRole::HideOthers:
        case StandardRole::ShowAll:
            return false;
        case StandardRole::About:
        case StandardRole::Quit:
        case StandardRole::Undo:
        case StandardRole::Redo:
        case StandardRole::Cut:
        case StandardRole::Copy:
        case StandardRole::Paste:
        case StandardRole::SelectAll:
        case StandardRole::CloseWindow:
        case StandardRole::Minimize:
        case StandardRole::Zoom:
        case StandardRole::ToggleFullScreen:
            return true;
    }
    return false;
}

using Target = std::variant<std::string, StandardRole>;

// One connection's data: the activate handler and the key closure each own one.
struct ItemContext {
    std::shared_ptr<const MenuActions> actions;
    Target target;
    bool enabled = true;
    std::optional<Shortcut> shortcut;
};

void act(const ItemContext& context) {
    // Copies: the action may destroy the window and with it this item and its context.
    const auto actions = context.actions;
    const auto target = context.target;
    if (const auto* id = std::get_if<std::string>(&target)) {
        if (actions->on_command) {
            actions->on_command(*id);
        }
    } else if (actions->on_standard) {
        actions->on_standard(std::get<StandardRole>(target));
    }
}

void activate_cb(GtkMenuItem* /*item*/, gpointer data) noexcept {
    act(*static_cast<ItemContext*>(data));
}

gboolean accel_cb(GtkAccelGroup* /*group*/, GObject* /*acceleratable*/, guint /*keyval*/,
                  GdkModifierType /*modifiers*/, gpointer data) noexcept {
    const auto& context = *static_cast<ItemContext*>(data);
    if (!context.enabled) {
        return FALSE;
    }
    if (context.shortcut && context.actions->taken_elsewhere &&
        context.actions->taken_elsewhere(*context.shortcut)) {
        return FALSE;
    }
    act(context);
    return TRUE;
}

void free_context_cb(gpointer data, GClosure* /*closure*/) noexcept {
    delete static_cast<ItemContext*>(data);
}

void show_keys(GtkWidget* item, const KeyCombination& keys) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    if (child != nullptr && GTK_IS_ACCEL_LABEL(child)) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), keys.keyval, keys.modifiers);
    }
}

void bind_keys(GtkAccelGroup* accel_group, const KeyCombination& keys, const ItemContext& context) {
    GClosure* closure =
        g_cclosure_new(G_CALLBACK(accel_cb), new ItemContext(context), free_context_cb);
    gtk_accel_group_connect(accel_group, keys.keyval, keys.modifiers, GTK_ACCEL_VISIBLE, closure);
}

// The check items of one menu, whose marks are set again each time it is shown.
struct CheckMarks {
    std::shared_ptr<const MenuActions> actions;
    std::vector<std::pair<GtkWidget*, std::string>> items;
};

void set_mark(GtkWidget* item, bool checked) {
    // Setting the mark activates the item; only the user's activation is a command.
    g_signal_handlers_block_matched(item, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(activate_cb), nullptr);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked ? TRUE : FALSE);
    g_signal_handlers_unblock_matched(item, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                      reinterpret_cast<gpointer>(activate_cb), nullptr);
}

void menu_shown_cb(GtkWidget* /*menu*/, gpointer data) noexcept {
    const auto& marks = *static_cast<CheckMarks*>(data);
    if (!marks.actions->is_checked) {
        return;
    }
    for (const auto& [item, id] : marks.items) {
        set_mark(item, marks.actions->is_checked(id));
    }
}

void free_marks_cb(gpointer data, GClosure* /*closure*/) noexcept {
    delete static_cast<CheckMarks*>(data);
}

GtkWidget* make_check_item(const CheckItem& check, const ItemContext& context) {
    GtkWidget* item = gtk_check_menu_item_new_with_label(check.label.c_str());
    g_signal_connect_data(item, "activate", G_CALLBACK(activate_cb), new ItemContext(context),
                          free_context_cb, static_cast<GConnectFlags>(0));
    return item;
}

// Watches the menu's check items from now on, and sets their marks once.
void watch_marks(GtkWidget* menu, CheckMarks marks) {
    if (marks.items.empty()) {
        return;
    }
    auto* owned = new CheckMarks(std::move(marks));
    menu_shown_cb(menu, owned);
    g_signal_connect_data(menu, "show", G_CALLBACK(menu_shown_cb), owned, free_marks_cb,
                          static_cast<GConnectFlags>(0));
}

GtkWidget* make_item(const std::string& label, const ItemContext& context,
                     std::optional<KeyCombination> keys, bool bound, GtkAccelGroup* accel_group) {
    GtkWidget* item = gtk_menu_item_new_with_label(label.c_str());
    gtk_widget_set_sensitive(item, context.enabled);
    g_signal_connect_data(item, "activate", G_CALLBACK(activate_cb), new ItemContext(context),
                          free_context_cb, static_cast<GConnectFlags>(0));
    if (keys && gtk_accelerator_valid(keys->keyval, keys->modifiers)) {
        show_keys(item, *keys);
        if (bound) {
            bind_keys(accel_group, *keys, context);
        }
    }
    return item;
}

}  // namespace

std::optional<KeyCombination> key_combination(const Accelerator& accelerator) {
    const auto keyval = gdk_keyval(accelerator.key);
    if (!keyval) {
        return std::nullopt;
    }
    if (*keyval == GDK_KEY_equal && accelerator.shift) {
        // Shift and = is "+" on the US layout: bound as the character, the combination acts
        // wherever the user's layout has "+" (with or without Shift) and reads "Ctrl++".
        auto plain = accelerator;
        plain.shift = false;
        return KeyCombination{GDK_KEY_plus, modifier_mask(plain)};
    }
    return KeyCombination{*keyval, modifier_mask(accelerator)};
}

std::vector<MenuEntry> entries_shown(const std::vector<MenuEntry>& entries) {
    std::vector<MenuEntry> shown;
    for (const auto& entry : entries) {
        if (const auto* standard = std::get_if<StandardItem>(&entry)) {
            if (!has_counterpart(standard->role)) {
                continue;
            }
        }
        const bool separator = std::holds_alternative<Separator>(entry);
        if (separator && (shown.empty() || std::holds_alternative<Separator>(shown.back()))) {
            continue;
        }
        shown.push_back(entry);
    }
    if (!shown.empty() && std::holds_alternative<Separator>(shown.back())) {
        shown.pop_back();
    }
    return shown;
}

std::vector<KeyCombination> page_first_keys(const Menu& menu) {
    std::vector<KeyCombination> keys;
    for (const auto& submenu : menu.submenus) {
        for (const auto& entry : submenu.entries) {
            const auto* command = std::get_if<CommandItem>(&entry);
            if (command == nullptr || !command->page_first || !command->accelerator) {
                continue;
            }
            std::vector<std::string> texts = command->more_accelerators;
            texts.insert(texts.begin(), *command->accelerator);
            for (const auto& text : texts) {
                if (const auto accelerator = parse_accelerator(text)) {
                    if (const auto combination = key_combination(*accelerator)) {
                        keys.push_back(*combination);
                    }
                }
            }
        }
    }
    return keys;
}

GtkWidget* build_menu_bar(const Menu& menu, std::string_view product_name,
                          GtkAccelGroup* accel_group, std::shared_ptr<const MenuActions> actions) {
    GtkWidget* bar = gtk_menu_bar_new();
    // Its role already says it is a menu bar; its name says whose menus these are, which tells
    // it apart from any menu bar of the page in the same window. A name, so not translated.
    atk_object_set_name(gtk_widget_get_accessible(bar), std::string(product_name).c_str());
    for (const auto& submenu : menu.submenus) {
        const auto entries = entries_shown(submenu.entries);
        if (entries.empty() && !submenu.entries.empty()) {
            // Everything in it belongs to another desktop.
            continue;
        }
        GtkWidget* title = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        CheckMarks marks{actions, {}};
        for (const auto& entry : entries) {
            GtkWidget* item = nullptr;
            if (const auto* command = std::get_if<CommandItem>(&entry)) {
                ItemContext context{actions, command->id, command->enabled && submenu.enabled,
                                    std::nullopt};
                std::optional<KeyCombination> keys;
                if (command->accelerator) {
                    if (const auto accelerator = parse_accelerator(*command->accelerator)) {
                        keys = key_combination(*accelerator);
                        context.shortcut = control_shortcut(*accelerator);
                    }
                }
                item = make_item(command->label, context, keys, true, accel_group);
                for (const auto& more : command->more_accelerators) {
                    const auto accelerator = parse_accelerator(more);
                    const auto combination =
                        accelerator ? key_combination(*accelerator) : std::nullopt;
                    if (combination &&
                        gtk_accelerator_valid(combination->keyval, combination->modifiers)) {
                        ItemContext extra = context;
                        extra.shortcut = control_shortcut(*accelerator);
                        bind_keys(accel_group, *combination, extra);
                    }
                }
            } else if (const auto* standard = std::get_if<StandardItem>(&entry)) {
                const auto look = standard_look(standard->role, product_name);
                ItemContext context{actions, standard->role, submenu.enabled, std::nullopt};
                item = make_item(look.label, context, look.keys, look.bound, accel_group);
            } else if (const auto* check = std::get_if<CheckItem>(&entry)) {
                item = make_check_item(
                    *check, ItemContext{actions, check->id, submenu.enabled, std::nullopt});
                marks.items.emplace_back(item, check->id);
            } else {
                item = gtk_separator_menu_item_new();
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
        }
        watch_marks(items, std::move(marks));
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(title), items);
        gtk_widget_set_sensitive(title, submenu.enabled);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), title);
    }
    return bar;
}

}  // namespace vellomar::shell::gtk
