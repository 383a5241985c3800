#pragma once

#include <string>

#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The desktop's autostart folder ($XDG_CONFIG_HOME/autostart) and the running program.
class AutostartFolder final : public Autostart {
public:
    // `entry_name` is the file name the application's entry has there; `started_as` the name
    // the launch gave the program (its first argument).
    AutostartFolder(std::string entry_name, std::string started_as);

    Result<AutostartPlace> place() override;

private:
    std::string m_entry_name;
    std::string m_started_as;
};

}  // namespace vellomar::shell::gtk
