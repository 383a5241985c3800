/*
 * Finds a command by scanning the table in order; Go submenu rows are not in it.
 */
#include "menu/commands.h"

namespace vellomar::menu {

const Command* find_command(std::string_view id) {
    for (const Command* command : commands) {
        if (command->id == id) {
            return command;
        }
    }
    return nullptr;
}

}  // namespace vellomar::menu
