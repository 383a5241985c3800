#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellomar::app {

// What a launch's arguments ask for. The program's own options are answered before the shell
// starts, so they need no display and no session bus and never reach a running instance.
enum class LaunchAction {
    Run,  // start, or hand the launch's links to the running instance
    ShowHelp,
    ShowVersion,
    UnknownOption,
};

struct CommandLine {
    LaunchAction action = LaunchAction::Run;
    // The argument that was not understood, for UnknownOption.
    std::string option;
    // "--hidden" came before any "--": the main window starts hidden.
    bool hidden = false;
};

// Reads a launch's arguments, the program's name first. The first option decides; an argument
// that does not start with "-" (a link, as a rule), "--quick-compose" and every argument after
// "--" are left to the program. Any thread.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The texts of the answers: the usage, the product name and version with the service address
// the build is for, and the diagnostic line
// (without its prefix) for an unknown option.
std::string help_text();
std::string version_text();
std::string unknown_option_text(std::string_view option);

// Answers an action other than Run: the help or the version on standard output (status 0),
// or one diagnostic line on standard error for an unknown option (status 2).
int answer_command_line(const CommandLine& command);

}  // namespace vellomar::app
