#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

namespace vellomar::shell::gtk {

struct LocalResponse {
    std::string body;
    std::string content_type;
};

// The answer to a request for `uri` on the local scheme, `path` being its path as the engine
// reports it (percent-encoded, without the query): the embedded asset for the path, where a
// path that names no asset gets the page. None for another host or a URI that does not parse.
// Any thread.
std::optional<LocalResponse> local_response(std::string_view uri, std::string_view path);

// Serves the local scheme from the embedded assets in every web view of the context, each
// response with `content_security_policy` when there is one and each HTML document with
// `document_link` as its Link header when there is one, and registers the scheme with the
// context's security manager as secure and local. Main thread.
void register_local_scheme(WebKitWebContext* context,
                           const std::optional<std::string>& content_security_policy,
                           const std::optional<std::string>& document_link);

}  // namespace vellomar::shell::gtk
