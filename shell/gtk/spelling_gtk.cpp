/*
 * Turns on the web engine's spell checking for the languages of the user's locale, or turns it off
 * and logs the reason when no language was found or no dictionary loaded.
 */
#include "shell/gtk/spelling_gtk.h"

#include <string>
#include <vector>

#include "common/diagnostics.h"
#include "shell/spelling.h"

namespace vellomar::shell::gtk {

void enable_spell_checking(WebKitWebContext* context) {
    std::vector<std::string> locale_names;
    for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) {
        locale_names.emplace_back(*name);
    }
    const std::vector<std::string> asked = spelling_languages(locale_names);
    if (!asked.empty()) {
        std::vector<const gchar*> list;
        for (const auto& language : asked) {
            list.push_back(language.c_str());
        }
        // WebKit expects a null-terminated array. Its pointers borrow from asked, which must stay
        // unchanged until the call is done.
        list.push_back(nullptr);
        webkit_web_context_set_spell_checking_languages(context, list.data());
    }
    // The engine keeps only the languages whose dictionary it could load.
    const gchar* const* loaded = webkit_web_context_get_spell_checking_languages(context);
    // The empty case is tested first because no languages were set then, so whatever the engine
    // reports was not asked for here.
    if (asked.empty() || loaded == nullptr || loaded[0] == nullptr) {
        webkit_web_context_set_spell_checking_enabled(context, FALSE);
        log_line(spelling_off_reason(asked));
        return;
    }
    webkit_web_context_set_spell_checking_enabled(context, TRUE);
}

}  // namespace vellomar::shell::gtk
