#include "shell/gtk/local_scheme_gtk.h"

#include "common/startup_trace.h"
#include "config/assets.h"
#include "shell/shell.h"
#include "url/url.h"

namespace vellomar::shell::gtk {

namespace {

void local_request_cb(WebKitURISchemeRequest* request, gpointer /*data*/) noexcept {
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
    webkit_uri_scheme_request_finish(request, stream, size, response->content_type.c_str());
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
    // The key that answers the path picks the content type, so it fits the bytes served (a
    // path naming no asset is answered with the page).
    return LocalResponse{config::asset_for_path(path),
                         std::string(config::content_type_for(config::asset_key_for_path(path)))};
}

void register_local_scheme(WebKitWebContext* context) {
    const std::string scheme(local_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), local_request_cb, nullptr,
                                           nullptr);
}

}  // namespace vellomar::shell::gtk
