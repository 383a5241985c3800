#pragma once

#include <memory>

#include "shell/shell.h"

namespace vellomar::shell::gtk {

// The backend for GTK 3 and WebKitGTK 4.1. Keeps a copy of the launch's arguments, which
// GTK and GApplication never parse. Main thread.
std::unique_ptr<Backend> make_gtk_backend(int argc, char** argv);

}  // namespace vellomar::shell::gtk
