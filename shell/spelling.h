#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which spell-checking dictionaries to ask for, from the user's locale.

namespace vellomar::shell {

// The dictionary names for the locale names the system lists in order of preference (as
// LANGUAGE, LC_ALL, LC_MESSAGES and LANG give them: "de_AT.UTF-8@euro", "en_US", "fr"): each
// without its codeset and modifier, in order, once each. "C" and "POSIX" name no language and
// are skipped, as is anything that is not a language tag of letters, digits and "_" or "-".
std::vector<std::string> spelling_languages(const std::vector<std::string>& locale_names);

// The line that says why spell checking is off, when no dictionary could be loaded for the
// languages asked for (none when some could).
std::string spelling_off_reason(const std::vector<std::string>& asked);

}  // namespace vellomar::shell
