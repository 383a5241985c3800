#pragma once

#include <string_view>

#include "shell/shell.h"

namespace vellomar::shell::gtk {

// Hands addresses to the default handler through GIO, byte for byte, never through a shell.
class DefaultHandlerOpener final : public Opener {
public:
    // Any thread. Fails with GIO's message (for example when no handler exists for the
    // scheme) or when the text holds a NUL byte.
    Result<void> open_url(std::string_view url) override;
};

}  // namespace vellomar::shell::gtk
