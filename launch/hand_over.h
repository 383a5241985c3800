#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::launch {

// How long the session bus may take to answer a new connection before a launch goes on
// without it.
inline constexpr int session_bus_wait_ms = 3000;

// An address no connection can be made to. Once the bus has stayed silent, the launch and
// every process it starts use it, so no later attempt waits again.
inline constexpr std::string_view unreachable_bus = "disabled:";

// Put right after the program in the arguments a second launch sends. The sending side's
// option parser then leaves every argument after it as it is, and the running instance takes
// the marker out again.
inline constexpr std::string_view forwarded_marker = "--";

// The arguments a second launch sends, from its own (the program first): the program (or
// `fallback_program` when there are none), the marker, then every other argument unchanged.
std::vector<std::string> forwarded_arguments(const std::vector<std::string>& args,
                                             std::string_view fallback_program);

// The arguments the running instance acts on, from those a second launch sent: the marker
// right after the program is taken out; nothing else is.
std::vector<std::string> received_arguments(std::vector<std::string> args);

// The object path of the application's interface on the bus for the identifier:
// "/" then the identifier with "." as "/" and "-" as "_".
std::string application_object_path(std::string_view identifier);

// The launching process's environment as a second launch sends it, and the startup
// notification id it carries apart. The id is taken out of the environment, as the toolkit
// takes it at start-up, so only the id itself reaches the running instance.
struct SentEnvironment {
    std::vector<std::string> variables;  // "NAME=value", in their order
    std::optional<std::string> startup_id;
};

// Splits `variables` ("NAME=value" each): a non-empty DESKTOP_STARTUP_ID becomes the
// startup id; every other variable stays, in order. The caller checks the id's encoding.
SentEnvironment sent_environment(std::vector<std::string> variables);

// The full program beside the launcher: `relative` (from the launcher's folder) resolved
// against the folder of `launcher`, without "." and ".." steps.
std::filesystem::path program_beside(const std::filesystem::path& launcher,
                                     const std::filesystem::path& relative);

}  // namespace vellomar::launch
