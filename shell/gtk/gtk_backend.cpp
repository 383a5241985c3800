#include "shell/gtk/gtk_backend.h"

#include <string>
#include <utility>
#include <vector>

#include "shell/gtk/application_gtk.h"
#include "shell/gtk/fatal_errors_gtk.h"
#include "shell/gtk/locale_gtk.h"

namespace vellomar::shell::gtk {

namespace {

class GtkBackend final : public Backend {
public:
    explicit GtkBackend(std::vector<std::string> args) : m_args(std::move(args)) {}

    Result<AppHandle> build(Builder builder, const config::AppConfig& config) override {
        auto app = std::make_shared<DesktopApplication>(m_args, config);
        if (auto built = app->build(std::move(builder)); !built) {
            return Unexpected{built.error()};
        }
        return AppHandle(std::move(app));
    }

private:
    std::vector<std::string> m_args;
};

}  // namespace

std::unique_ptr<Backend> make_gtk_backend(int argc, char** argv) {
    watch_fatal_errors();
    start_translations();
    std::vector<std::string> args;
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
        args.emplace_back(argv[i]);
    }
    return std::make_unique<GtkBackend>(std::move(args));
}

}  // namespace vellomar::shell::gtk
