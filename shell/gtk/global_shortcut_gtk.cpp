#include "shell/gtk/global_shortcut_gtk.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <X11/Xlib.h>
#include <keybinder.h>

#include "common/diagnostics.h"
#include "shell/gtk/keys_gtk.h"
#include "shell/gtk/shortcut_portal_gtk.h"

namespace vellomar::shell::gtk {

namespace {

// How often a held stroke checks whether its key is still down. Keybinder reports presses
// only, repeating them while the key is held, so the release has to be observed.
constexpr guint release_poll_ms = 25;

bool keybinder_ready = false;

// Accelerators bound in this process. Keybinder unbinds by accelerator and handler, so each
// accelerator is bound once at most, and unbinding never hits another owner's binding.
std::vector<std::string>& bound_accelerators() {
    static std::vector<std::string> bound;
    return bound;
}

}  // namespace

std::optional<std::string> keybinder_accelerator(const Shortcut& shortcut) {
    const auto key = key_from_code(shortcut.code);
    const auto keyval = key ? gdk_keyval(*key) : std::nullopt;
    if (!keyval) {
        return std::nullopt;
    }
    std::string accelerator;
    if (shortcut.modifiers.ctrl) {
        accelerator += "<Ctrl>";
    }
    if (shortcut.modifiers.alt) {
        accelerator += "<Alt>";
    }
    if (shortcut.modifiers.shift) {
        accelerator += "<Shift>";
    }
    if (shortcut.modifiers.meta) {
        accelerator += "<Super>";
    }
    return accelerator + gdk_keyval_name(*keyval);
}

struct HotKeys::Binding {
    enum class Phase { Up, Held, Releasing };

    HotKeys* owner = nullptr;
    Shortcut shortcut;
    std::string accelerator;
    std::vector<guint> keycodes;  // every hardware key that produces the bound key
    Phase phase = Phase::Up;
    guint poll_source = 0;
    guint release_source = 0;

    ~Binding() {
        if (poll_source != 0) {
            g_source_remove(poll_source);
        }
        if (release_source != 0) {
            g_source_remove(release_source);
        }
    }

    void deliver(ShortcutState state) { owner->deliver(shortcut, state); }

    bool key_down() const {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
            return false;
        }
        std::array<char, 32> keys{};
        XQueryKeymap(gdk_x11_display_get_xdisplay(display), keys.data());
        return std::any_of(keycodes.begin(), keycodes.end(), [&keys](guint code) {
            return code < 256 &&
                   (static_cast<unsigned char>(keys[code / 8]) & (1u << (code % 8))) != 0;
        });
    }
};

namespace {

// Runs after every X event already received has been handled (idle sources come after GDK's
// event source): presses that keybinder reports by then were repeats queued before the key
// came up, and are dropped in the Releasing phase.
gboolean finish_release_cb(gpointer data) noexcept {
    auto* binding = static_cast<HotKeys::Binding*>(data);
    binding->release_source = 0;
    binding->phase = HotKeys::Binding::Phase::Up;
    binding->deliver(ShortcutState::Released);
    return G_SOURCE_REMOVE;
}

gboolean poll_release_cb(gpointer data) noexcept {
    auto* binding = static_cast<HotKeys::Binding*>(data);
    if (binding->key_down()) {
        return G_SOURCE_CONTINUE;
    }
    binding->poll_source = 0;
    binding->phase = HotKeys::Binding::Phase::Releasing;
    // The key-map query was a round trip, so any repeat sent before the release is already
    // queued on our connection.
    binding->release_source = g_idle_add(finish_release_cb, binding);
    g_source_set_name_by_id(binding->release_source, "[vellomar] shortcut release");
    return G_SOURCE_REMOVE;
}

void pressed_cb(const char*, void* data) noexcept {
    auto* binding = static_cast<HotKeys::Binding*>(data);
    if (binding->phase != HotKeys::Binding::Phase::Up) {
        return;  // a repeat of the held stroke
    }
    binding->phase = HotKeys::Binding::Phase::Held;
    binding->poll_source = g_timeout_add(release_poll_ms, poll_release_cb, binding);
    g_source_set_name_by_id(binding->poll_source, "[vellomar] shortcut held");
    binding->deliver(ShortcutState::Pressed);
}

std::vector<guint> keycodes_for(const std::string& keysym) {
    std::vector<guint> codes;
    const guint keyval = gdk_keyval_from_name(keysym.c_str());
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    g_autofree GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (keyval != GDK_KEY_VoidSymbol && keymap != nullptr &&
        gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count)) {
        for (gint i = 0; i < count; ++i) {
            codes.push_back(keys[i].keycode);
        }
    }
    return codes;
}

}  // namespace

