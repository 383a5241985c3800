#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/service.h"
#include "shell/shell.h"
#include "signin/pending_sign_in.h"
#include "url/url.h"

namespace vellomar::signin {

// Handles one URL opened through the application's scheme: a sign-in link whose state matches
// the pending one sends the main window to the service's verify page; one whose state a link
// completed within the last minute only brings the main window to the front; a sign-in link
// without a match shows the expired view; any other link of the scheme brings the main window to
// the front; other schemes are ignored. `service` gives the verify page, `pending` the state value
// it waits for. Any thread.
void complete_sign_in(const shell::AppHandle& app, const url::Url& url,
                      const service::Service& service, PendingSignIn& pending);

// Passes every URL the deep-link facility delivers, in order, to complete_sign_in.
void install_deep_link_handler(const shell::AppHandle& app, service::Service service,
                               std::shared_ptr<PendingSignIn> pending);

}  // namespace vellomar::signin
