#pragma once

#include <string>
#include <string_view>

// The program's own line for a fatal error a library reports before it ends the process
// (GLib's "error" level, and any level made fatal, abort once the message is written): the
// engine ends the whole program this way when one of its web processes dies while it is
// still starting it (it cannot reach the display, say, or is killed at once). Nothing can be
// saved or shown by then; the line says what happened, in the program's words, before the
// library's own.

namespace vellomar::shell {

// `domain` is the library's log domain (empty for none), `message` its text.
std::string fatal_error_line(std::string_view domain, std::string_view message);

}  // namespace vellomar::shell
