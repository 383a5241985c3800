#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/run.h"
#include "common/startup_trace.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
    vellomar::trace_startup("process-start");
    // The program's own options are answered before the shell exists: no display, no session
    // bus, no single-instance registration.
    const std::vector<std::string> args(argv, argv + argc);
    const auto command = vellomar::app::parse_command_line(args);
    if (command.action != vellomar::app::LaunchAction::Run) {
        return vellomar::app::answer_command_line(command);
    }
    return vellomar::app::run(vellomar::shell::gtk::make_gtk_backend(argc, argv), args,
                              vellomar::app::LaunchOptions{.hidden = command.hidden});
}
