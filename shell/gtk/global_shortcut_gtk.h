#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The keybinder accelerator for a shortcut ("<Ctrl><Alt>p" for Ctrl+Alt+KeyP), or none when
// its key code names no key we can bind.
std::optional<std::string> keybinder_accelerator(const Shortcut& shortcut);

// The combination as a person reads it, "Ctrl+Alt+P"; unknown codes appear as given.
std::string describe_shortcut(const Shortcut& shortcut);

// System-wide hot keys through keybinder on X11. Every key stroke of a registered combination
// reaches the handler as one Pressed, however long it is held (keybinder repeats the press
// while the keys are down), then one Released when the key comes up. The handler runs on the
// main thread with the application handle given to set_app; events before that, or after the
// application is gone, are dropped. Main thread only.
class GtkGlobalShortcut final : public GlobalShortcut {
public:
    explicit GtkGlobalShortcut(ShortcutHandler handler);
    ~GtkGlobalShortcut() override;

    GtkGlobalShortcut(const GtkGlobalShortcut&) = delete;
    GtkGlobalShortcut& operator=(const GtkGlobalShortcut&) = delete;

    void set_app(std::weak_ptr<Application> app);

    // Fails with a reason when the display is not X11, the key cannot be bound, or another
    // client holds the combination. Registering a held combination again succeeds.
    Result<void> register_shortcut(const Shortcut& shortcut) override;

    // True when this facility holds the combination, so the system delivers its presses here
    // and a menu accelerator for it would never fire (or would act twice).
    bool holds(const Shortcut& shortcut) const;

    // True between a stroke's Pressed and its Released.
    bool held_now() const;

    struct Binding;

private:
    ShortcutHandler m_handler;
    std::weak_ptr<Application> m_app;
    std::vector<std::unique_ptr<Binding>> m_bindings;
};

}  // namespace vellomar::shell::gtk
