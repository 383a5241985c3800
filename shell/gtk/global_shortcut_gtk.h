#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vellomar::shell::gtk {

class ShortcutPortal;

// The keybinder accelerator for a shortcut ("<Ctrl><Alt>p" for Ctrl+Alt+KeyP), or none when
// its key code names no key we can bind.
std::optional<std::string> keybinder_accelerator(const Shortcut& shortcut);

// The combination in the XDG shortcuts notation the GlobalShortcuts portal takes
// ("CTRL+ALT+p"), or none when its key code names no key we can bind.
std::optional<std::string> portal_trigger(const Shortcut& shortcut);

// System-wide hot keys: through keybinder on X11, through the desktop's GlobalShortcuts portal
// on Wayland (shortcut_portal_gtk.h). Every key stroke of a registered combination
// reaches the handler as one Pressed, however long it is held (keybinder repeats the press
// while the keys are down), then one Released when the key comes up. The handler runs on the
// main thread with the application handle given to set_app; events before that, or after the
// application is gone, are dropped. Main thread only.
class HotKeys final {
public:
    explicit HotKeys(ShortcutHandler handler);
    ~HotKeys();

    HotKeys(const HotKeys&) = delete;
    HotKeys& operator=(const HotKeys&) = delete;

    void set_app(std::weak_ptr<Application> app);

    // The application's identifier for the portal's host registry, and the command that stands
    // in for the keys, named in the diagnostics when no key can be had (none: no hint).
    void set_identity(std::string application_id, std::string command);

    // On X11 fails with a reason when the key cannot be bound or another client holds the
    // combination. On Wayland the desktop answers later: a refusal then is written as a
    // diagnostic line of its own, as is a trigger other than the one asked for. Without a
    // display it fails. Registering a held combination again succeeds. The portal lists the
    // combination under `name`, and its diagnostic lines name it so.
    Result<void> register_shortcut(const Shortcut& shortcut, const ShortcutName& name);

    // True when this facility holds the combination, so the system delivers its presses here
    // and a menu accelerator for it would never fire (or would act twice).
    bool holds(const Shortcut& shortcut) const;

    // True between a stroke's Pressed and its Released.
    bool held_now() const;

    struct Binding;

private:
    // A combination asked of the portal, under the identifier the desktop knows it by.
    struct PortalBinding {
        Shortcut shortcut;
        std::string id;
        std::string name;  // as the diagnostics name it (diagnostic_name())
        bool bound = false;
    };

    Result<void> register_with_portal(const Shortcut& shortcut, const ShortcutName& name);
    // What a refusal adds so the user can do without the keys: the command to bind instead.
    std::string command_hint() const;
    void deliver(const Shortcut& shortcut, ShortcutState state);

    ShortcutHandler m_handler;
    std::weak_ptr<Application> m_app;
    std::vector<std::unique_ptr<Binding>> m_bindings;
    std::string m_application_id;
    std::string m_command;
    std::unique_ptr<ShortcutPortal> m_portal;
    std::vector<PortalBinding> m_portal_bindings;
};

}  // namespace vellomar::shell::gtk
