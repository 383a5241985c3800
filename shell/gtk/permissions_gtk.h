#pragma once

#include <functional>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/shell.h"
#include "url/url.h"

// Page permissions on the engine: its permission requests translated for the window's
// permission handler, the origins granted notifications up front, the Permissions API's
// answer for them, the media-capture settings and the prompt dialog.

namespace vellomar::shell::gtk {

// Turns on the media-stream setting (getUserMedia); builds made for the end-to-end tests
// use the engine's fake capture devices.
void enable_media_capture(WebKitSettings* settings);

// Hands the request to `handler` (none denies) and answers the engine with its reply; a
// request whose page address does not parse is denied. Main thread.
void forward_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                const PermissionHandler& handler);

// Answers navigator.permissions.query for notifications: granted on a granted origin, denied
// elsewhere (which the engine shows the page as "prompt"); other queries are left to the
// engine (false). Main thread.
bool answer_permission_query(WebKitPermissionStateQuery* query,
                             const std::vector<url::Url>& granted_origins);

// Tells the context which origins may notify without asking, for each new web process.
void grant_notifications(WebKitWebContext* context, const std::vector<url::Url>& origins);

// Makes every document outside the granted origins, in every frame, read the notification
// permission as "denied": the engine reads "default" there even after it refused a request,
// and it can only be told of origins it denies before a web process starts.
void deny_notifications_elsewhere(WebKitUserContentManager* content,
                                  const std::vector<url::Url>& granted_origins);

// Shows the prompt as a modal dialog over `parent`; `on_answer` runs once. Main thread.
void show_prompt(GtkWindow* parent, const Prompt& prompt,
                 std::function<void(PromptAnswer)> on_answer);

}  // namespace vellomar::shell::gtk
