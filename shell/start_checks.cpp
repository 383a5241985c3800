/*
 * Tests the folders a launch depends on and returns a ready sentence for the first obstacle found,
 * or nullopt when there is none. The home folder must already exist, whereas a data folder may be
 * missing as long as its nearest existing ancestor is a directory. Nothing is created here, and
 * file system errors come back as text, not exceptions.
 */
#include "shell/start_checks.h"

#include <filesystem>
#include <system_error>

#include "shell/shell.h"

namespace vellomar::shell {

namespace fs = std::filesystem;

std::optional<std::string> home_folder_problem(std::string_view home) {
    if (home.empty()) {
        return "the home folder is not set";
    }
    const fs::path path(home);
    const std::string named = "the home folder " + path.string();
    if (!path.is_absolute()) {
        return named + " is not an absolute path";
    }
    std::error_code error;
    const auto status = fs::status(path, error);
    // This test comes before the one on error, because status can set the error code for a missing
    // path too, and that would read as "cannot be read".
    if (status.type() == fs::file_type::not_found) {
        return named + " does not exist";
    }
    if (error) {
        return named + " cannot be read: " + error.message();
    }
    if (status.type() != fs::file_type::directory) {
        return named + " is not a folder";
    }
    return std::nullopt;
}

std::optional<std::string> data_folder_problem(std::string_view what, std::string_view folder) {
    const fs::path path(folder);
    // Climbs from the folder towards the root until something exists. For "/a/b/c" with only "/a"
    // present, c and b are passed over and "/a" decides. A relative path runs out at the empty
    // path and reports no problem.
    for (fs::path part = path; !part.empty(); part = part.parent_path()) {
        std::error_code error;
        const auto status = fs::status(part, error);
        if (status.type() == fs::file_type::not_found) {
            // The root is its own parent, so without this break the loop would never end.
            if (part == part.parent_path()) {
                break;
            }
            continue;
        }
        if (error) {
            return "the " + std::string(what) + " folder " + path.string() +
                   " cannot be read: " + error.message();
        }
        if (status.type() != fs::file_type::directory) {
            return "the " + std::string(what) + " folder " + path.string() +
                   " cannot be made: " + part.string() + " is not a folder";
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::string unanswered_instance_line(const std::vector<std::string>& args) {
    const std::string line =
        "Vellomar is already running but not answering (the D-Bus session bus does not answer): ";
    if (urls_from_arguments(args).empty()) {
        return line + "this launch was given no link";
    }
    return line + "the link given to this launch was not delivered";
}

}  // namespace vellomar::shell
