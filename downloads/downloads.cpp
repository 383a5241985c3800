#include "downloads/downloads.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include <sys/statvfs.h>
#include <unistd.h>

#include "common/diagnostics.h"
#include "common/main_thread.h"
#include "common/translate.h"
#include "downloads/file_names.h"
#include "url/redact.h"

namespace vellomar::downloads {

namespace {

// The final name of a path, for the user and the log.
std::string file_name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

bool entry_exists(const std::filesystem::path& path) {
    std::error_code error;
    // A dangling symbolic link counts: writing through it would create its target.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) {
        // Unknown is not free.
        return error != std::errc::no_such_file_or_directory;
    }
    return std::filesystem::exists(status);
}

void open_folder(const shell::AppHandle& app, const std::string& folder) {
    const std::string address = file_url(folder);
    if (auto opened = app->opener().open_url(address); !opened) {
        const auto parsed = url::parse(address);
        log_line("could not open " + (parsed ? url::redacted(*parsed) : address) + ": " +
                 opened.error().message);
    }
}

// TRANSLATORS: the reasons a download failed, shown under "Couldn't download {file}".
constexpr std::string_view folder_full = translatable("the Downloads folder is full");
constexpr std::string_view folder_read_only = translatable("the Downloads folder is read-only");
constexpr std::string_view folder_missing = translatable("the Downloads folder is missing");

// What the folder's state says of a failed write, when the error itself did not.
std::string_view folder_problem(const std::string& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        return folder_missing;
    }

    struct statvfs info {};

    if (::statvfs(folder.c_str(), &info) == 0) {
        if ((info.f_flag & ST_RDONLY) != 0) {
            return folder_read_only;
        }
        if (info.f_bavail == 0) {
            return folder_full;
        }
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return folder_read_only;
    }
    return {};
}

std::string_view problem_of_error(int number) {
    switch (number) {
        case ENOSPC:
        case EDQUOT:
            return folder_full;
        case EROFS:
        case EACCES:
        case EPERM:
            return folder_read_only;
        case ENOENT:
        case ENOTDIR:
            return folder_missing;
        default:
            return {};
    }
}

}  // namespace

struct DownloadSaver::Running {
    std::set<std::string, std::less<>> paths;
    unsigned long finished = 0;
    unsigned long failed = 0;
};

DownloadSaver::DownloadSaver() : m_running(std::make_shared<Running>()) {}

shell::facility::Downloads DownloadSaver::facility() const {
    const DownloadSaver saver = *this;
    return shell::facility::Downloads{
        [saver](const shell::AppHandle& app, const shell::DownloadRequest& request) {
            return saver.start(app, request);
        },
        [saver](const shell::AppHandle& app, const shell::DownloadRequest& request,
                const std::string& path,
                const shell::DownloadResult& result) { saver.end(app, request, path, result); }};
}

std::string download_folder(const shell::DownloadRequest& request) {
    return request.downloads_folder.empty() ? request.home_folder : request.downloads_folder;
}

std::optional<std::string> DownloadSaver::start(const shell::AppHandle& app,
                                                const shell::DownloadRequest& request) const {
    assert_main_thread();
    const std::filesystem::path folder = download_folder(request);
    const std::string name_for_log = clean_file_name(request.suggested_name, max_file_name_bytes);
    if (folder.empty() || !folder.is_absolute()) {
        log_line("download of " + name_for_log + " refused: no folder to save it in");
        announce_failure(app, name_for_log, translatable("there is no folder to save it in"));
        return std::nullopt;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        log_line("download of " + name_for_log + " refused: cannot make the folder " +
                 folder.string() + ": " + error.message());
        const std::string_view problem = problem_of_error(error.value());
        announce_failure(app, name_for_log,
                         problem.empty() || problem == folder_missing
                             ? translatable("the Downloads folder is missing and cannot be made")
                             : std::string(problem));
        return std::nullopt;
    }
    const std::size_t suffix = request.running_suffix.size();
    const std::size_t max_bytes = suffix < max_file_name_bytes ? max_file_name_bytes - suffix : 1;
    const std::string name = clean_file_name(request.suggested_name, max_bytes);
    const auto taken = [&](std::string_view candidate) {
        const std::filesystem::path path = folder / std::string(candidate);
        if (m_running->paths.contains(path.string())) {
            return true;
        }
        std::filesystem::path running = path;
        running += request.running_suffix;
        return entry_exists(path) || (!request.running_suffix.empty() && entry_exists(running));
    };
    auto chosen = free_file_name(name, taken, max_bytes);
    if (!chosen) {
        log_line("download of " + name + " refused: every variant of the name is taken");
        announce_failure(app, name, translatable("every variant of its name is taken"));
        return std::nullopt;
    }
    std::string path = (folder / *chosen).string();
    m_running->paths.insert(path);
    return path;
}

void DownloadSaver::end(const shell::AppHandle& app, const shell::DownloadRequest& request,
                        const std::string& path, const shell::DownloadResult& result) const {
    assert_main_thread();
    m_running->paths.erase(path);
    const std::string name = file_name_of(path);
    switch (result.outcome) {
        case shell::DownloadOutcome::Finished: {
            const std::string folder = std::filesystem::path(path).parent_path().string();
            const std::string id = "download-" + std::to_string(++m_running->finished);
            shell::DesktopNotification notification;
            // TRANSLATORS: {file} is the downloaded file's name.
            notification.title = fill(tr("Downloaded {file}"), {{"file", name}});
            notification.on_click = [app, folder] { open_folder(app, folder); };
            notification.action_label = tr("Open Folder");
            if (auto shown = app->notifier().show(id, std::move(notification)); !shown) {
                log_line("could not announce the download of " + name + ": " +
                         shown.error().message);
            }
            return;
        }
        case shell::DownloadOutcome::Failed:
            log_line("download of " + name + " from " + url::redacted(request.source) +
                     " failed: " + result.error);
            announce_failure(
                app, name,
                failure_in_words(result, std::filesystem::path(path).parent_path().string()));
            return;
        case shell::DownloadOutcome::Cancelled:
            return;
    }
}

void DownloadSaver::announce_failure(const shell::AppHandle& app, const std::string& name,
                                     const std::string& reason) const {
    const std::string id = "download-failed-" + std::to_string(++m_running->failed);
    shell::DesktopNotification notification;
    // TRANSLATORS: {file} is the file's name; the notification's text below says why, in a
    // phrase such as "the Downloads folder is full".
    notification.title = fill(tr("Couldn't download {file}"), {{"file", name}});
    // Every reason is one of the marked texts above.
    notification.body = tr(reason.c_str());
    if (auto shown = app->notifier().show(id, std::move(notification)); !shown) {
        log_line("could not announce the failed download of " + name + ": " +
                 shown.error().message);
    }
}

std::string failure_in_words(const shell::DownloadResult& result, const std::string& folder) {
    if (result.failure == shell::DownloadFailure::Transfer) {
        return translatable("the server broke off the transfer");
    }
    std::string_view problem = problem_of_error(result.system_error);
    if (problem.empty()) {
        problem = folder_problem(folder);
    }
    return problem.empty() ? translatable("it could not be written to the Downloads folder")
                           : std::string(problem);
}

std::string file_url(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~' || byte == '/';
        if (plain) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace vellomar::downloads
