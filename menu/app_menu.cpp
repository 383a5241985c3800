#include "menu/app_menu.h"

#include <string>
#include <utility>
#include <vector>

#include "menu/commands.h"

namespace vellomar::menu {

namespace {

using shell::MenuEntry;
using shell::StandardRole;

shell::CommandItem command_item(const Command& command) {
    shell::CommandItem item;
    item.id = std::string(command.id);
    item.label = std::string(command.label);
    if (command.shortcut != nullptr) {
        item.accelerator = shell::accelerator_text(*command.shortcut);
    } else if (command.accelerator) {
        item.accelerator = std::string(*command.accelerator);
    }
    item.more_accelerators.assign(command.also_accelerators.begin(),
                                  command.also_accelerators.end());
    item.page_first = command.page_first;
    return item;
}

// Appends the entries of one submenu in order.
class SubmenuBuilder {
public:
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

    shell::Submenu finish(std::string_view title) {
        return shell::Submenu{std::string(title), true, std::move(m_entries)};
    }

private:
    std::vector<MenuEntry> m_entries;
};

}  // namespace

shell::Menu build_menu() {
    shell::Menu menu;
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
                                .finish("Vellomar"));
    menu.submenus.push_back(SubmenuBuilder()
                                .command(command::new_post)
                                .command(command::quick_compose)
                                .separator()
                                .standard(StandardRole::CloseWindow)
                                .separator()
                                .command(command::print)
                                .finish("File"));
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
                                .finish("Edit"));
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
                                .finish("View"));
    SubmenuBuilder go;
    for (const auto& destination : go_commands) {
        go.command(destination);
    }
    menu.submenus.push_back(go.finish("Go"));
    menu.submenus.push_back(SubmenuBuilder()
                                .standard(StandardRole::Minimize)
                                .standard(StandardRole::Zoom)
                                .separator()
                                .command(command::show_main)
                                .finish("Window"));
    menu.submenus.push_back(SubmenuBuilder().command(command::help).finish("Help"));
    return menu;
}

}  // namespace vellomar::menu
