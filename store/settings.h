#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

// The settings file: the few choices of the user that outlive a run, kept beside the
// window-state file in a file of its own, "settings.json" in the application's configuration
// folder ($XDG_CONFIG_HOME/<application identifier>/ on Linux). It holds
//
//   {
//     "zoom":  {"main": 125},                                  // percent, per window label
//     "media": {"microphone": "allow", "camera": "deny"},      // the user's remembered answer
//     "caret_browsing": true                                   // View > Caret Browsing is on
//   }
//
// Every part is optional. Damaged or hostile contents are ignored with one diagnostic line
// ("[vellomar] ignoring settings: {reason}"), as the window state's are: a file that is not a
// JSON object, nests too deeply or is too large is ignored whole; a wrong value is dropped on
// its own and the rest kept. Unknown members are ignored and not written back. Deleting the
// file, or one of its members, resets those choices.

namespace vellomar::store {

// The devices a page can ask for.
enum class MediaKind { Microphone, Camera };

// The user's answer to a page's request for a device.
enum class MediaAnswer { Allow, Deny };

// Limits of the file: larger files are refused unread, zoom levels outside this range of
// percent are dropped as damaged.
inline constexpr std::size_t max_settings_file_size = 16 * 1024;
inline constexpr int max_settings_depth = 4;
inline constexpr int min_zoom_percent = 50;
inline constexpr int max_zoom_percent = 300;

// The file's name inside the application's configuration folder.
inline constexpr std::string_view settings_file_name = "settings.json";

// What the file holds.
struct SettingsValues {
    std::map<std::string, int, std::less<>> zoom_percent;  // by window label
    std::map<MediaKind, MediaAnswer> media;
    bool caret_browsing = false;

    friend bool operator==(const SettingsValues&, const SettingsValues&) = default;
};

struct ParsedSettings {
    SettingsValues values;
    std::optional<std::string> problem;  // set when anything was ignored
};

// Parses the file's text; see the file comment for what is refused.
ParsedSettings parse_settings(std::string_view text);

// The file's text; empty parts are left out.
std::string serialize_settings(const SettingsValues& values);

// The settings of one run, in memory and, when it has a file, on disk. Every change is
// written to the file at once (atomically; a failure is logged and the value still holds for
// this run). Main thread only.
class Settings {
public:
    // No file: the values live in memory only and save() writes nothing.
    Settings() = default;

    explicit Settings(std::filesystem::path file) : m_file(std::move(file)) {}

    const std::filesystem::path& file() const { return m_file; }

    // Reads the file, replacing what is known; a damaged file is ignored with one diagnostic
    // line, a missing one silently.
    void load();

    // The saved zoom level of a window, in percent (min_zoom_percent..max_zoom_percent).
    std::optional<int> zoom_percent(std::string_view label) const;
    // Remembers a window's zoom level; 100 % (the default) is stored as no entry. A value
    // outside the range is ignored.
    void set_zoom_percent(std::string_view label, int percent);

    // The user's remembered answer for a kind of device, if they gave one.
    std::optional<MediaAnswer> media_answer(MediaKind kind) const;
    void set_media_answer(MediaKind kind, MediaAnswer answer);
    // Forgets the answers for every device, so the next request asks again.
    void forget_media_answers();

    // Whether the pages show a movable caret for reading and selecting with the keyboard.
    bool caret_browsing() const { return m_values.caret_browsing; }

    void set_caret_browsing(bool on);

    const SettingsValues& values() const { return m_values; }

    // Writes everything known; succeeds without writing when there is no file.
    Result<void> save() const;

private:
    void save_or_log() const;

    std::filesystem::path m_file;
    SettingsValues m_values;
};

}  // namespace vellomar::store
