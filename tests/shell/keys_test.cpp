/*
 * Checks the conversions between the spellings of a key: accelerator text such as "Ctrl+Alt+P",
 * codes such as "KeyP", and the words and labels that stand for a key. Tables of cases feed the
 * lookup and parsing functions, and SCOPED_TRACE puts the failing row in the message. The last
 * test writes a shortcut as text and reads it back, so writer and parser have to agree.
 */
#include "shell/keys.h"

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

TEST(Keys, AcceleratorsAreReadIntoTheKeyModel) {
    struct Case {
        const char* text;
        std::optional<Accelerator> expected;
    };

    // The expected keys come from key_from_code, so this table leans on the lookup that the next
    // test checks by itself.
    const auto key = [](const char* code) { return key_from_code(code).value(); };
    // Letters match in either case, and a key word must follow the modifiers, so "Ctrl+" and
    // "Ctrl+Alt" give nothing. Function keys end at F24. A code such as "KeyP" is not a word of
    // this notation.
    const Case cases[] = {
        {"Ctrl+Alt+P", Accelerator{.ctrl = true, .alt = true, .key = key("KeyP")}},
        {"CmdOrCtrl+Shift+O", Accelerator{.primary = true, .shift = true, .key = key("KeyO")}},
        {"CommandOrControl+Option+p",
         Accelerator{.primary = true, .alt = true, .key = key("KeyP")}},
        {"CmdOrCtrl+,", Accelerator{.primary = true, .key = key("Comma")}},
        {"Control+Up", Accelerator{.ctrl = true, .key = key("ArrowUp")}},
        {"CmdOrCtrl+0", Accelerator{.primary = true, .key = key("Digit0")}},
        {"F24", Accelerator{.key = key("F24")}},
        // "+" is Shift and = on the US layout.
        {"CmdOrCtrl+Plus", Accelerator{.primary = true, .shift = true, .key = key("Equal")}},
        {"Ctrl+=", Accelerator{.ctrl = true, .key = key("Equal")}},
        {"Hyper+P", std::nullopt},
        {"Ctrl+", std::nullopt},
        {"Ctrl+Alt", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"CmdOrCtrl+F0", std::nullopt},
        {"CmdOrCtrl+F25", std::nullopt},
        {"CmdOrCtrl+\xC3\x9C", std::nullopt},
        {"CmdOrCtrl+Nope", std::nullopt},
        {"CmdOrCtrl+KeyP", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_accelerator(c.text), c.expected);
    }
}

TEST(Keys, CodesAndWordsNameTheSameKeys) {
    struct Case {
        const char* code;
        const char* word;
        const char* label;
    };

    // Word and label part ways for some keys: ArrowLeft is "Left" in both, but NumpadAdd is
    // written "numadd" and shown as "Num +".
    const Case cases[] = {
        {"KeyA", "A", "A"},
        {"KeyZ", "Z", "Z"},
        {"Digit7", "7", "7"},
        {"F1", "F1", "F1"},
        {"F12", "F12", "F12"},
        {"Comma", ",", ","},
        {"Quote", "'", "'"},
        {"Escape", "Escape", "Esc"},
        {"ArrowLeft", "Left", "Left"},
        {"PageUp", "PageUp", "Page Up"},
        {"NumpadAdd", "numadd", "Num +"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto key = key_from_code(c.code);
        // An assertion rather than an expectation, because the key is dereferenced below.
        ASSERT_TRUE(key);
        EXPECT_EQ(accelerator_word(*key), c.word);
        EXPECT_EQ(key_label(*key), c.label);
        EXPECT_EQ(key_from_accelerator_word(c.word), key);
    }
    // Codes match whole and by case, so "Keya" and "F1x" fail. "Plus" is a word in accelerators
    // but not a code.
    for (const char* code : {"Keya", "KeyAA", "Digit", "F0", "F25", "F1x", "Plus", ""}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(key_from_code(code));
    }
}

TEST(Keys, ShortcutsWrittenInTheAcceleratorNotation) {
    const Shortcut ctrl_alt_p{{.ctrl = true, .alt = true}, "KeyP"};
    EXPECT_EQ(accelerator_text(ctrl_alt_p), "Ctrl+Alt+P");
    // The text has its own order, Ctrl before Shift, whatever the order of the initialiser.
    EXPECT_EQ(accelerator_text({{.shift = true, .ctrl = true}, "Slash"}), "Ctrl+Shift+/");
    // A shortcut with meta yields no text at all, rather than text that drops the modifier.
    EXPECT_EQ(accelerator_text({{.meta = true}, "KeyP"}), std::nullopt);
    EXPECT_EQ(accelerator_text({{.ctrl = true}, "Nope"}), std::nullopt);
    // Read back, the text stands for the same combination.
    EXPECT_EQ(control_shortcut(parse_accelerator(*accelerator_text(ctrl_alt_p)).value()),
              ctrl_alt_p);
}

}  // namespace
}  // namespace vellomar::shell
