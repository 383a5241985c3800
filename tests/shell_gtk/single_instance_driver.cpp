// A small program on the GTK backend for the single-instance test: it prints one block of
// lines to standard output for each event the test checks, written whole.

#include <cstdio>
#include <string>
#include <vector>

#include "config/app_config.h"
#include "shell/gtk/gtk_backend.h"
#include "shell/shell.h"

namespace {

using namespace vellomar;

void print(const std::string& block) {
    std::fwrite(block.data(), 1, block.size(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    config::AppConfig config = config::app_config();
    config.identifier = "app.vellomar.desktop.instancetest";
    shell::Builder builder;
    builder
        .facility(shell::facility::SingleInstance{
            [](const shell::AppHandle&, std::vector<std::string> args, std::string cwd) {
                std::string block = "second-instance\n";
                for (std::size_t i = 1; i < args.size(); ++i) {
                    block += "arg " + args[i] + "\n";
                }
                print(block + "cwd " + cwd + "\n");
            }})
        .facility(shell::facility::DeepLink{});
    builder.setup([](const shell::AppHandle& app) -> Result<void> {
        app->deep_links().on_open_url([](const std::vector<url::Url>& urls) {
            std::string block;
            for (const auto& url : urls) {
                block += "deep-link " + url.href() + "\n";
            }
            print(block);
        });
        shell::WindowConfig window;
        window.label = "main";
        window.url = url::parse(std::string(shell::local_root) + "index.html").value();
        if (auto created = app->create_window(std::move(window)); !created) {
            return Unexpected{created.error()};
        }
        print("ready\n");
        return {};
    });
    auto backend = shell::gtk::make_gtk_backend(argc, argv);
    auto app = backend->build(std::move(builder), config);
    if (!app) {
        print("build failed: " + app.error().message + "\n");
        return 2;
    }
    const int status = (*app)->run([](const shell::AppHandle&, shell::RunEvent event) {
        if (event == shell::RunEvent::Reopen) {
            print("reopen\n");
        }
    });
    (*app)->shutdown();
    print("exit " + std::to_string(status) + "\n");
    return status;
}
