#include "shell/keys.h"

#include <array>

namespace vellomar::shell {

namespace {

struct NamedKey {
    std::string_view code;
    std::string_view word;   // in the accelerator notation
    std::string_view label;  // as a person reads it
};

// Keys besides letters, digits and function keys.
constexpr std::array named_keys{
    NamedKey{"Comma", ",", ","},
    NamedKey{"Period", ".", "."},
    NamedKey{"BracketLeft", "[", "["},
    NamedKey{"BracketRight", "]", "]"},
    NamedKey{"Minus", "-", "-"},
    NamedKey{"Equal", "=", "="},
    NamedKey{"Slash", "/", "/"},
    NamedKey{"Backslash", "\\", "\\"},
    NamedKey{"Semicolon", ";", ";"},
    NamedKey{"Quote", "'", "'"},
    NamedKey{"Backquote", "`", "`"},
    NamedKey{"Space", "Space", "Space"},
    NamedKey{"Tab", "Tab", "Tab"},
    NamedKey{"Enter", "Enter", "Enter"},
    NamedKey{"Escape", "Escape", "Esc"},
    NamedKey{"Backspace", "Backspace", "Backspace"},
    NamedKey{"Delete", "Delete", "Delete"},
    NamedKey{"Insert", "Insert", "Insert"},
    NamedKey{"ArrowUp", "Up", "Up"},
    NamedKey{"ArrowDown", "Down", "Down"},
    NamedKey{"ArrowLeft", "Left", "Left"},
    NamedKey{"ArrowRight", "Right", "Right"},
    NamedKey{"Home", "Home", "Home"},
    NamedKey{"End", "End", "End"},
    NamedKey{"PageUp", "PageUp", "Page Up"},
    NamedKey{"PageDown", "PageDown", "Page Down"},
    NamedKey{"NumpadAdd", "numadd", "Num +"},
    NamedKey{"NumpadSubtract", "numsub", "Num -"},
};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "F1" to "F24", written the same way in both notations.
std::optional<Key> function_key(std::string_view text) {
    if (text.size() < 2 || text.size() > 3 || text[0] != 'F' || text[1] == '0') {
        return std::nullopt;
    }
    int number = 0;
    for (const char c : text.substr(1)) {
        if (!is_digit(c)) {
            return std::nullopt;
        }
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 24) {
        return std::nullopt;
    }
    return Key{Key::Kind::Function, number, std::string(text)};
}

Key letter(int number) {
    return Key{Key::Kind::Letter, number, "Key" + std::string(1, static_cast<char>('A' + number))};
}

Key digit(int number) {
    return Key{Key::Kind::Digit, number, "Digit" + std::string(1, static_cast<char>('0' + number))};
}

const NamedKey* named(const Key& key) {
    for (const auto& entry : named_keys) {
        if (entry.code == key.code) {
            return &entry;
        }
    }
    return nullptr;
}

bool read_modifier(std::string_view word, Accelerator& out) {
    if (word == "CmdOrCtrl" || word == "CommandOrControl") {
        out.primary = true;
    } else if (word == "Ctrl" || word == "Control") {
        out.ctrl = true;
    } else if (word == "Alt" || word == "Option") {
        out.alt = true;
    } else if (word == "Shift") {
        out.shift = true;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<Key> key_from_code(std::string_view code) {
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
        return letter(code[3] - 'A');
    }
    if (code.size() == 6 && code.starts_with("Digit") && is_digit(code[5])) {
        return digit(code[5] - '0');
    }
    if (auto key = function_key(code)) {
        return key;
    }
    for (const auto& entry : named_keys) {
        if (entry.code == code) {
            return Key{Key::Kind::Named, 0, std::string(entry.code)};
        }
    }
    return std::nullopt;
}

std::optional<Key> key_from_accelerator_word(std::string_view word) {
    if (word.size() == 1 && word[0] >= 'A' && word[0] <= 'Z') {
        return letter(word[0] - 'A');
    }
    if (word.size() == 1 && word[0] >= 'a' && word[0] <= 'z') {
        return letter(word[0] - 'a');
    }
    if (word.size() == 1 && is_digit(word[0])) {
        return digit(word[0] - '0');
    }
    if (auto key = function_key(word)) {
        return key;
    }
    for (const auto& entry : named_keys) {
        if (entry.word == word) {
            return Key{Key::Kind::Named, 0, std::string(entry.code)};
        }
    }
    return std::nullopt;
}

std::string accelerator_word(const Key& key) {
    switch (key.kind) {
        case Key::Kind::Letter:
        case Key::Kind::Digit:
            return key.code.substr(key.code.size() - 1);
        case Key::Kind::Function:
            return key.code;
        case Key::Kind::Named:
            break;
    }
    const NamedKey* entry = named(key);
    return entry != nullptr ? std::string(entry->word) : key.code;
}

std::string key_label(const Key& key) {
    if (key.kind != Key::Kind::Named) {
        return accelerator_word(key);
    }
    const NamedKey* entry = named(key);
    return entry != nullptr ? std::string(entry->label) : key.code;
}

std::optional<Accelerator> parse_accelerator(std::string_view text) {
    Accelerator result;
    // The key is the last word; it may itself be '+' only when written as "Plus".
    while (true) {
        const auto plus = text.find('+');
        if (plus == std::string_view::npos || plus + 1 == text.size()) {
            break;
        }
        if (!read_modifier(text.substr(0, plus), result)) {
            return std::nullopt;
        }
        text.remove_prefix(plus + 1);
    }
    if (text == "Plus") {
        // The character "+", which the US layout types with Shift on the = key.
        result.shift = true;
        text = "=";
    }
    auto key = key_from_accelerator_word(text);
    if (!key) {
        return std::nullopt;
    }
    result.key = std::move(*key);
    return result;
}

std::optional<std::string> accelerator_text(const Shortcut& shortcut) {
    const auto key = key_from_code(shortcut.code);
    if (!key || shortcut.modifiers.meta) {
        return std::nullopt;
    }
    std::string text;
    if (shortcut.modifiers.ctrl) {
        text += "Ctrl+";
    }
    if (shortcut.modifiers.alt) {
        text += "Alt+";
    }
    if (shortcut.modifiers.shift) {
        text += "Shift+";
    }
    return text + accelerator_word(*key);
}

Shortcut control_shortcut(const Accelerator& accelerator) {
    Modifiers modifiers;
    modifiers.ctrl = accelerator.primary || accelerator.ctrl;
    modifiers.alt = accelerator.alt;
    modifiers.shift = accelerator.shift;
    return Shortcut{modifiers, accelerator.key.code};
}

std::string describe_shortcut(const Shortcut& shortcut) {
    std::string text;
    const auto add = [&text](std::string_view part) {
        if (!text.empty()) {
            text += '+';
        }
        text += part;
    };
    if (shortcut.modifiers.ctrl) {
        add("Ctrl");
    }
    if (shortcut.modifiers.alt) {
        add("Alt");
    }
    if (shortcut.modifiers.shift) {
        add("Shift");
    }
    if (shortcut.modifiers.meta) {
        add("Super");
    }
    const auto key = key_from_code(shortcut.code);
    add(key ? key_label(*key) : shortcut.code);
    return text;
}

}  // namespace vellomar::shell
