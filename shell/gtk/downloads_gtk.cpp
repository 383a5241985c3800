#include "shell/gtk/downloads_gtk.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <glib/gstdio.h>

namespace vellomar::shell::gtk {

namespace {

// What the engine adds to a running download's path.
constexpr std::string_view running_suffix = ".wkdownload";

// The system error a failed write names in its message: the engine hands on only the text
// of the file system's error, which carries the system's own wording of the error number.
int system_error_in(const char* message) {
    if (message == nullptr) {
        return 0;
    }
    for (const int number : {ENOSPC, EDQUOT, EROFS, EACCES, EPERM, ENOENT, ENOTDIR}) {
        if (std::strstr(message, g_strerror(number)) != nullptr) {
            return number;
        }
    }
    return 0;
}

// True when the answer's body came encoded (gzip, br, ...): the engine counts the decoded
// bytes, which say nothing about the announced length.
bool has_content_encoding(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (headers == nullptr) {
        return false;
    }
    const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
    return encoding != nullptr && g_ascii_strcasecmp(encoding, "identity") != 0 &&
           encoding[0] != '\0';
}

void remove_if_present(const std::string& path) {
    if (!path.empty()) {
        (void)g_remove(path.c_str());
    }
}

}  // namespace

struct EngineDownloads::Running {
    EngineDownloads* owner;
    std::shared_ptr<bool> owner_alive;
    DownloadRequest request;
    std::string path;
    std::optional<DownloadResult> ended;
};

EngineDownloads::EngineDownloads(facility::Downloads handlers, std::weak_ptr<Application> app)
    : m_handlers(std::move(handlers)), m_app(std::move(app)) {}

EngineDownloads::~EngineDownloads() {
    *m_alive = false;
    if (m_context != nullptr) {
        g_signal_handlers_disconnect_by_data(m_context, this);
    }
}

void EngineDownloads::attach(WebKitWebContext* context) {
    m_context = context;
    g_signal_connect(context, "download-started", G_CALLBACK(started_cb), this);
}

void EngineDownloads::started_cb(WebKitWebContext* /*context*/, WebKitDownload* download,
                                 gpointer self) noexcept {
    auto* owner = static_cast<EngineDownloads*>(self);
    auto* running = new Running{owner, owner->m_alive, {}, {}, std::nullopt};
    g_object_set_data_full(G_OBJECT(download), "vellomar-download", running,
                           [](gpointer data) { delete static_cast<Running*>(data); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), running);
    g_signal_connect(download, "failed", G_CALLBACK(failed_cb), running);
    g_signal_connect(download, "finished", G_CALLBACK(finished_cb), running);
}

gboolean EngineDownloads::decide_destination_cb(WebKitDownload* download, gchar* suggested,
                                                gpointer data) noexcept {
    auto& running = *static_cast<Running*>(data);
    if (!*running.owner_alive) {
        webkit_download_cancel(download);
        return TRUE;
    }
    auto app = running.owner->m_app.lock();
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    auto source = url::parse(uri != nullptr ? uri : "");
    const auto& on_start = running.owner->m_handlers.on_start;
    if (!app || !source || !on_start) {
        webkit_download_cancel(download);
        return TRUE;
    }
    running.request.source = std::move(*source);
    running.request.suggested_name = suggested != nullptr ? suggested : "";
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    running.request.downloads_folder = folder != nullptr ? folder : "";
    running.request.home_folder = g_get_home_dir();
    running.request.running_suffix = std::string(running_suffix);
    auto path = on_start(app, running.request);
    if (!path) {
        webkit_download_cancel(download);
        return TRUE;
    }
    running.path = std::move(*path);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, running.path.c_str());
    return TRUE;
}

void EngineDownloads::failed_cb(WebKitDownload* /*download*/, GError* error,
                                gpointer data) noexcept {
    auto& running = *static_cast<Running*>(data);
    const bool cancelled = error != nullptr && error->domain == WEBKIT_DOWNLOAD_ERROR &&
                           error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
    DownloadResult result{cancelled ? DownloadOutcome::Cancelled : DownloadOutcome::Failed,
                          error != nullptr ? error->message : "unknown error"};
    if (error != nullptr && error->domain == WEBKIT_DOWNLOAD_ERROR &&
        error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION) {
        result.failure = DownloadFailure::Writing;
        result.system_error = system_error_in(error->message);
    }
    running.ended = std::move(result);
}

void EngineDownloads::finished_cb(WebKitDownload* download, gpointer data) noexcept {
    auto& running = *static_cast<Running*>(data);
    if (running.path.empty()) {
        return;
    }
    DownloadResult result{DownloadOutcome::Finished, {}};
    if (running.ended) {
        result = *running.ended;
    } else if (WebKitURIResponse* response = webkit_download_get_response(download)) {
        // The engine reports an answer of an HTTP/1.0 server cut short of its announced
        // length as finished. The announced length counts the bytes on the wire, which for
        // an encoded body the engine does not tell; an HTTP/1.1 answer cut short, or cut
        // inside a chunk, is reported as failed.
        const guint64 expected = webkit_uri_response_get_content_length(response);
        const guint64 received = webkit_download_get_received_data_length(download);
        if (expected > 0 && received < expected && !has_content_encoding(response)) {
            result =
                DownloadResult{DownloadOutcome::Failed, "the server ended the transfer after " +
                                                            std::to_string(received) + " of " +
                                                            std::to_string(expected) + " bytes"};
        }
    }
    if (result.outcome != DownloadOutcome::Finished) {
        // A transfer the engine finished was moved to its final name, which was free: that
        // file is the cut-off download. After a failure the final name is not ours to remove
        // (the engine refuses to overwrite, so another file may have taken it meanwhile).
        if (!running.ended) {
            remove_if_present(running.path);
        }
        remove_if_present(running.path + std::string(running_suffix));
    }
    const std::string path = std::exchange(running.path, {});
    if (!*running.owner_alive) {
        return;
    }
    auto app = running.owner->m_app.lock();
    const auto on_end = running.owner->m_handlers.on_end;
    if (app && on_end) {
        on_end(app, running.request, path, result);
    }
}

}  // namespace vellomar::shell::gtk
