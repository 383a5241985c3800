#include "shell/shell.h"

#include "common/ascii.h"

namespace vellomar::shell {

std::string diagnostic_name(const ShortcutName& name) {
    std::string text = name.description;
    for (char& c : text) {
        // The cast keeps bytes from 0x80 up from reaching ascii_lower as negative values where
        // char is signed.
        c = static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
    }
    return text;
}

namespace {

class UnavailableOpener final : public Opener {
public:
    Result<void> open_url(std::string_view /*url*/) override {
        return Unexpected{Error{"opening in the browser is not enabled"}};
    }
};

class UnavailableNotifier final : public Notifier {
public:
    Result<void> show(std::string_view /*id*/, DesktopNotification /*notification*/) override {
        return Unexpected{Error{"notifications are not enabled"}};
    }

    // Nothing to take down, since show never succeeds here.
    void withdraw(std::string_view /*id*/) override {}
};

class UnavailableStatusIcon final : public StatusIcon {
public:
    void set_state(const StatusIconState& /*state*/) override {}

    bool host_available() override { return false; }
};

class UnavailableLauncherEntry final : public LauncherEntry {
public:
    void set_count(std::int64_t /*count*/, bool /*visible*/) override {}
};

class UnavailableAutostart final : public Autostart {
public:
    Result<AutostartPlace> place() override {
        return Unexpected{Error{"starting at login is not enabled"}};
    }
};

}  // namespace

Opener& unavailable_opener() {
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid between calls; the accessors below work the same way.
    static UnavailableOpener opener;
    return opener;
}

Notifier& unavailable_notifier() {
    static UnavailableNotifier notifier;
    return notifier;
}

StatusIcon& unavailable_status_icon() {
    static UnavailableStatusIcon icon;
    return icon;
}

LauncherEntry& unavailable_launcher_entry() {
    static UnavailableLauncherEntry entry;
    return entry;
}

Autostart& unavailable_autostart() {
    static UnavailableAutostart autostart;
    return autostart;
}

std::vector<url::Url> urls_from_arguments(const std::vector<std::string>& args) {
    std::vector<url::Url> urls;
    // With an empty list the loop does not run, as 1 is already past the end.
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto parsed = url::parse(args[i]);
        // An argument that does not parse, such as a plain option, is skipped without an error;
        // repeated URLs are kept.
        if (parsed) {
            urls.push_back(std::move(*parsed));
        }
    }
    return urls;
}

}  // namespace vellomar::shell
