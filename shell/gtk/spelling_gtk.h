#pragma once

#include <webkit2/webkit2.h>

namespace vellomar::shell::gtk {

// Turns on spell checking in the context's text fields for the languages of the user's locale
// that have a dictionary installed (the engine loads them through Enchant). With none it stays
// off and one diagnostic line says why. Main thread, once per context.
void enable_spell_checking(WebKitWebContext* context);

}  // namespace vellomar::shell::gtk
