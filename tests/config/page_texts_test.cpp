/*
 * Checks the language tag, writing direction and texts that the page receives from the program.
 * The script made for the page is cut down to its JSON table and parsed, once without a translator
 * and once with a small Hebrew one. The translator is state shared by the whole process, so the
 * order of setting, reading and resetting it matters.
 */
#include "config/page_texts.h"

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "common/translate.h"

namespace vellomar::config {
namespace {

const char* hebrew(const char* message) {
    // As in gettext, the empty message returns the catalogue's header, and that is where the
    // language is named.
    if (std::strcmp(message, "") == 0) {
        return "Language: he\n";
    }
    if (std::strcmp(message, "Try again") == 0) {
        return "\xd7\xa0\xd7\xa1\xd7\x95 \"\xd7\xa9\xd7\x95\xd7\x91\"";
    }
    // A message without a translation comes back unchanged, so the table must show it in English.
    return message;
}

const char* count_as_english(const char* one, const char* other, unsigned long count) {
    return count == 1 ? one : other;
}

// The table the script gives the page, read back as the page's script engine would.
nlohmann::json served_table() {
    const std::string script = page_texts_script();
    const auto start = script.find("Object.freeze(");
    // Searching from the end keeps a text that happens to contain these characters from cutting
    // the table short.
    const auto end = script.rfind("), writable");
    EXPECT_NE(start, std::string::npos);
    EXPECT_NE(end, std::string::npos);
    const auto open = start + std::strlen("Object.freeze(");
    return nlohmann::json::parse(script.substr(open, end - open));
}

TEST(PageTextsTest, LanguageTagsAndDirections) {
    struct Case {
        const char* catalogue;
        const char* tag;
        bool rtl;
    };

    // Charset and modifier are dropped and the underscore becomes a hyphen: fa_IR.UTF-8 gives
    // fa-IR, which is still right to left. No catalogue at all means English.
    const Case cases[] = {
        {"", "en", false},
        {"de", "de", false},
        {"pt_BR", "pt-BR", false},
        {"sr@latin", "sr", false},
        {"ar@pseudo", "ar", true},
        {"he", "he", true},
        {"fa_IR.UTF-8", "fa-IR", true},
        {"ug", "ug", true},
        {"hr", "hr", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(language_tag(c.catalogue), c.tag) << c.catalogue;
        EXPECT_EQ(right_to_left(language_tag(c.catalogue)), c.rtl) << c.catalogue;
    }
}

TEST(PageTextsTest, TheTableCarriesTheCataloguesLanguageDirectionAndTexts) {
    // This has to be read before the translator is set, since served_table uses whichever one is
    // in force.
    const auto english = served_table();
    EXPECT_EQ(english["lang"], "en");
    EXPECT_EQ(english["dir"], "ltr");
    EXPECT_EQ(english["texts"]["Try again"], "Try again");
    EXPECT_EQ(english["texts"]["Finish signing in\nin your browser."],
              "Finish signing in\nin your browser.");
    for (const auto& [english_text, shown] : english["texts"].items()) {
        EXPECT_EQ(nlohmann::json(english_text), shown);
    }

    set_translator(hebrew, count_as_english);
    const auto translated = served_table();
    // Put back at once, before the checks, so that later tests in this process see English again.
    set_translator(nullptr, nullptr);
    EXPECT_EQ(translated["lang"], "he");
    EXPECT_EQ(translated["dir"], "rtl");
    // Quotes in a translation stay inside its string.
    EXPECT_EQ(translated["texts"]["Try again"],
              "\xd7\xa0\xd7\xa1\xd7\x95 \"\xd7\xa9\xd7\x95\xd7\x91\"");
    EXPECT_EQ(translated["texts"]["You are offline."], "You are offline.");
    // Texts without a translation keep their entries, so the number stays the same.
    EXPECT_EQ(translated["texts"].size(), english["texts"].size());
}

}  // namespace
}  // namespace vellomar::config
