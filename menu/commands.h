#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "common/translate.h"
#include "menu/quick_compose.h"
#include "shell/keys.h"

// The menu's commands in one table: the identifier an item reports, its label and key
// equivalent, and what the dispatch does with it. The menu takes its command items from here
// and the dispatch looks identifiers up here, so the two cannot drift apart.

namespace vellomar::menu {

// What a command does when its item is activated.
enum class Action {
    // Loads a service path in the main window: the path after the navigation prefix of the
    // identifier, or the command's `path`.
    Navigate,
    QuickCompose,
    Back,
    Forward,
    Reload,
    OpenInBrowser,
    Help,
    ShowMainWindow,
    // These act on the focused window (the main window when none has the focus).
    Find,
    Print,
    ZoomIn,
    ZoomOut,
    ActualSize,
    // Turns caret browsing on or off in every window, and remembers the choice.
    CaretBrowsing,
    // Turns the autostart entry on or off; shown as a check item.
    StartAtLogin,
};

struct Command {
    std::string_view id;
    // The English label, marked for the catalogue and translated where the menu is built.
    std::string_view label;
    // The key equivalent in the accelerator notation, if any.
    std::optional<std::string_view> accelerator;
    Action action;
    // For Navigate with an identifier without the navigation prefix: the service path.
    std::string_view path = {};
    // A key equivalent defined as a system-wide combination; it takes the place of
    // `accelerator`.
    const shell::Shortcut* shortcut = nullptr;
    // Further combinations that act as `accelerator` does, without being shown.
    std::span<const std::string_view> also_accelerators = {};
    // The page in front may take the key first; the item acts on the key only when the page
    // did not handle it (pages with their own find, print or zoom keep those keys).
    bool page_first = false;
};

// A navigation command's identifier is this prefix followed by a service path.
inline constexpr std::string_view navigation_prefix = "go:";

namespace command {

inline constexpr Command settings{"go:/app/settings", translatable("Settings\u2026"), "CmdOrCtrl+,",
                                  Action::Navigate};
inline constexpr Command new_post{"new-post", translatable("New Post"), "CmdOrCtrl+N",
                                  Action::Navigate, "/app/compose"};
inline constexpr Command quick_compose{
    "quick-compose",        translatable("Quick Compose"), std::nullopt, Action::QuickCompose, {},
    &quick_compose_shortcut};
inline constexpr Command back{"back", translatable("Back"), "CmdOrCtrl+[", Action::Back};
inline constexpr Command forward{"forward", translatable("Forward"), "CmdOrCtrl+]",
                                 Action::Forward};
inline constexpr Command reload{"reload", translatable("Reload"), "CmdOrCtrl+R", Action::Reload};
inline constexpr Command open_browser{"open-browser", translatable("Open in Browser"),
                                      "CmdOrCtrl+Shift+O", Action::OpenInBrowser};
// Ctrl+0 reaches a page first too, so a viewer or a map keeps its own "actual size" key.
inline constexpr Command show_main{.id = "show-main",
                                   .label = "Vellomar",
                                   .accelerator = "CmdOrCtrl+0",
                                   .action = Action::ShowMainWindow,
                                   .page_first = true};
inline constexpr Command help{"help", translatable("Vellomar Help"), std::nullopt, Action::Help};

inline constexpr Command print{.id = "print",
                               .label = translatable("Print\u2026"),
                               .accelerator = "CmdOrCtrl+P",
                               .action = Action::Print,
                               .page_first = true};
inline constexpr Command find{.id = "find",
                              .label = translatable("Find\u2026"),
                              .accelerator = "CmdOrCtrl+F",
                              .action = Action::Find,
                              .page_first = true};
// Ctrl+= is Ctrl+Plus without Shift on the US layout; the keypad's + and - zoom as well.
inline constexpr std::string_view zoom_in_keys[] = {"CmdOrCtrl+=", "CmdOrCtrl+numadd"};
inline constexpr std::string_view zoom_out_keys[] = {"CmdOrCtrl+numsub"};
// A document viewer, a map or an editor zooms its own content with these keys: the page has
// them first, and the window zooms only when the page leaves them.
inline constexpr Command zoom_in{.id = "zoom-in",
                                 .label = translatable("Zoom In"),
                                 .accelerator = "CmdOrCtrl+Plus",
                                 .action = Action::ZoomIn,
                                 .also_accelerators = zoom_in_keys,
                                 .page_first = true};
inline constexpr Command zoom_out{.id = "zoom-out",
                                  .label = translatable("Zoom Out"),
                                  .accelerator = "CmdOrCtrl+-",
                                  .action = Action::ZoomOut,
                                  .also_accelerators = zoom_out_keys,
                                  .page_first = true};
// The usual Ctrl+0 belongs to the Window menu's "Vellomar".
inline constexpr Command actual_size{"actual-size", translatable("Actual Size"), std::nullopt,
                                     Action::ActualSize};
inline constexpr Command start_at_login{"start-at-login", translatable("Start at Login"),
                                        std::nullopt, Action::StartAtLogin};

// F7 is the key browsers give caret browsing.
inline constexpr Command caret_browsing{"caret-browsing", translatable("Caret Browsing"), "F7",
                                        Action::CaretBrowsing};

}  // namespace command

// The Go submenu, in order; each row's identifier is the navigation prefix and its path.
inline constexpr std::array<Command, 8> go_commands = {{
    {"go:/app/inbox", translatable("Today"), "CmdOrCtrl+1", Action::Navigate},
    {"go:/app/compose", translatable("Compose"), "CmdOrCtrl+2", Action::Navigate},
    {"go:/app/discover", translatable("Discover"), "CmdOrCtrl+3", Action::Navigate},
    {"go:/app/calendar", translatable("Calendar"), "CmdOrCtrl+4", Action::Navigate},
    {"go:/app/agents", translatable("Editors"), "CmdOrCtrl+5", Action::Navigate},
    {"go:/app/insights", translatable("Insights"), "CmdOrCtrl+6", Action::Navigate},
    {"go:/app/profiles", translatable("Profiles"), "CmdOrCtrl+7", Action::Navigate},
    {"go:/app/connect", translatable("Connect your AI"), "CmdOrCtrl+8", Action::Navigate},
}};

// Every command outside the Go submenu.
inline constexpr std::array<const Command*, 16> commands = {
    &command::settings, &command::new_post,    &command::quick_compose,  &command::back,
    &command::forward,  &command::reload,      &command::open_browser,   &command::show_main,
    &command::help,     &command::print,       &command::find,           &command::zoom_in,
    &command::zoom_out, &command::actual_size, &command::caret_browsing, &command::start_at_login,
};

// The command with this identifier, compared byte for byte; null for none.
const Command* find_command(std::string_view id);

}  // namespace vellomar::menu
