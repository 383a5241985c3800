#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Checks a launch makes before anything of the engine starts, and the lines it gives.

namespace vellomar::shell {

// What is wrong with the user's home folder for the program, or nothing: it must be set, be
// an absolute path and name an existing folder.
std::optional<std::string> home_folder_problem(std::string_view home);

// What is wrong with a folder the program keeps its files in (data, cache, configuration),
// or nothing: where it does not exist yet, the nearest part of its path that exists must be a
// folder, so that it can be made.
std::optional<std::string> data_folder_problem(std::string_view what, std::string_view folder);

// The line of a launch that finds the program running, holding its lock, while the session bus
// does not answer: nothing can be handed over, and a link it was given is lost.
std::string unanswered_instance_line(const std::vector<std::string>& args);

}  // namespace vellomar::shell
