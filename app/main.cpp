#include "app/run.h"
#include "shell/gtk/gtk_backend.h"

int main(int argc, char** argv) {
    return vellomar::app::run(vellomar::shell::gtk::make_gtk_backend(argc, argv));
}
