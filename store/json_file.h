#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace vellomar::store {

// Reads the text of one of the program's small JSON files (the window state, the settings) as
// an object. The size and depth limits keep a hostile file from costing memory or building a
// deep tree at all; the error says what is wrong with the file, as a diagnostic line shows it
// ("the file is not valid JSON").
Result<nlohmann::json> parse_json_object(std::string_view text, std::size_t max_size,
                                         int max_depth);

}  // namespace vellomar::store
