#pragma once

#include <cstdint>
#include <span>

#include "shell/shell.h"

namespace vellomar::presence {

// The application's icon with a red dot in its upper right corner: the status icon's image
// while there are unread items. An image of no size stays empty. Any thread.
shell::Pixmap attention_icon(std::span<const std::uint8_t> rgba, int width, int height);

}  // namespace vellomar::presence
