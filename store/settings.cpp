/*
 * Converts the user's remembered choices between JSON text and SettingsValues, and keeps one copy
 * in memory that follows the file. On load, the text goes through parse_json_object(), then its
 * known parts are read in turn; good entries land in the values, bad ones in a shared Problems
 * that ends as one log line. A setter first checks whether the call changes anything, then updates
 * m_values and calls save_or_log(), which writes the whole file anew from serialize_settings().
 * Both directions use the same key constants and name functions, so what is written can be read
 * back.
 */
#include "store/settings.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/diagnostics.h"
#include "store/json_file.h"
#include "store/private_file.h"

namespace vellomar::store {

namespace {

using Json = nlohmann::json;

constexpr std::string_view zoom_key = "zoom";
constexpr std::string_view media_key = "media";
constexpr std::string_view caret_browsing_key = "caret_browsing";

struct MediaName {
    MediaKind kind;
    std::string_view name;
};

// Read in both directions, by media_kind() and media_name(). A new MediaKind needs a row here, or
// its answer would not be recognised on the next load.
constexpr MediaName media_names[] = {
    {MediaKind::Microphone, "microphone"},
    {MediaKind::Camera, "camera"},
};

std::optional<MediaKind> media_kind(std::string_view name) {
    for (const auto& entry : media_names) {
        if (entry.name == name) {
            return entry.kind;
        }
    }
    return std::nullopt;
}

std::string_view media_name(MediaKind kind) {
    for (const auto& entry : media_names) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return "";
}

std::string_view answer_name(MediaAnswer answer) {
    switch (answer) {
        case MediaAnswer::Allow:
            return "allow";
        case MediaAnswer::Deny:
            return "deny";
    }
    return "";
}

// Collects what was ignored: the first reason in full, then a count of the others.
class Problems {
public:
    void add(std::string reason) {
        if (!m_first) {
            m_first = std::move(reason);
        }
        ++m_count;
    }

