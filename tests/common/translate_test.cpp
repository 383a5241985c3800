#include "common/translate.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace vellomar {
namespace {

// A catalogue of two texts and a header, as gettext answers: the translation, or the message
// itself when the catalogue lacks it.
const char* german(const char* message) {
    if (std::strcmp(message, "") == 0) {
        return "Project-Id-Version: x\nLanguage: de_AT\nPlural-Forms: nplurals=2;\n";
    }
    if (std::strcmp(message, "Copy") == 0) {
        return "Kopieren";
    }
    if (std::strcmp(message, "Lost") == 0) {
        return nullptr;
    }
    return message;
}

const char* german_count(const char* one, const char* other, unsigned long count) {
    if (std::strcmp(one, "{count} file") == 0) {
        return count == 1 ? "{count} Datei" : "{count} Dateien";
    }
    return count == 1 ? one : other;
}

const char* no_header(const char* message) {
    return message;
}

class TranslateTest : public testing::Test {
protected:
    void TearDown() override { set_translator(nullptr, nullptr); }
};

TEST_F(TranslateTest, EnglishUntilALookupIsSetThenTheCatalogues) {
    EXPECT_STREQ(tr("Copy"), "Copy");
    EXPECT_STREQ(tr_count("{count} file", "{count} files", 1), "{count} file");
    EXPECT_STREQ(tr_count("{count} file", "{count} files", 0), "{count} files");
    EXPECT_EQ(catalogue_language(), "");

    set_translator(german, german_count);
    EXPECT_STREQ(tr("Copy"), "Kopieren");
    EXPECT_STREQ(tr("Paste"), "Paste");
    // A lookup that answers nothing leaves the English text; the empty message is the
    // catalogue's header and never shown as a text.
    EXPECT_STREQ(tr("Lost"), "Lost");
    EXPECT_STREQ(tr(""), "");
    EXPECT_STREQ(tr_count("{count} file", "{count} files", 3), "{count} Dateien");
    EXPECT_EQ(catalogue_language(), "de_AT");

    set_translator(no_header, german_count);
    EXPECT_EQ(catalogue_language(), "");
}

TEST(FillTest, NamedPlaceholdersInAnyOrder) {
    struct Case {
        const char* pattern;
        std::string expected;
    };

    const Case cases[] = {
        {"{current} of {total}", "2 of 7"},
        {"{total} : {current}", "7 : 2"},
        {"{current}{current}", "22"},
        // A name nobody gives, and braces that close nothing, stay as written.
        {"{other} of {total}", "{other} of 7"},
        {"open { and {total", "open { and {total"},
        {"{}", "{}"},
        {"", ""},
        {"no placeholder", "no placeholder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fill(c.pattern, {{"current", "2"}, {"total", "7"}}), c.expected) << c.pattern;
    }
    // A value is put in as it is, never read for placeholders of its own.
    EXPECT_EQ(fill("Downloaded {file}", {{"file", "{file}.txt"}}), "Downloaded {file}.txt");
}

}  // namespace
}  // namespace vellomar
