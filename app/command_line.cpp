#include "app/command_line.h"

#include <cstdio>

#include "common/diagnostics.h"
#include "config/app_config.h"
#include "launch/options.h"
#include "service/build_settings.h"

namespace vellomar::app {

namespace {

// Options the running program acts on itself; they are left to it like links. The shell
// toggles the Quick Compose window for this one, in the running instance when there is one.
// "--hidden" starts the program with its main window hidden.
constexpr std::string_view program_options[] = {launch::quick_compose_option, "--hidden"};

bool is_program_option(std::string_view arg) {
    for (const auto option : program_options) {
        if (arg == option) {
            return true;
        }
    }
    return false;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine command;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            break;
        }
        if (arg == "--hidden") {
            command.hidden = true;
        }
        // A lone "-" is not an option; neither is anything else without a leading dash.
        if (arg.size() < 2 || arg.front() != '-' || is_program_option(arg)) {
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            return {LaunchAction::ShowHelp, {}};
        }
        if (arg == "--version") {
            return {LaunchAction::ShowVersion, {}};
        }
        return {LaunchAction::UnknownOption, arg};
    }
    return command;
}

std::string help_text() {
    const auto& config = config::app_config();
    return "Usage: " + config.package_name + " [--hidden] [--quick-compose] [LINK...]\n" +
           "\n"
           "Opens " +
           config.product_name + ", the desktop client of the " + config.product_name +
           " service.\n"
           "A vellomar: link, such as the one the browser opens at the end of a sign-in, is\n"
           "handed to the program. When the program is already running, a new launch hands\n"
           "its links to the running instance, brings its window to the front and exits.\n"
           "\n"
           "Options:\n"
           "      --hidden         start with the main window hidden (minimised where the\n"
           "                       desktop shows no status icons), as Start at Login does\n"
           "      --quick-compose  open or hide the Quick Compose window, as Ctrl+Alt+P does,\n"
           "                       starting the program first when it is not running\n"
           "  -h, --help           show this help and exit\n"
           "      --version        show the version and the service address it was built for\n";
}

std::string version_text() {
    const auto& config = config::app_config();
    // Which service a build talks to is fixed when it is built; a bug report needs both.
    return config.product_name + " " + config.version +
           "\nservice: " + std::string(service::built_in_base_text) + "\n";
}

std::string unknown_option_text(std::string_view option) {
    std::string text = "unknown option: ";
    text.append(option);
    text.append(" (" + config::app_config().package_name + " --help lists the options)");
    return text;
}

int answer_command_line(const CommandLine& command) {
    std::string text;
    switch (command.action) {
        case LaunchAction::Run:
            return 0;
        case LaunchAction::UnknownOption:
            log_line(unknown_option_text(command.option));
            return 2;
        case LaunchAction::ShowHelp:
            text = help_text();
            break;
        case LaunchAction::ShowVersion:
            text = version_text();
            break;
    }
    // A full disk or a closed pipe must not pass for a printed answer.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        log_line("cannot write to standard output");
        return 1;
    }
    return 0;
}

}  // namespace vellomar::app
