// The settings file reader: any text is read without a crash, what it keeps is within the
// limits, and whatever it keeps, written back and read again, is kept whole and without a
// problem.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "store/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vellomar::fuzz::check;
    namespace store = vellomar::store;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = store::parse_settings(text);
    for (const auto& [label, percent] : parsed.values.zoom_percent) {
        check(percent >= store::min_zoom_percent && percent <= store::max_zoom_percent,
              "a kept zoom level is within the limits", text);
    }

    const std::string written = store::serialize_settings(parsed.values);
    const auto again = store::parse_settings(written);
    check(!again.problem.has_value(), "a written file reads back without a problem",
          written + " -> " + again.problem.value_or(""));
    check(again.values == parsed.values, "a written file reads back the same settings", written);
    return 0;
}
