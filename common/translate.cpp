#include "common/translate.h"

#include <algorithm>
#include <atomic>

namespace vellomar {

namespace {

std::atomic<Translator> current_translator{nullptr};
std::atomic<CountTranslator> current_count_translator{nullptr};

}  // namespace

void set_translator(Translator translator, CountTranslator count_translator) {
    current_translator.store(translator, std::memory_order_release);
    current_count_translator.store(count_translator, std::memory_order_release);
}

const char* tr(const char* message) {
    const Translator translator = current_translator.load(std::memory_order_acquire);
    if (translator == nullptr || message == nullptr || *message == '\0') {
        // The empty message id names the catalogue's header, never a text.
        return message;
    }
    const char* translated = translator(message);
    return translated != nullptr ? translated : message;
}

const char* tr_count(const char* one, const char* other, unsigned long count) {
    const CountTranslator translator = current_count_translator.load(std::memory_order_acquire);
    const char* english = count == 1 ? one : other;
    if (translator == nullptr) {
        return english;
    }
    const char* translated = translator(one, other, count);
    return translated != nullptr ? translated : english;
}

std::string catalogue_language() {
    const Translator translator = current_translator.load(std::memory_order_acquire);
    if (translator == nullptr) {
        return {};
    }
    // The empty message names the catalogue's header: "Language: de\n" among its lines.
    const char* header = translator("");
    if (header == nullptr) {
        return {};
    }
    constexpr std::string_view field = "Language:";
    const std::string_view text(header);
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        auto line = text.substr(at, end - at);
        if (line.starts_with(field)) {
            line.remove_prefix(field.size());
            const auto first = line.find_first_not_of(' ');
            return first == std::string_view::npos ? std::string()
                                                   : std::string(line.substr(first));
        }
        at = end + 1;
    }
    return {};
}

std::string fill(std::string_view pattern,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string text;
    text.reserve(pattern.size());
    std::size_t at = 0;
    while (at < pattern.size()) {
        const auto open = pattern.find('{', at);
        if (open == std::string_view::npos) {
            break;
        }
        const auto close = pattern.find('}', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        const auto name = pattern.substr(open + 1, close - open - 1);
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        for (const auto& value : values) {
            if (value.first == name) {
                found = &value;
                break;
            }
        }
        text.append(pattern.substr(at, open - at));
        if (found != nullptr) {
            text.append(found->second);
        } else {
            // A name the caller does not know stays as written.
            text.append(pattern.substr(open, close - open + 1));
        }
        at = close + 1;
    }
    text.append(pattern.substr(at));
    return text;
}

}  // namespace vellomar
