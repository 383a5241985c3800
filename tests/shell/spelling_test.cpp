/*
 * Checks how the names of the user's locale become a list of dictionary languages, and what is
 * said when no spell checking is possible.
 */
#include "shell/spelling.h"

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

TEST(SpellingLanguages, FollowTheLocaleNamesUpToTheCLocale) {
    struct Case {
        const char* name;
        std::vector<std::string> locale_names;
        std::vector<std::string> languages;
    };

    // Codeset and modifier are cut off and repeats dropped, so "en_US.UTF-8", "en_US", "en.UTF-8"
    // and "en" leave two languages in their first order. US English stands in only when C or POSIX
    // comes first: after the skipped "a/b" the result is empty.
    const Case cases[] = {
        {"a plain LANG", {"en_US.UTF-8", "en_US", "en.UTF-8", "en", "C"}, {"en_US", "en"}},
        {"codeset and modifier go",
         {"de_AT.UTF-8@euro", "de_AT.UTF-8", "de_AT@euro", "de_AT", "de", "C"},
         {"de_AT", "de"}},
        {"LANGUAGE lists several",
         {"pt_BR", "pt", "fr", "en_GB", "en", "C"},
         {"pt_BR", "pt", "fr", "en_GB", "en"}},
        {"nothing after C counts", {"fi_FI", "fi", "C", "en_US"}, {"fi_FI", "fi"}},
        {"the C locale is US English", {"C.UTF-8", "C"}, {"en_US", "en"}},
        {"so is POSIX", {"POSIX"}, {"en_US", "en"}},
        {"hostile names are skipped",
         {"../../etc/passwd", "en US", "-x", "", "\x1b[31m", "nl_NL", "C"},
         {"nl_NL"}},
        {"only hostile names", {"a/b", "C"}, {}},
        {"no names at all", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spelling_languages(c.locale_names), c.languages);
    }
}

TEST(SpellingLanguages, TheLineSaysWhyCheckingIsOff) {
    // An empty list has its own wording, because then no dictionary could be named as missing.
    EXPECT_EQ(spelling_off_reason({"fi_FI", "fi"}),
              "spell checking is off: no dictionary is installed for fi_FI, fi");
    EXPECT_EQ(spelling_off_reason({}), "spell checking is off: the locale names no language");
}

}  // namespace
}  // namespace vellomar::shell
