#pragma once

#include <string>
#include <vector>

namespace vellomar::shell::gtk {

// Takes the user's locale from the environment and binds the program's translations to its
// message catalogues: those of the build tree or of the installation, found by the same path
// from the program's own folder. Main thread, first thing, before GTK starts.
void start_translations();

// The user's languages in order of preference, as the engine takes them ("de-DE", "de"): from
// LANGUAGE and the locale's message category. Empty under the C locale.
std::vector<std::string> preferred_languages();

}  // namespace vellomar::shell::gtk
