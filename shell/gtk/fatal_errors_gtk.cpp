#include "shell/gtk/fatal_errors_gtk.h"

#include <mutex>
#include <string_view>

#include <glib.h>

#include "common/diagnostics.h"
#include "shell/fatal_errors.h"

namespace vellomar::shell::gtk {

namespace {

std::string_view field_text(const GLogField& field) {
    if (field.value == nullptr) {
        return {};
    }
    const auto* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(text)
                            : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_cb(GLogLevelFlags level, const GLogField* fields, gsize count,
                          gpointer data) noexcept {
    if ((level & (G_LOG_FLAG_FATAL | G_LOG_LEVEL_ERROR)) != 0) {
        std::string_view domain;
        std::string_view message;
        for (gsize i = 0; i < count; ++i) {
            if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0) {
                domain = field_text(fields[i]);
            } else if (g_strcmp0(fields[i].key, "MESSAGE") == 0) {
                message = field_text(fields[i]);
            }
        }
        try {
            log_line(fatal_error_line(domain, message));
        } catch (...) {
            // The library's own line still follows.
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void watch_fatal_errors() {
    // GLib takes one writer per process, for good.
    static std::once_flag once;
    std::call_once(once, [] { g_log_set_writer_func(write_cb, nullptr, nullptr); });
}

}  // namespace vellomar::shell::gtk
