#include "shell/gtk/local_scheme_gtk.h"

#include "common/startup_trace.h"
#include "config/assets.h"
#include "config/page_texts.h"
#include "shell/shell.h"
#include "url/url.h"

namespace vellomar::shell::gtk {

namespace {

struct ServedHeaders {
    std::optional<std::string> policy;
    std::optional<std::string> document_link;
};

void local_request_cb(WebKitURISchemeRequest* request, gpointer data) noexcept {
    trace_startup("local-page-requested");
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto response = local_response(uri != nullptr ? uri : "", path != nullptr ? path : "");
    if (!response) {
        g_autoptr(GError) error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such local resource");
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    const auto size = static_cast<gssize>(response->body.size());
    g_autoptr(GBytes) bytes = g_bytes_new(response->body.data(), response->body.size());
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) answer = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(answer, response->content_type.c_str());
    const auto& served = *static_cast<const ServedHeaders*>(data);
    // Only documents: the engine reads a Link header of the page's own response.
    const bool link = served.document_link && response->content_type.starts_with("text/html");
    if (served.policy || link) {
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        if (served.policy) {
            // The engine enforces the policy of the document's own response, as from a server.
            soup_message_headers_append(headers, "Content-Security-Policy", served.policy->c_str());
        }
        if (link) {
            // The engine starts the preconnect while the document is still being parsed, some
            // milliseconds before the document's script sends the request it is for.
            soup_message_headers_append(headers, "Link", served.document_link->c_str());
        }
        webkit_uri_scheme_response_set_http_headers(answer, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, answer);
    trace_startup("local-page-served");
}

}  // namespace

std::optional<LocalResponse> local_response(std::string_view uri, std::string_view path) {
    auto parsed = url::parse(uri);
    if (!parsed || parsed->scheme() != local_scheme) {
        return std::nullopt;
    }
    // The engine treats the host case-insensitively for the origin, so "APP" is the same
    // origin as "app".
    const std::string host(parsed->hostname());
    if (g_ascii_strcasecmp(host.c_str(), std::string(local_host).c_str()) != 0) {
        return std::nullopt;
    }
    // The page's texts are made for the user's language as they are asked for, and served
    // ahead of the page's script in the same answer: one request less before the probe leaves.
    if (path == config::page_script_path) {
        return LocalResponse{config::page_texts_script() + config::asset_for_path(path),
                             std::string(config::content_type_for(path))};
    }
    // The key that answers the path picks the content type, so it fits the bytes served (a
    // path naming no asset is answered with the page).
    return LocalResponse{config::asset_for_path(path),
                         std::string(config::content_type_for(config::asset_key_for_path(path)))};
}

void register_local_scheme(WebKitWebContext* context,
                           const std::optional<std::string>& content_security_policy,
                           const std::optional<std::string>& document_link) {
    const std::string scheme(local_scheme);
    auto* served = new ServedHeaders{content_security_policy, document_link};
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), local_request_cb, served,
        +[](gpointer data) noexcept { delete static_cast<ServedHeaders*>(data); });
    // Its pages are the program's own, served from memory: a secure context, and, like files,
    // a scheme that web pages may not load or link to.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
}

}  // namespace vellomar::shell::gtk
