/*
 * Turns rows of the command table into the two menus the shell shows, the application menu and the
 * status icon's menu, and tells whether a check item carries its mark. Entries are collected in a
 * builder that the closing call empties into a submenu, so the order of the calls is the order on
 * screen. Both menus report identifiers from the same table, which lets one handler serve them.
 * Labels are translated while a menu is built and stored as text of its own.
 */
#include "menu/app_menu.h"

#include <string>
#include <utility>
#include <vector>

#include "common/translate.h"
#include "menu/commands.h"
#include "presence/autostart.h"

namespace vellomar::menu {

namespace {

using shell::MenuEntry;
using shell::StandardRole;

// A label of the command table in the user's language. The table's labels are string
// literals, so the view ends where the literal does.
std::string translated(std::string_view label) {
    // The pointer carries no length, so the text is read up to its terminator. A view cut from a
    // longer string would be looked up together with the text that follows it.
    return tr(label.data());
}

shell::CommandItem command_item(const Command& command) {
    shell::CommandItem item;
    item.id = std::string(command.id);
    item.label = translated(command.label);
    if (command.shortcut != nullptr) {
        // A system-wide combination wins over the accelerator text. Quick Compose is such a row:
        // the key shown is derived from the same shortcut object that is registered, so the two
        // stay equal.
        item.accelerator = shell::accelerator_text(*command.shortcut);
    } else if (command.accelerator) {
        item.accelerator = std::string(*command.accelerator);
    }
    // Zoom In, for example, brings CmdOrCtrl+= and CmdOrCtrl+numadd here; a row without further
    // combinations has an empty span and leaves the list empty.
    item.more_accelerators.assign(command.also_accelerators.begin(),
                                  command.also_accelerators.end());
    item.page_first = command.page_first;
    return item;
}

// Appends the entries of one submenu in order.
class SubmenuBuilder {
public:
    // Returns the builder by reference so that calls chain. This works on a temporary too, which
    // lives until the end of the full expression that calls finish.
    SubmenuBuilder& command(const Command& command) {
        m_entries.emplace_back(command_item(command));
        return *this;
    }

    SubmenuBuilder& standard(StandardRole role) {
        m_entries.emplace_back(shell::StandardItem{role});
        return *this;
    }

    SubmenuBuilder& separator() {
        m_entries.emplace_back(shell::Separator{});
        return *this;
    }

    // Passes on no state: the mark is looked up later by the same identifier, through
    // menu_item_checked.
    SubmenuBuilder& check(const Command& command) {
        m_entries.emplace_back(
            shell::CheckItem{std::string(command.id), translated(command.label)});
        return *this;
    }

    // Moves the entries out, so a builder serves for one submenu. The title is used as given:
    // callers translate it first, except for the program's name.
    shell::Submenu finish(std::string_view title) {
        return shell::Submenu{std::string(title), true, std::move(m_entries)};
    }

private:
    std::vector<MenuEntry> m_entries;
};

}  // namespace

shell::Menu build_menu() {
    shell::Menu menu;
    // Settings needs no special treatment in this submenu: its identifier starts with the
    // navigation prefix, so activating it loads the path that follows.
    menu.submenus.push_back(SubmenuBuilder()
                                .standard(StandardRole::About)
                                .separator()
                                .command(command::settings)
                                .separator()
                                .standard(StandardRole::Services)
                                .separator()
                                .standard(StandardRole::Hide)
                                .standard(StandardRole::HideOthers)
                                .standard(StandardRole::ShowAll)
                                .separator()
                                .standard(StandardRole::Quit)
                                .separator()
                                .check(command::start_at_login)
                                .finish("Vellomar"));
    menu.submenus.push_back(SubmenuBuilder()
                                .command(command::new_post)
                                .command(command::quick_compose)
                                .separator()
                                .standard(StandardRole::CloseWindow)
                                .separator()
                                .command(command::print)
                                .finish(tr("File")));
    menu.submenus.push_back(SubmenuBuilder()
                                .standard(StandardRole::Undo)
                                .standard(StandardRole::Redo)
                                .separator()
                                .standard(StandardRole::Cut)
                                .standard(StandardRole::Copy)
                                .standard(StandardRole::Paste)
                                .standard(StandardRole::SelectAll)
                                .separator()
                                .command(command::find)
                                .finish(tr("Edit")));
    menu.submenus.push_back(SubmenuBuilder()
                                .command(command::back)
                                .command(command::forward)
                                .command(command::reload)
                                .separator()
                                .command(command::open_browser)
                                .separator()
                                .standard(StandardRole::ToggleFullScreen)
                                .separator()
                                .command(command::zoom_in)
                                .command(command::zoom_out)
                                .command(command::actual_size)
                                .separator()
                                .command(command::caret_browsing)
                                .finish(tr("View")));
    // A named builder, because the rows come from a loop. Their order in the table gives the order
    // here, from CmdOrCtrl+1 for Today to CmdOrCtrl+8 for Connect your AI.
    SubmenuBuilder go;
    for (const auto& destination : go_commands) {
        go.command(destination);
    }
    menu.submenus.push_back(go.finish(tr("Go")));
    menu.submenus.push_back(SubmenuBuilder()
                                .standard(StandardRole::Minimize)
                                .standard(StandardRole::Zoom)
                                .separator()
                                .command(command::show_main)
                                .finish(tr("Window")));
    menu.submenus.push_back(SubmenuBuilder().command(command::help).finish(tr("Help")));
    return menu;
}

std::vector<shell::MenuEntry> status_icon_menu() {
    // Starts from the full item and overrides what differs, so the identifier stays the one the
    // dispatch knows. The label is a parameter because the Window menu's plain "Vellomar" reads
    // "Show Vellomar" here.
    const auto item = [](const Command& command, std::string_view label) {
        auto entry = command_item(command);
        entry.label = std::string(label);
        // The icon's menu shows no key equivalents: no window is in front to take the keys.
        entry.accelerator.reset();
        // The further combinations are a separate list and have to go as well, or a row such as
        // Zoom In would bring its extra keys along.
        entry.more_accelerators.clear();
        return shell::MenuEntry{std::move(entry)};
    };
    // The vector copies its elements out of the braced list, so MenuEntry has to stay copyable.
    return {
        item(command::show_main, tr("Show Vellomar")),
        item(command::new_post, translated(command::new_post.label)),
        item(command::quick_compose, translated(command::quick_compose.label)),
        shell::Separator{},
        shell::CheckItem{std::string(command::start_at_login.id),
                         translated(command::start_at_login.label)},
        shell::Separator{},
        shell::StandardItem{StandardRole::Quit},
    };
}

bool menu_item_checked(const shell::AppHandle& app, std::string_view id) {
    if (id == command::start_at_login.id) {
        // Asked anew on each call, with no copy kept here. Just the state On gives the mark;
        // whatever else is reported leaves the item unmarked.
        return presence::start_at_login_state(app) == presence::AutostartState::On;
    }
    // Identifiers without a check state end here, so a new check item needs its own branch above.
    return false;
}

}  // namespace vellomar::menu
