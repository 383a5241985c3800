#include "shell/shell.h"

#include <nlohmann/json.hpp>

#include "common/ascii.h"

namespace vellomar::shell {

std::string diagnostic_name(const ShortcutName& name) {
    std::string text = name.description;
    for (char& c : text) {
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    }
    return text;
}

namespace {

class UnavailableOpener final : public Opener {
public:
    Result<void> open_url(std::string_view /*url*/) override {
        return Unexpected{Error{"opening in the browser is not enabled"}};
    }
};

class UnavailableNotifier final : public Notifier {
public:
    Result<void> show(std::string_view /*id*/, DesktopNotification /*notification*/) override {
        return Unexpected{Error{"notifications are not enabled"}};
    }

    void withdraw(std::string_view /*id*/) override {}
};

}  // namespace

Opener& unavailable_opener() {
    static UnavailableOpener opener;
    return opener;
}

Notifier& unavailable_notifier() {
    static UnavailableNotifier notifier;
    return notifier;
}

std::vector<url::Url> urls_from_arguments(const std::vector<std::string>& args) {
    std::vector<url::Url> urls;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto parsed = url::parse(args[i]);
        if (parsed) {
            urls.push_back(std::move(*parsed));
        }
    }
    return urls;
}

namespace {

Result<void> read_protocol(const nlohmann::json& protocol, std::vector<std::string>& schemes) {
    if (!protocol.is_object()) {
        return Unexpected{Error{"a deep-link protocol must be an object"}};
    }
    const auto it = protocol.find("schemes");
    if (it == protocol.end() || !it->is_array()) {
        return Unexpected{Error{"a deep-link protocol needs a list of schemes"}};
    }
    for (const auto& scheme : *it) {
        if (!scheme.is_string() || scheme.get_ref<const std::string&>().empty()) {
            return Unexpected{Error{"a deep-link scheme must be a non-empty text"}};
        }
        schemes.push_back(scheme.get<std::string>());
    }
    if (const auto name = protocol.find("name"); name != protocol.end() && !name->is_string()) {
        return Unexpected{Error{"a deep-link protocol's name must be a text"}};
    }
    if (const auto role = protocol.find("role"); role != protocol.end() && !role->is_string()) {
        return Unexpected{Error{"a deep-link protocol's role must be a text"}};
    }
    return {};
}

}  // namespace

Result<std::vector<std::string>> deep_link_schemes(std::string_view facility_config_json) {
    const auto config = nlohmann::json::parse(facility_config_json, nullptr, false);
    if (config.is_discarded() || !config.is_object()) {
        return Unexpected{Error{"the facility configuration is not a JSON object"}};
    }
    std::vector<std::string> schemes;
    const auto entry = config.find("deep-link");
    if (entry == config.end()) {
        return schemes;
    }
    if (!entry->is_object()) {
        return Unexpected{Error{"the deep-link configuration must be an object"}};
    }
    const auto desktop = entry->find("desktop");
    if (desktop == entry->end()) {
        return schemes;
    }
    if (desktop->is_array()) {
        for (const auto& protocol : *desktop) {
            if (auto r = read_protocol(protocol, schemes); !r) {
                return Unexpected{r.error()};
            }
        }
        return schemes;
    }
    if (auto r = read_protocol(*desktop, schemes); !r) {
        return Unexpected{r.error()};
    }
    return schemes;
}

}  // namespace vellomar::shell
