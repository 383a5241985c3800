#pragma once

#include <string>

#include "url/url.h"

namespace vellomar::url {

// What a diagnostics line shows in place of a hidden part of an address.
inline constexpr std::string_view hidden_text = "[hidden]";

// The address as a diagnostics line may show it, whatever its scheme: the user name and
// password dropped, every query value and the fragment reading "[hidden]" (the query's names
// stay, so the line still says what the address carried), and the whole content of a data:
// address hidden. Sign-in callbacks, invitations and reset links carry their secrets in the
// query; anyone who reads the log could use them.
std::string redacted(const Url& address);

}  // namespace vellomar::url
