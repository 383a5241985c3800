#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's one key model. A key is named by its UI Events KeyboardEvent code ("KeyP",
// "Digit1", "F5", "Comma"); menu accelerators ("CmdOrCtrl+Shift+O") and system-wide shortcuts
// are read into it here, once, and a backend only translates a Key to its platform's key
// values.

namespace vellomar::shell {

struct Modifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;

    friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// One physical key of the US layout's key positions.
struct Key {
    enum class Kind { Letter, Digit, Function, Named };

    Kind kind = Kind::Named;
    // Letter: 0 for A to 25 for Z; Digit: 0 to 9; Function: 1 to 24; Named: 0.
    int number = 0;
    // The KeyboardEvent code.
    std::string code;

    friend bool operator==(const Key&, const Key&) = default;
};

// The key a KeyboardEvent code names; none for a code the model does not know.
std::optional<Key> key_from_code(std::string_view code);

// The key an accelerator's key word names ("P" or "p", "1", ",", "F5", "Up", "PageDown");
// none for a word the notation does not know.
std::optional<Key> key_from_accelerator_word(std::string_view word);

// The key's word in the accelerator notation ("P", ",", "Up").
std::string accelerator_word(const Key& key);

// The key as a person reads it ("P", ",", "Up", "Page Up", "Esc").
std::string key_label(const Key& key);

// A key combination; `code` names the physical key as in the UI Events KeyboardEvent code
// values ("KeyP").
struct Shortcut {
    Modifiers modifiers;
    std::string code;

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// A parsed accelerator of the notation "CmdOrCtrl+Shift+O": modifiers CmdOrCtrl, Ctrl, Alt,
// Shift and one key, joined by '+'. CmdOrCtrl becomes `primary`, which the backend maps to
// the platform's command key.
struct Accelerator {
    bool primary = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    Key key;

    friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses the accelerator notation; none for a text it cannot read or a key it does not know.
// The key word "Plus" is the character "+": Shift and the = key of the US layout.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// The accelerator notation of a shortcut ("Ctrl+Alt+P"); none when the model does not know
// its key, or it holds Super, which the notation cannot write.
std::optional<std::string> accelerator_text(const Shortcut& shortcut);

// The shortcut an accelerator stands for on a platform whose command key is Control.
Shortcut control_shortcut(const Accelerator& accelerator);

// The combination as a person reads it, "Ctrl+Alt+P"; a code the model does not know appears
// as given.
std::string describe_shortcut(const Shortcut& shortcut);

}  // namespace vellomar::shell
