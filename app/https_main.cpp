#include <string>
#include <utility>
#include <vector>

#include "app/run.h"
#include "service/service.h"
#include "shell/gtk/gtk_backend.h"

// The program as the end-to-end suite's certificate tests run it: the same program, for the
// service at the https address of the host and port the build names. It is never installed.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return vellomar::app::run(vellomar::shell::gtk::make_gtk_backend(argc, argv),
                              vellomar::service::Service(VELLOMAR_HTTPS_URL), std::move(args));
}
