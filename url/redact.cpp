#include "url/redact.h"

namespace vellomar::url {

namespace {

void append_hidden_query(std::string& shown, std::string_view query) {
    shown += '?';
    bool first = true;
    while (true) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (!first) {
            shown += '&';
        }
        first = false;
        if (!pair.empty()) {
            shown += pair.substr(0, pair.find('='));
            shown += '=';
            shown += hidden_text;
        }
        if (end == std::string_view::npos) {
            return;
        }
        query.remove_prefix(end + 1);
    }
}

}  // namespace

std::string redacted(const Url& address) {
    std::string shown(address.protocol());
    if (address.scheme() == "data") {
        // The address is the content itself.
        shown += hidden_text;
        return shown;
    }
    if (address.has_host()) {
        shown += "//";
        shown += address.host();
    }
    shown += address.pathname();
    if (const auto query = address.query()) {
        append_hidden_query(shown, *query);
    }
    if (address.fragment()) {
        shown += '#';
        shown += hidden_text;
    }
    return shown;
}

}  // namespace vellomar::url
