#include "config/page_texts.h"

#include <array>

#include <nlohmann/json.hpp>

#include "common/translate.h"

namespace vellomar::config {

namespace {

// Every text of web/loader.js, in English; the page looks each up by these words.
constexpr std::array page_texts = {
    translatable("You are offline."),
    translatable("Vellomar needs a connection to load your desk. It will try again when you are "
                 "back online."),
    translatable("Try again"),
    translatable("Vellomar isn't answering."),
    translatable(
        "Your connection works, but Vellomar did not answer. It will try again by itself."),
    // TRANSLATORS: a line break splits the heading where it reads best; put one where it
    // does in your language, or none.
    translatable("Finish signing in\nin your browser."),
    translatable("Vellomar opens here once you are signed in."),
    translatable("Back to sign-in"),
    // TRANSLATORS: a line break splits the heading where it reads best; put one where it
    // does in your language, or none.
    translatable("That sign-in link\nhas expired."),
    translatable("Start again and the app picks up the new link."),
    translatable("Sign in again"),
    translatable("This page stopped."),
    translatable("Something went wrong while showing your desk. Vellomar can load it again."),
    translatable("Can't connect securely."),
    // TRANSLATORS: the card's status line, read by screen readers while a try runs.
    translatable("Trying to reach Vellomar\u2026"),
    translatable("Back online. Trying to reach Vellomar\u2026"),
    translatable("Still not connected. Vellomar will try again by itself."),
    // TRANSLATORS: {host} is the name of the server, as in "vellomar.app".
    translatable("Vellomar could not confirm that it is talking to {host}. Someone may be trying "
                 "to intercept your connection, or the network is not set up correctly."),
};

// The languages written from right to left that gettext catalogues exist for.
constexpr std::array<std::string_view, 10> right_to_left_languages = {
    "ar", "ckb", "dv", "fa", "he", "ps", "sd", "ug", "ur", "yi"};

}  // namespace

std::string language_tag(std::string_view catalogue_language) {
    std::string tag(catalogue_language.substr(0, catalogue_language.find_first_of(".@")));
    for (char& c : tag) {
        if (c == '_') {
            c = '-';
        }
    }
    return tag.empty() ? std::string("en") : tag;
}

bool right_to_left(std::string_view language_tag) {
    const auto primary = language_tag.substr(0, language_tag.find('-'));
    for (const auto language : right_to_left_languages) {
        if (primary == language) {
            return true;
        }
    }
    return false;
}

std::string page_texts_script() {
    const std::string tag = language_tag(catalogue_language());
    nlohmann::json texts = nlohmann::json::object();
    for (const char* text : page_texts) {
        texts[text] = tr(text);
    }
    const nlohmann::json table = {
        {"lang", tag}, {"dir", right_to_left(tag) ? "rtl" : "ltr"}, {"texts", texts}};
    // Replacing invalid UTF-8 keeps a damaged catalogue from breaking the page.
    return "\"use strict\";\nObject.defineProperty(window, \"__VELLOMAR_TEXTS__\", {value: "
           "Object.freeze(" +
           table.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
           "), writable: false, configurable: false});\n";
}

}  // namespace vellomar::config
