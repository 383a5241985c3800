#pragma once

#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "config/app_config.h"
#include "shell/gtk/gobject_ptr.h"
#include "url/url.h"

namespace vellomar::shell::gtk {

// The web context every window of the application shares: its data and cache under the
// identifier's folders of the user's data and cache directories, cookies kept on disk, web
// content processes sandboxed, the local scheme registered, and the notification permission
// granted to the listed origins. The local scheme is served with the security settings' policy
// and Link header. Main thread.
GObjectPtr<WebKitWebContext> make_web_context(const std::string& identifier,
                                              std::vector<url::Url> notification_origins,
                                              const config::SecuritySettings& security);

// Loads the spelling dictionaries of the context once the main loop is idle at low priority,
// so the rest of the keys already queued reach the page first. Main thread.
void load_spelling_when_idle(WebKitWebContext* context);

}  // namespace vellomar::shell::gtk
