/*
 * Builds the text of a login entry, recognises an entry that carries the marker line, and switches
 * the entry on and off on disk. The toggle asks for the current state first and acts on it: a
 * marked entry is removed, an unmarked file is left, and an absent one is written from freshly
 * built text. No state is kept in memory, so the file itself is the setting.
 */
#include "presence/autostart.h"

#include <filesystem>
#include <system_error>

#include "common/diagnostics.h"
#include "common/main_thread.h"
#include "common/translate.h"
#include "config/app_config.h"
#include "store/private_file.h"

namespace vellomar::presence {

namespace {

// Desktop entries are small; anything larger at that place is not one of ours.
constexpr std::size_t max_entry_size = 64 * 1024;

// Decodes each sequence to its code point and checks the value as well as the byte pattern. The
// bytes c0 80 have the right pattern but decode to 0, below the 0x80 that two bytes must reach, so
// they are refused.
bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t point = 0;
        if (byte < 0x80) {
            ++i;
            continue;
        }
        if ((byte & 0xe0) == 0xc0) {
            length = 2;
            point = byte & 0x1f;
        } else if ((byte & 0xf0) == 0xe0) {
            length = 3;
            point = byte & 0x0f;
        } else if ((byte & 0xf8) == 0xf0) {
            length = 4;
            point = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, before the loop below would
        // read past it.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and points beyond Unicode.
        constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        // The table is indexed by sequence length: three bytes must encode at least 0x800, four at
        // least 0x10000. Entries 0 and 1 are placeholders, since length is 2 to 4 here.
        if (point < least[length] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
            return false;
        }
        i += length;
    }
    return true;
}

// Characters that make an argument need quotes in an Exec value.
bool reserved(char c) {
    switch (c) {
        case ' ':
        case '\t':
        case '"':
        case '\'':
        case '\\':
        case '>':
        case '<':
        case '~':
        case '|':
        case '&':
        case ';':
        case '$':
        case '*':
        case '?':
        case '#':
        case '(':
        case ')':
        case '`':
            return true;
        default:
            return false;
    }
}

// The carriage return is stripped only at the end, so lines of a file with CRLF endings still
// compare equal to the marker.
std::string trim(std::string_view line) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        line.remove_prefix(1);
    }
    return std::string(line);
}

}  // namespace

// One reserved character puts the whole path in quotes. A path /opt/a$b becomes "/opt/a\\$b"
// --hidden, with two backslashes, and a single backslash in the path becomes four. The option is
// added after the closing quote so that it stays a separate argument.
std::string exec_value(std::string_view program) {
    bool quote = false;
    for (const char c : program) {
        quote = quote || reserved(c);
    }
    std::string value;
    if (quote) {
        // Inside quotes ", `, $ and \ are escaped with a backslash; the value's own string
        // escapes then double every backslash once more.
        value += '"';
        for (const char c : program) {
            if (c == '"' || c == '`' || c == '$') {
                value += "\\\\";
                value += c;
            } else if (c == '\\') {
                value += "\\\\\\\\";
            } else if (c == '%') {
                value += "%%";
            } else {
                value += c;
            }
        }
        value += '"';
    } else {
        // Even an unquoted path needs its percent signs doubled, because a single one starts a
        // field code in an Exec value: /opt/50% becomes /opt/50%%.
        for (const char c : program) {
            value += c;
            if (c == '%') {
                value += '%';
            }
        }
    }
    value += ' ';
    value += hidden_option;
    return value;
}

std::optional<std::string> autostart_entry(std::string_view program, std::string_view product_name,
                                           std::string_view icon_name) {
    if (program.empty() || !valid_utf8(program)) {
        return std::nullopt;
    }
    // A newline in the path would end the Exec line and turn the rest into a line of its own, so
    // control characters refuse the whole entry.
    for (const char c : program) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
    }
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Version=1.4\n";
    text += "Name=" + std::string(product_name) + "\n";
    // TRANSLATORS: the login item's description; {product} is the program's name.
    text += "Comment=" + fill(tr("Starts {product} hidden at login"), {{"product", product_name}}) +
            "\n";
    text += "Exec=" + exec_value(program) + "\n";
    text += "Icon=" + std::string(icon_name) + "\n";
    text += "Terminal=false\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    text += std::string(autostart_marker) + "\n";
    return text;
}

bool is_our_entry(std::string_view text) {
    bool in_entry = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string line = trim(text.substr(0, end));
        // The last line may lack a newline; the remaining text is then consumed whole, which ends
        // the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.starts_with('[')) {
            // Every group header sets the flag anew, so a marker under a later group such as
            // [Desktop Action x] does not count.
            in_entry = line == "[Desktop Entry]";
        } else if (in_entry && line == autostart_marker) {
            return true;
        }
    }
    return false;
}

AutostartState start_at_login_state(const shell::AppHandle& app) {
    const auto place = app->autostart().place();
    if (!place) {
        return AutostartState::Off;
    }
    std::error_code error;
    // The link itself is examined, not its target, so a dangling symbolic link counts as an
    // existing file and does not read as Off, the state in which the toggle writes.
    if (!std::filesystem::exists(std::filesystem::symlink_status(place->entry_file, error))) {
        return AutostartState::Off;
    }
    const auto read = store::read_private_file(place->entry_file, max_entry_size);
    if (read.text && is_our_entry(*read.text)) {
        return AutostartState::On;
    }
    return AutostartState::Foreign;
}

void toggle_start_at_login(const shell::AppHandle& app) {
    assert_main_thread();
    const auto place = app->autostart().place();
    if (!place) {
        log_line("cannot change Start at Login: " + place.error().message);
        return;
    }
    const std::string shown = place->entry_file.string();
    switch (start_at_login_state(app)) {
        case AutostartState::On: {
            std::error_code error;
            // remove() also returns false when the file is already gone, without setting an error.
            // That is the state wanted, so only a real error is logged.
            if (!std::filesystem::remove(place->entry_file, error) && error) {
                log_line("cannot turn Start at Login off: " + error.message());
            }
            return;
        }
        case AutostartState::Foreign:
            log_line("leaving Start at Login as it is: " + shown + " was not written by Vellomar");
            return;
        case AutostartState::Off:
            break;
    }
    const auto& config = config::app_config();
    const auto text = autostart_entry(place->program, config.product_name, config.identifier);
    if (!text) {
        log_line(
            "cannot turn Start at Login on: the program's path cannot be named in a "
            "desktop entry");
        return;
    }
    if (auto written = store::write_private_file(place->entry_file, *text); !written) {
        log_line("cannot turn Start at Login on: " + written.error().message);
    }
}

}  // namespace vellomar::presence
