#include "app/run.h"
#include "common/startup_trace.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
    vellomar::trace_startup("process-start");
    return vellomar::app::run(vellomar::shell::gtk::make_gtk_backend(argc, argv));
}
