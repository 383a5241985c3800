/*
 * Reduces locale names to dictionary names, and words the notice shown when none of them could be
 * loaded. Each name is trimmed to its bare tag, validated and added if new; the list ends at the C
 * locale, which becomes US English only when it comes first.
 */
#include "shell/spelling.h"

#include <algorithm>

namespace vellomar::shell {

namespace {

bool is_tag(std::string_view name) {
    if (name.empty() || name.size() > 32) {
        return false;
    }
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(name.front())) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [&letter](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

}  // namespace

std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names) {
    std::vector<std::string> languages;
    for (const std::string& locale : locale_names) {
        std::string_view name = locale;
        // When the mark is absent, find gives npos and substr keeps the whole name, so "fr" passes
        // through both cuts unchanged.
        name = name.substr(0, name.find('@'));
        name = name.substr(0, name.find('.'));
        if (name == "C" || name == "POSIX") {
            break;
        }
        if (!is_tag(name)) {
            continue;
        }
        // A linear search keeps the order of preference: "en_US.UTF-8" followed by "en_US" yields
        // one entry.
        if (std::find(languages.begin(), languages.end(), name) == languages.end()) {
            languages.emplace_back(name);
        }
    }
    // {"C"} gives en_US and en, while {"fr", "C"} already has fr and stays as it is.
    if (languages.empty() && !locale_names.empty()) {
        const std::string_view first = locale_names.front();
        const std::string_view bare = first.substr(0, first.find_first_of(".@"));
        if (bare == "C" || bare == "POSIX") {
            languages = {"en_US", "en"};
        }
    }
    return languages;
}

std::string spelling_off_reason(const std::vector<std::string>& asked) {
    if (asked.empty()) {
        return "spell checking is off: the locale names no language";
    }
    std::string names;
    for (const auto& language : asked) {
        if (!names.empty()) {
            names += ", ";
        }
        names += language;
    }
    return "spell checking is off: no dictionary is installed for " + names;
}

}  // namespace vellomar::shell
