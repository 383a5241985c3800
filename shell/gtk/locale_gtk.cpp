#include "shell/gtk/locale_gtk.h"

#include <clocale>
#include <string_view>

#include <libintl.h>

#include <glib.h>

#include "common/translate.h"
#include "config/page_texts.h"

namespace vellomar::shell::gtk {

namespace {

const char* translate_cb(const char* message) noexcept {
    return dgettext(VELLOMAR_TEXT_DOMAIN, message);
}

const char* translate_count_cb(const char* one, const char* other, unsigned long count) noexcept {
    return dngettext(VELLOMAR_TEXT_DOMAIN, one, other, count);
}

// The catalogues' folder: beside the program's own folder in the build tree, and in the
// installation's locale folder after `cmake --install`, by the same relative path.
std::string locale_folder() {
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    if (program != nullptr) {
        g_autofree char* folder = g_path_get_dirname(program);
        g_autofree char* found = g_build_filename(folder, VELLOMAR_LOCALE_FROM_PROGRAM, nullptr);
        g_autofree char* canonical = g_canonicalize_filename(found, nullptr);
        if (g_file_test(canonical, G_FILE_TEST_IS_DIR)) {
            return canonical;
        }
    }
    return VELLOMAR_INSTALLED_LOCALE_DIR;
}

}  // namespace

void start_translations() {
    // A locale the system does not have leaves the C locale; the texts stay English.
    std::setlocale(LC_ALL, "");
    const std::string folder = locale_folder();
    bindtextdomain(VELLOMAR_TEXT_DOMAIN, folder.c_str());
    bind_textdomain_codeset(VELLOMAR_TEXT_DOMAIN, "UTF-8");
    set_translator(translate_cb, translate_count_cb);
}

std::vector<std::string> preferred_languages() {
    std::vector<std::string> languages;
    // GLib's list runs from the most specific name to the least ("de_DE.UTF-8", "de_DE",
    // "de.UTF-8", "de") and ends with "C"; the engine wants language tags without codeset
    // or modifier.
    for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
        const std::string_view name_view(*name);
        if (name_view == "C" || name_view == "POSIX" || name_view.starts_with("C.")) {
            continue;
        }
        const std::string tag = config::language_tag(name_view);
        bool seen = false;
        for (const auto& kept : languages) {
            seen = seen || kept == tag;
        }
        if (!seen) {
            languages.push_back(tag);
        }
    }
    return languages;
}

}  // namespace vellomar::shell::gtk
