#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "shell/shell.h"

// Start at Login: an XDG autostart entry that starts the running program with --hidden. The
// program changes only an entry it wrote itself (it carries the marker line below); a file of
// the user's own at that place is left alone.

namespace vellomar::presence {

// The line that marks an entry as the program's own.
inline constexpr std::string_view autostart_marker = "X-Vellomar-Start-At-Login=true";

// The option that starts the program with its main window hidden.
inline constexpr std::string_view hidden_option = "--hidden";

// The entry's text for the program at `program` (an absolute path), or none when the path
// cannot be written into a desktop entry (not UTF-8, or holding a control character).
std::optional<std::string> autostart_entry(std::string_view program, std::string_view product_name,
                                           std::string_view icon_name);

// The Exec value that runs `program` with --hidden: the path quoted where the Desktop Entry
// Specification requires it, with "%" doubled.
std::string exec_value(std::string_view program);

// Whether the text is an entry the program wrote: its [Desktop Entry] group has the marker
// line.
bool is_our_entry(std::string_view text);

enum class AutostartState { Off, On, Foreign };

// Whether the entry exists and is ours; a file that cannot be read counts as not ours. Any
// thread.
AutostartState start_at_login_state(const shell::AppHandle& app);

// Turns Start at Login over: writes our entry where none is, removes ours; leaves a file that
// is not ours as it is, with a diagnostic line. Failures are diagnostic lines. Main thread.
void toggle_start_at_login(const shell::AppHandle& app);

}  // namespace vellomar::presence
