#pragma once

#include <string>
#include <string_view>

namespace vellomar::config {

// The loader page's script, which the local scheme serves with the page's texts in front.
inline constexpr std::string_view page_script_path = "/loader.js";

// The loader page's texts in the user's language, as a script that runs before the page's
// own: it sets `window.__VELLOMAR_TEXTS__` to a frozen object with the catalogue's language
// tag (`lang`), its writing direction (`dir`, "ltr" or "rtl") and `texts`, a table from each
// English text of the page to its translation. The page shows English for a text missing from
// the table.
std::string page_texts_script();

// The BCP 47 tag of a catalogue's language as gettext names it ("pt_BR" is "pt-BR", "ar@pseudo"
// is "ar"), "en" for none.
std::string language_tag(std::string_view catalogue_language);

// Whether a language tag's script runs from right to left.
bool right_to_left(std::string_view language_tag);

}  // namespace vellomar::config
