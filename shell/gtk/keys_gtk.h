#pragma once

#include <optional>

#include <glib.h>

#include "shell/keys.h"

namespace vellomar::shell::gtk {

// The GDK key value (lower case for letters) of a key of the portable model.
std::optional<guint> gdk_keyval(const Key& key);

}  // namespace vellomar::shell::gtk
