#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which spell-checking dictionaries to ask for, from the user's locale.

namespace vellomar::shell {

// The dictionary names for the locale names the system lists in order of preference (as
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG give them: "de_AT.UTF-8@euro", "en_US", "fr", "C"):
// each without its codeset and modifier, in order, once each, up to the first "C" or "POSIX",
// which the system appends to every list. Anything that is not a tag of letters, digits, "_"
// and "-" is skipped. The C locale itself is the program's own language, US English.
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

// The line that says why spell checking is off, when no dictionary could be loaded for the
// languages asked for (none when some could).
std::string spelling_off_reason(const std::vector<std::string>& asked);

}  // namespace vellomar::shell
