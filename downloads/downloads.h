#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell.h"
#include "url/url.h"

// Where the engine's downloads are saved and what the user hears of them: the user's
// downloads folder (the home folder when the desktop names none), the cleaned suggested name
// never overwriting a file, a notification "Downloaded {file name}" that opens the folder when
// clicked, and for a failure or a refusal a notification "Couldn't download {file name}" that
// says why, and one diagnostics line.

namespace vellomar::downloads {

// The folder for the request's download.
std::string download_folder(const shell::DownloadRequest& request);

// The downloads facility's handlers. Made once when the program is wired and copied into the
// facility; the copies share the downloads being saved, so that two at once never get the
// same name. Main thread.
class DownloadSaver {
public:
    DownloadSaver();

    // The full path a download is saved under; none (with a diagnostics line) when the
    // folder cannot be made or every variant of the name is taken.
    std::optional<std::string> start(const shell::AppHandle& app,
                                     const shell::DownloadRequest& request) const;

    // A finished download is announced; a failed one gets its line.
    void end(const shell::AppHandle& app, const shell::DownloadRequest& request,
             const std::string& path, const shell::DownloadResult& result) const;

    // The handlers as the shell takes them.
    shell::facility::Downloads facility() const;

private:
    struct Running;

    void announce_failure(const shell::AppHandle& app, const std::string& name,
                          const std::string& reason) const;

    std::shared_ptr<Running> m_running;
};

// Why a download failed or was refused, in words for the user ("the Downloads folder is
// full"). `folder` is where it was being written, looked at when the shell could not tell
// why writing failed.
std::string failure_in_words(const shell::DownloadResult& result, const std::string& folder);

// The file URL of an absolute path, each byte outside the unreserved characters and "/"
// percent-encoded.
std::string file_url(std::string_view path);

}  // namespace vellomar::downloads