HotKeys::HotKeys(ShortcutHandler handler) : m_handler(std::move(handler)) {}

HotKeys::~HotKeys() {
    auto& bound = bound_accelerators();
    for (const auto& binding : m_bindings) {
        keybinder_unbind(binding->accelerator.c_str(), pressed_cb);
        bound.erase(std::remove(bound.begin(), bound.end(), binding->accelerator), bound.end());
    }
}

void HotKeys::set_app(std::weak_ptr<Application> app) {
    m_app = std::move(app);
}

Result<void> HotKeys::register_shortcut(const Shortcut& shortcut, const ShortcutName& name) {
    if (holds(shortcut)) {
        return {};
    }
    GdkDisplay* display = gdk_display_get_default();
#ifdef GDK_WINDOWING_WAYLAND
    if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) {
        return register_with_portal(shortcut, name);
    }
#endif
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
        return Unexpected{Error{"global shortcuts need an X11 display"}};
    }
    const auto accelerator = keybinder_accelerator(shortcut);
    if (!accelerator) {
        return Unexpected{
            Error{"the key \"" + shortcut.code + "\" cannot be bound as a global shortcut"}};
    }
    auto& bound = bound_accelerators();
    if (std::find(bound.begin(), bound.end(), *accelerator) != bound.end()) {
        return Unexpected{
            Error{"the key combination " + describe_shortcut(shortcut) + " is already registered"}};
    }
    auto keycodes = keycodes_for(accelerator->substr(accelerator->rfind('>') + 1));
    if (keycodes.empty()) {
        return Unexpected{Error{"the keyboard layout has no key for " +
                                describe_shortcut(shortcut) + command_hint()}};
    }

    if (!keybinder_ready) {
        keybinder_init();
        keybinder_ready = true;
    }
    // With cooked accelerators Caps Lock swallows the key: it is grabbed but never reported.
    keybinder_set_use_cooked_accelerators(FALSE);

    auto binding = std::make_unique<Binding>();
    binding->owner = this;
    binding->shortcut = shortcut;
    binding->accelerator = *accelerator;
    binding->keycodes = std::move(keycodes);
    // Keybinder gives no reason for a refusal; the usual one is another client's grab.
    if (!keybinder_bind(binding->accelerator.c_str(), pressed_cb, binding.get())) {
        return Unexpected{Error{"the key combination " + describe_shortcut(shortcut) +
                                " is taken by another application" + command_hint()}};
    }
    bound.push_back(binding->accelerator);
    m_bindings.push_back(std::move(binding));
    return {};
}

bool HotKeys::holds(const Shortcut& shortcut) const {
    return std::any_of(
               m_bindings.begin(), m_bindings.end(),
               [&shortcut](const auto& binding) { return binding->shortcut == shortcut; }) ||
           std::any_of(m_portal_bindings.begin(), m_portal_bindings.end(),
                       [&shortcut](const auto& b) { return b.bound && b.shortcut == shortcut; });
}

bool HotKeys::held_now() const {
    return std::any_of(m_bindings.begin(), m_bindings.end(),
                       [](const auto& binding) { return binding->phase != Binding::Phase::Up; });
}

void HotKeys::set_identity(std::string application_id, std::string command) {
    m_application_id = std::move(application_id);
    m_command = std::move(command);
}

std::string HotKeys::command_hint() const {
    return m_command.empty()
               ? std::string()
               : "; or bind a key to \"" + m_command + "\" in the desktop's keyboard settings";
}

void HotKeys::deliver(const Shortcut& shortcut, ShortcutState state) {
    auto app = m_app.lock();
    if (!app || !m_handler) {
        return;
    }
    // Copies: the handler may register more combinations, which can move bindings.
    const ShortcutHandler handler = m_handler;
    const Shortcut fired = shortcut;
    handler(app, fired, state);
}

}  // namespace vellomar::shell::gtk
