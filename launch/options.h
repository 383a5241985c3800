#pragma once

#include <string_view>

namespace vellomar::launch {

// The launch option that does what one stroke of the Quick Compose shortcut does, in the
// running instance when there is one. The launcher leaves it to the program like a link.
inline constexpr std::string_view quick_compose_option = "--quick-compose";

}  // namespace vellomar::launch
