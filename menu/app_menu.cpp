#include "menu/app_menu.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "menu/commands.h"
#include "presence/autostart.h"

namespace vellomar::menu {

namespace {

using shell::MenuEntry;
using shell::StandardRole;

// Appends entries to one submenu, keeping the first error a creation reports.
class SubmenuBuilder {
public:
    explicit SubmenuBuilder(shell::MenuFactory& factory) : m_factory(factory) {}

    SubmenuBuilder& command(const Command& command) {
        if (command.shortcut != nullptr) {
            const auto accelerator = shell::accelerator_text(*command.shortcut);
            return add(m_factory.command_item(command.id, command.label, true, accelerator));
        }
        add(m_factory.command_item(command.id, command.label, true, command.accelerator));
        if (auto* item = last_command(); item != nullptr && item->id == command.id) {
            item->more_accelerators.assign(command.also_accelerators.begin(),
                                           command.also_accelerators.end());
            item->page_first = command.page_first;
        }
        return *this;
    }

    SubmenuBuilder& standard(StandardRole role) { return add(m_factory.standard_item(role)); }

    SubmenuBuilder& separator() { return add(m_factory.separator()); }

    SubmenuBuilder& check(const Command& command) {
        return add(shell::MenuEntry{
            shell::CheckItem{std::string(command.id), std::string(command.label)}});
    }

    Result<shell::Submenu> finish(std::string_view title) {
        if (m_error) {
            return Unexpected{*m_error};
        }
        return m_factory.submenu(title, true, std::move(m_entries));
    }

private:
    shell::CommandItem* last_command() {
        if (m_error || m_entries.empty()) {
            return nullptr;
        }
        return std::get_if<shell::CommandItem>(&m_entries.back());
    }

    SubmenuBuilder& add(Result<MenuEntry> entry) {
        if (m_error) {
            return *this;
        }
        if (!entry) {
            m_error = entry.error();
        } else {
            m_entries.push_back(std::move(*entry));
        }
        return *this;
    }

    shell::MenuFactory& m_factory;
    std::vector<MenuEntry> m_entries;
    std::optional<Error> m_error;
};

}  // namespace

Result<shell::Menu> build_menu(const shell::AppHandle& app) {
    shell::MenuFactory& factory = app->menu_factory();
    std::vector<shell::Submenu> submenus;
    const auto add = [&submenus](Result<shell::Submenu> submenu) -> std::optional<Error> {
        if (!submenu) {
            return submenu.error();
        }
        submenus.push_back(std::move(*submenu));
        return std::nullopt;
    };

    if (auto e = add(SubmenuBuilder(factory)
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
                         .finish("Vellomar"))) {
        return Unexpected{*e};
    }
    if (auto e = add(SubmenuBuilder(factory)
                         .command(command::new_post)
                         .command(command::quick_compose)
                         .separator()
                         .standard(StandardRole::CloseWindow)
                         .separator()
                         .command(command::print)
                         .finish("File"))) {
        return Unexpected{*e};
    }
    if (auto e = add(SubmenuBuilder(factory)
                         .standard(StandardRole::Undo)
                         .standard(StandardRole::Redo)
                         .separator()
                         .standard(StandardRole::Cut)
                         .standard(StandardRole::Copy)
                         .standard(StandardRole::Paste)
                         .standard(StandardRole::SelectAll)
                         .separator()
                         .command(command::find)
                         .finish("Edit"))) {
        return Unexpected{*e};
    }
    if (auto e = add(SubmenuBuilder(factory)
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
                         .finish("View"))) {
        return Unexpected{*e};
    }
    SubmenuBuilder go(factory);
    for (const auto& destination : go_commands) {
        go.command(destination);
    }
    if (auto e = add(go.finish("Go"))) {
        return Unexpected{*e};
    }
    if (auto e = add(SubmenuBuilder(factory)
                         .standard(StandardRole::Minimize)
                         .standard(StandardRole::Zoom)
                         .separator()
                         .command(command::show_main)
                         .finish("Window"))) {
        return Unexpected{*e};
    }
    if (auto e = add(SubmenuBuilder(factory).command(command::help).finish("Help"))) {
        return Unexpected{*e};
    }
    return factory.menu(std::move(submenus));
}

std::vector<shell::MenuEntry> status_icon_menu() {
    const auto item = [](const Command& command, std::string_view label) {
        return shell::MenuEntry{
            shell::CommandItem{std::string(command.id), std::string(label), true, std::nullopt}};
    };
    return {
        item(command::show_main, "Show Vellomar"),
        item(command::new_post, command::new_post.label),
        item(command::quick_compose, command::quick_compose.label),
        shell::Separator{},
        shell::CheckItem{std::string(command::start_at_login.id),
                         std::string(command::start_at_login.label)},
        shell::Separator{},
        shell::StandardItem{StandardRole::Quit},
    };
}

bool menu_item_checked(const shell::AppHandle& app, std::string_view id) {
    if (id == command::start_at_login.id) {
        return presence::start_at_login_state(app) == presence::AutostartState::On;
    }
    return false;
}

}  // namespace vellomar::menu
