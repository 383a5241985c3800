/*
 * Turns a second launch's arguments and environment into what is sent to the running instance,
 * undoes the argument marking on arrival, and derives the bus object path and the program path by
 * text alone.
 */
#include "launch/hand_over.h"

#include <utility>

namespace vellomar::launch {

namespace {

constexpr std::string_view startup_id_variable = "DESKTOP_STARTUP_ID=";

}  // namespace

std::vector<std::string> forwarded_arguments(const std::vector<std::string>& args,
                                             std::string_view fallback_program) {
    std::vector<std::string> sent;
    sent.reserve(args.size() + 2);
    sent.emplace_back(args.empty() ? std::string(fallback_program) : args.front());
    sent.emplace_back(forwarded_marker);
    // Stepping past the first element of an empty vector would be undefined, so no arguments gives
    // just the fallback program and the marker.
    if (!args.empty()) {
        sent.insert(sent.end(), args.begin() + 1, args.end());
    }
    return sent;
}

std::vector<std::string> received_arguments(std::vector<std::string> args) {
    // Only the second element is looked at, so a marker the user typed survives: "app -- -- x"
    // becomes "app -- x".
    if (args.size() >= 2 && args[1] == forwarded_marker) {
        args.erase(args.begin() + 1);
    }
    return args;
}

std::string application_object_path(std::string_view identifier) {
    std::string path = "/";
    for (const char c : identifier) {
        // For example, "org.example.my-app" gives "/org/example/my_app"; an empty identifier gives
        // "/".
        path.push_back(c == '.' ? '/' : c == '-' ? '_' : c);
    }
    return path;
}

SentEnvironment sent_environment(std::vector<std::string> variables) {
    SentEnvironment sent;
    sent.variables.reserve(variables.size());
    for (auto& variable : variables) {
        if (variable.starts_with(startup_id_variable)) {
            // An empty id is no id; it stays where it is, as the toolkit leaves it.
            if (variable.size() > startup_id_variable.size()) {
                // If the variable occurs more than once, the last non-empty id wins and none of
                // those entries is passed on.
                sent.startup_id = variable.substr(startup_id_variable.size());
                continue;
            }
        }
        sent.variables.push_back(std::move(variable));
    }
    return sent;
}

std::filesystem::path program_beside(const std::filesystem::path& launcher,
                                     const std::filesystem::path& relative) {
    // Symbolic links are not followed: "/opt/a/bin/run" with "../lib/app" gives "/opt/a/lib/app".
    return (launcher.parent_path() / relative).lexically_normal();
}

}  // namespace vellomar::launch
