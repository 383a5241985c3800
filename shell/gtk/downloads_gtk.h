#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "shell/shell.h"

// The engine's downloads, saved where the downloads facility's start handler says. The engine
// writes a running download to the chosen path plus ".wkdownload" beside an empty placeholder
// at the path, and moves it there when it is complete. A download that fails, is cancelled or
// ends short of the length the server announced leaves no file behind. Main thread.

namespace vellomar::shell::gtk {

class EngineDownloads {
public:
    EngineDownloads(facility::Downloads handlers, std::weak_ptr<Application> app);
    ~EngineDownloads();

    EngineDownloads(const EngineDownloads&) = delete;
    EngineDownloads& operator=(const EngineDownloads&) = delete;

    // Takes over the context's downloads; the context outlives this object or is released
    // with it.
    void attach(WebKitWebContext* context);

private:
    struct Running;

    static void started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self) noexcept;
    static gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested,
                                          gpointer running) noexcept;
    static void failed_cb(WebKitDownload*, GError* error, gpointer running) noexcept;
    static void finished_cb(WebKitDownload* download, gpointer running) noexcept;

    facility::Downloads m_handlers;
    std::weak_ptr<Application> m_app;
    WebKitWebContext* m_context = nullptr;
    // Shared with each running download, which may outlive this object.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace vellomar::shell::gtk
