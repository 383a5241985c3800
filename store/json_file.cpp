#include "store/json_file.h"

#include <string>

namespace vellomar::store {

using Json = nlohmann::json;

Result<Json> parse_json_object(std::string_view text, std::size_t max_size, int max_depth) {
    if (text.size() > max_size) {
        return Unexpected{Error{"the file is larger than " + std::to_string(max_size) + " bytes"}};
    }
    // The parser itself is iterative; the depth limit stops it before it builds a tree deeper
    // than the program ever writes.
    bool too_deep = false;
    const Json::parser_callback_t limit_depth = [&too_deep, max_depth](int depth,
                                                                       Json::parse_event_t, Json&) {
        if (depth > max_depth) {
            too_deep = true;
            return false;
        }
        return true;
    };
    Json root = Json::parse(text.begin(), text.end(), limit_depth, /*allow_exceptions=*/false);
    if (too_deep) {
        return Unexpected{Error{"the file nests too deeply"}};
    }
    if (root.is_discarded()) {
        return Unexpected{Error{"the file is not valid JSON"}};
    }
    if (!root.is_object()) {
        return Unexpected{Error{"the file does not hold a JSON object"}};
    }
    return root;
}

}  // namespace vellomar::store
