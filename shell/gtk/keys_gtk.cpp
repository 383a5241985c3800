#include "shell/gtk/keys_gtk.h"

#include <array>
#include <string_view>

#include <gdk/gdkkeysyms.h>

namespace vellomar::shell::gtk {

namespace {

struct NamedKeyval {
    std::string_view code;
    guint keyval;
};

constexpr std::array named_keyvals{
    NamedKeyval{"Comma", GDK_KEY_comma},
    NamedKeyval{"Period", GDK_KEY_period},
    NamedKeyval{"BracketLeft", GDK_KEY_bracketleft},
    NamedKeyval{"BracketRight", GDK_KEY_bracketright},
    NamedKeyval{"Minus", GDK_KEY_minus},
    NamedKeyval{"Equal", GDK_KEY_equal},
    NamedKeyval{"Slash", GDK_KEY_slash},
    NamedKeyval{"Backslash", GDK_KEY_backslash},
    NamedKeyval{"Semicolon", GDK_KEY_semicolon},
    NamedKeyval{"Quote", GDK_KEY_apostrophe},
    NamedKeyval{"Backquote", GDK_KEY_grave},
    NamedKeyval{"Space", GDK_KEY_space},
    NamedKeyval{"Tab", GDK_KEY_Tab},
    NamedKeyval{"Enter", GDK_KEY_Return},
    NamedKeyval{"Escape", GDK_KEY_Escape},
    NamedKeyval{"Backspace", GDK_KEY_BackSpace},
    NamedKeyval{"Delete", GDK_KEY_Delete},
    NamedKeyval{"Insert", GDK_KEY_Insert},
    NamedKeyval{"ArrowUp", GDK_KEY_Up},
    NamedKeyval{"ArrowDown", GDK_KEY_Down},
    NamedKeyval{"ArrowLeft", GDK_KEY_Left},
    NamedKeyval{"ArrowRight", GDK_KEY_Right},
    NamedKeyval{"Home", GDK_KEY_Home},
    NamedKeyval{"End", GDK_KEY_End},
    NamedKeyval{"PageUp", GDK_KEY_Page_Up},
    NamedKeyval{"PageDown", GDK_KEY_Page_Down},
    NamedKeyval{"NumpadAdd", GDK_KEY_KP_Add},
    NamedKeyval{"NumpadSubtract", GDK_KEY_KP_Subtract},
};

}  // namespace

std::optional<guint> gdk_keyval(const Key& key) {
    const auto number = static_cast<guint>(key.number);
    switch (key.kind) {
        case Key::Kind::Letter:
            return GDK_KEY_a + number;
        case Key::Kind::Digit:
            return GDK_KEY_0 + number;
        case Key::Kind::Function:
            return GDK_KEY_F1 + number - 1;
        case Key::Kind::Named:
            break;
    }
    for (const auto& named : named_keyvals) {
        if (named.code == key.code) {
            return named.keyval;
        }
    }
    return std::nullopt;
}

}  // namespace vellomar::shell::gtk
