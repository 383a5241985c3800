#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// The program's own words in the user's language. Portable code looks every user-visible text
// up here; the GTK backend binds the lookup to the program's message catalogues at start-up.
// Until then (and in the unit tests) every text is its English original. Diagnostic lines on
// standard error are never translated: they are for logs and support.

namespace vellomar {

// The translation of an English message, or the message itself. The returned text lives as
// long as the program (the catalogue's, or the argument's own).
using Translator = const char* (*)(const char* message);
// The form of a message for a count: `one` and `other` are the English singular and plural,
// and the catalogue picks its own language's form for `count`.
using CountTranslator = const char* (*)(const char* one, const char* other, unsigned long count);

// Sets the lookups. Main thread, before the first text is looked up.
void set_translator(Translator translator, CountTranslator count_translator);

// The text `message` (a string literal) in the user's language. Any thread once set.
const char* tr(const char* message);

// The text for `count` things: `one` or `other` (string literals) in English, the
// language's own form otherwise. Any thread once set.
const char* tr_count(const char* one, const char* other, unsigned long count);

// The language of the catalogue in use, as its header names it ("de", "pt_BR"); empty when the
// texts are the English originals.
std::string catalogue_language();

// Marks a literal for the message catalogue without looking it up, for tables that are
// translated where they are shown.
constexpr const char* translatable(const char* message) {
    return message;
}

// `pattern` with each "{name}" replaced by its value, for texts whose word order a language
// may change ("{current} of {total}").
std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values);

}  // namespace vellomar