    // One reason stands alone; three give the first followed by "(and 2 more)", since m_count
    // includes the first. Without any add() the result is empty, which parse_settings() passes on
    // as no problem.
    std::optional<std::string> text() const {
        if (!m_first || m_count == 1) {
            return m_first;
        }
        return *m_first + " (and " + std::to_string(m_count - 1) + " more)";
    }

private:
    std::optional<std::string> m_first;
    int m_count = 0;
};

Result<int> zoom_value(const Json& value) {
    // Holds for signed and unsigned integers, but not for 125.0, which is stored as floating
    // point, nor for the string "125".
    if (!value.is_number_integer()) {
        return Unexpected{Error{"it is not an integer"}};
    }
    // Unsigned and signed 64-bit values both compare safely against the range here.
    if (value.is_number_unsigned()) {
        // A plain 125 is parsed as unsigned. The check runs at full width before the cast, so
        // 4294967396 is refused, where a cast to int first would turn it into 100.
        const auto percent = value.get<std::uint64_t>();
        if (percent > static_cast<std::uint64_t>(max_zoom_percent) ||
            percent < static_cast<std::uint64_t>(min_zoom_percent)) {
            return Unexpected{Error{"it is out of range"}};
        }
        return static_cast<int>(percent);
    }
    const auto percent = value.get<std::int64_t>();
    if (percent < min_zoom_percent || percent > max_zoom_percent) {
        return Unexpected{Error{"it is out of range"}};
    }
    return static_cast<int>(percent);
}

void read_zoom(const Json& zoom, SettingsValues& values, Problems& problems) {
    if (!zoom.is_object()) {
        problems.add("\"zoom\" is not an object");
        return;
    }
    for (const auto& [label, value] : zoom.items()) {
        auto percent = zoom_value(value);
        if (!percent) {
            problems.add("the zoom level of \"" + printable_name(label) +
                         "\" is damaged: " + percent.error().message);
            continue;
        }
        values.zoom_percent.emplace(label, *percent);
    }
}

void read_media(const Json& media, SettingsValues& values, Problems& problems) {
    if (!media.is_object()) {
        problems.add("\"media\" is not an object");
        return;
    }
    for (const auto& [name, value] : media.items()) {
        // A device this version does not know is left alone, as other unknown members are.
        const auto kind = media_kind(name);
        if (!kind) {
            continue;
        }
        // Null when the member is not a string, where a plain get() would throw; a number or null
        // then ends in the last branch as damaged.
        const std::string* answer = value.get_ptr<const std::string*>();
        if (answer != nullptr && *answer == answer_name(MediaAnswer::Allow)) {
            values.media[*kind] = MediaAnswer::Allow;
        } else if (answer != nullptr && *answer == answer_name(MediaAnswer::Deny)) {
            values.media[*kind] = MediaAnswer::Deny;
        } else {
            // Here name is one of the table's own, since unknown ones were skipped above, so it is
            // printed without printable_name().
            problems.add("the answer for the " + std::string(name) +
                         " is damaged: it is neither \"allow\" nor \"deny\"");
        }
    }
}

}  // namespace

// Refused text leaves the values at their defaults. Otherwise damage costs only the entry or part
// it sits in: with "zoom": {"main": 125, "side": 20} and "caret_browsing": 1, main keeps 125,
// caret browsing stays off, and the problem names the level of side, then "(and 1 more)".
ParsedSettings parse_settings(std::string_view text) {
    ParsedSettings parsed;
    const auto object = parse_json_object(text, max_settings_file_size, max_settings_depth);
    if (!object) {
        parsed.problem = object.error().message;
        return parsed;
    }
    const Json& root = *object;

    Problems problems;
    if (const auto zoom = root.find(zoom_key); zoom != root.end()) {
        read_zoom(*zoom, parsed.values, problems);
    }
    if (const auto media = root.find(media_key); media != root.end()) {
        read_media(*media, parsed.values, problems);
    }
    if (const auto caret = root.find(caret_browsing_key); caret != root.end()) {
        if (caret->is_boolean()) {
            parsed.values.caret_browsing = caret->get<bool>();
        } else {
            problems.add("\"caret_browsing\" is not true or false");
        }
    }
    parsed.problem = problems.text();
    return parsed;
}

std::string serialize_settings(const SettingsValues& values) {
    Json root = Json::object();
    if (!values.zoom_percent.empty()) {
        Json zoom = Json::object();
        for (const auto& [label, percent] : values.zoom_percent) {
            zoom[label] = percent;
        }
        root[zoom_key] = std::move(zoom);
    }
    if (!values.media.empty()) {
        Json media = Json::object();
        for (const auto& [kind, answer] : values.media) {
            media[media_name(kind)] = answer_name(answer);
        }
        root[media_key] = std::move(media);
    }
    if (values.caret_browsing) {
        root[caret_browsing_key] = true;
    }
    // Labels come from the program, but replace rather than throw on invalid UTF-8.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

void Settings::load() {
    if (m_file.empty()) {
        return;
    }
    PrivateFileText read = read_private_file(m_file, max_settings_file_size);
    std::optional<std::string> problem = std::move(read.problem);
    // Starts at the defaults and replaces m_values in the end even when nothing could be read, so
    // loading again after the file is gone resets the choices.
    SettingsValues values;
    if (read.text) {
        ParsedSettings parsed = parse_settings(*read.text);
        // Once there is text, the parser's verdict, possibly none, takes the place of
        // read.problem.
        problem = std::move(parsed.problem);
        values = std::move(parsed.values);
    }
    if (problem) {
        log_line("ignoring settings: " + *problem);
    }
    m_values = std::move(values);
}

std::optional<int> Settings::zoom_percent(std::string_view label) const {
    const auto it = m_values.zoom_percent.find(label);
    if (it == m_values.zoom_percent.end()) {
        return std::nullopt;
    }
    return it->second;
}

void Settings::set_zoom_percent(std::string_view label, int percent) {
    if (percent < min_zoom_percent || percent > max_zoom_percent) {
        return;
    }
    const auto it = m_values.zoom_percent.find(label);
    // The default is kept as absence. After 125, a call with 100 erases the entry and saves; a
    // second one finds nothing to erase and leaves the file alone.
    if (percent == 100) {
        if (it == m_values.zoom_percent.end()) {
            return;
        }
        m_values.zoom_percent.erase(it);
    } else if (it != m_values.zoom_percent.end()) {
        if (it->second == percent) {
            return;
        }
        it->second = percent;
    } else {
        m_values.zoom_percent.emplace(std::string(label), percent);
    }
    save_or_log();
}

std::optional<MediaAnswer> Settings::media_answer(MediaKind kind) const {
    const auto it = m_values.media.find(kind);
    if (it == m_values.media.end()) {
        return std::nullopt;
    }
    return it->second;
}

void Settings::set_media_answer(MediaKind kind, MediaAnswer answer) {
    const auto it = m_values.media.find(kind);
    if (it != m_values.media.end() && it->second == answer) {
        return;
    }
    m_values.media[kind] = answer;
    save_or_log();
}

void Settings::forget_media_answers() {
    if (m_values.media.empty()) {
        return;
    }
    m_values.media.clear();
    save_or_log();
}

void Settings::set_caret_browsing(bool on) {
    if (m_values.caret_browsing == on) {
        return;
    }
    m_values.caret_browsing = on;
    save_or_log();
}

Result<void> Settings::save() const {
    if (m_file.empty()) {
        return {};
    }
    return write_private_file(m_file, serialize_settings(m_values));
}

void Settings::save_or_log() const {
    // The setters have changed m_values by now and return nothing, so the error ends here.
    // Repeating the same value returns early in the setter and does not try the write again; the
    // next real change does.
    if (auto saved = save(); !saved) {
        log_line("cannot save settings: " + saved.error().message);
    }
}

}  // namespace vellomar::store
