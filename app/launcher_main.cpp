#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/command_line.h"
#include "common/diagnostics.h"
#include "config/app_config.h"
#include "launch/hand_over.h"
#include "shell/launcher/launcher_glib.h"

// What users, the desktop entry and the link handler start. It answers the program's own
// options itself and hands every other launch to the running instance; only when none runs
// does it become the full program, which it finds at a fixed place beside itself.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    if (const auto command = vellomar::app::parse_command_line(args);
        command.action != vellomar::app::LaunchAction::Run) {
        return vellomar::app::answer_command_line(command);
    }
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        vellomar::log_line("cannot find the program: " + error.message());
        return 1;
    }
    return vellomar::shell::launcher::hand_over_or_start(
        argv, vellomar::config::app_config().identifier,
        vellomar::launch::program_beside(self, VELLOMAR_PROGRAM_FROM_LAUNCHER));
}
