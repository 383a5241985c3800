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

// Answers the engine's permission queries for notifications, the microphone and the camera
// with what the handler says of the querying origin (denied without a handler, or for an
// origin that is no address). Other queries are left to the engine (false). The pages' own
// rules (install_page_permission_rules) make the page see the same. Main thread.
bool answer_permission_query(WebKitPermissionStateQuery* query,
                             const PermissionStateHandler& handler);

// Tells the context which origins may notify without asking, for each new web process.
void grant_notifications(WebKitWebContext* context, const std::vector<url::Url>& origins);

// Puts the permission rules into every document of every frame, before the page's own
// scripts run. A document may use notifications, the microphone and the camera when its
// origin is granted and it is the top frame or has the top frame's origin; every other
// document reads the notification permission as "denied", gets "denied" from
// Notification.requestPermission() (both forms) and from navigator.permissions.query for
// the three, and is refused the microphone and the camera without a prompt. The engine
// tells the application neither which frame asked for a device nor the frame of a query,
// and reads "default" and "prompt" where it refused; so the rules are kept in the page.
// A permitted document's Notification.requestPermission() answers "granted" at once.
void install_page_permission_rules(WebKitUserContentManager* content,
                                   const std::vector<url::Url>& granted_origins);

// Shows the prompt as a modal dialog over `parent`; `on_answer` runs once. Main thread.
void show_prompt(GtkWindow* parent, const Prompt& prompt,
                 std::function<void(PromptAnswer)> on_answer);

}  // namespace vellomar::shell::gtk
