// The window-state file reader: any text is read without a crash, and whatever it keeps,
// written back and read again, is kept whole and without a problem.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "shell/window_state.h"

namespace {

using vellomar::fuzz::check;
using vellomar::shell::SavedWindowState;

// Size and position are each optional and checked apart, so an entry with neither passes. The
// bounds are inclusive, and a width or height of 0 fails. The report shows the whole input, not
// the one entry at fault.
void check_limits(const SavedWindowState& state, std::string_view text) {
    using namespace vellomar::shell;
    if (state.size) {
        check(state.size->width >= 1 && state.size->width <= max_window_dimension &&
                  state.size->height >= 1 && state.size->height <= max_window_dimension,
              "a kept size is within the limits", text);
    }
    if (state.position) {
        check(state.position->x >= min_window_coordinate &&
                  state.position->x <= max_window_coordinate &&
                  state.position->y >= min_window_coordinate &&
                  state.position->y <= max_window_coordinate,
              "a kept position is within the limits", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A problem reported by this first parse is no failure, since the input may be any bytes; only
    // what was kept is held to the limits.
    const auto parsed = vellomar::shell::parse_window_state(text);
    for (const auto& [label, state] : parsed.windows) {
        check_limits(state, text);
    }

    // The second parse is compared with what the first one kept, not with the input text, because
    // the reader may drop or normalise parts of it.
    const std::string written = vellomar::shell::serialize_window_state(parsed.windows);
    const auto again = vellomar::shell::parse_window_state(written);
    // The detail text is built even when the check holds, hence value_or for the usual case of no
    // problem.
    check(!again.problem.has_value(), "a written file reads back without a problem",
          written + " -> " + again.problem.value_or(""));
    check(again.windows == parsed.windows, "a written file reads back the same windows", written);
    return 0;
}
