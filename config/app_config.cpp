#include "config/app_config.h"

#include "config/window_icon.h"

namespace vellomar::config {

namespace {

Icon window_icon() {
    return Icon{std::span<const std::uint8_t>(window_icon_rgba), window_icon_width,
                window_icon_height};
}

AppConfig make_config() {
    AppConfig config;
    config.product_name = "Vellomar";
    config.version = "0.1.0";
    // The service's domain with its labels reversed, then ".desktop".
    config.identifier = "app.vellomar.desktop";
    config.package_name = "vellomar-desktop";
    config.website = VELLOMAR_WEBSITE;
    config.copyright = VELLOMAR_COPYRIGHT;
    config.license = VELLOMAR_LICENSE;
    config.deep_link.schemes = {"vellomar"};
    config.window_icon = window_icon();
    config.icon_list = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                        "icons/icon.icns", "icons/icon.ico"};
    return config;
}

}  // namespace

const AppConfig& app_config() {
    static const AppConfig config = make_config();
    return config;
}

}  // namespace vellomar::config
