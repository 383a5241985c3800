#include "shell/shell.h"

namespace vellomar::shell {

std::vector<url::Url> urls_from_arguments(const std::vector<std::string>& args) {
    std::vector<url::Url> urls;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto parsed = url::parse(args[i]);
        if (parsed) {
            urls.push_back(std::move(*parsed));
        }
    }
    return urls;
}

}  // namespace vellomar::shell
