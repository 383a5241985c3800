#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::config {

// A decoded RGBA image.
struct Icon {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

// What pages may do through the shell. Everything is off: no policy header, no frozen
// prototypes, no script bridge, no file access, and no command grants at all.
struct SecuritySettings {
    std::optional<std::string> content_security_policy;
    // The Link header the shell serves its local documents with: a preconnect to the origin
    // they send their first request to, so the engine opens that connection as the document
    // arrives instead of when its script asks. None: no header.
    std::optional<std::string> local_document_link;
    bool freeze_prototype = false;
    bool inject_global_api = false;
    bool asset_file_protocol = false;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
};

// The deep-link facility's configuration: the URL schemes whose links reach the program.
struct DeepLinkConfig {
    std::vector<std::string> schemes;
};

// The fixed record the program carries from its build. Built once, read-only afterwards;
// any thread may read it.
struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string package_name;
    std::string authors;
    std::string description;
    // The About window's lines, as the package's copyright file states them.
    std::string website;
    std::string copyright;
    std::string license;
    SecuritySettings security;
    // The one facility with a configuration of its own.
    DeepLinkConfig deep_link;
    Icon window_icon;
    // The icon files a package is made with; the running program reads none of them.
    std::vector<std::string> icon_list;
};

// The application's configuration.
const AppConfig& app_config();

}  // namespace vellomar::config
