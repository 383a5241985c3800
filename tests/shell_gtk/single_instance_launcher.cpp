#include "shell/launcher/launcher_glib.h"

// The launcher for the single-instance driver: the driver's identifier, the driver as the
// program it starts.
int main(int /*argc*/, char** argv) {
    return vellomar::shell::launcher::hand_over_or_start(argv, "app.vellomar.desktop.instancetest",
                                                         VELLOMAR_TEST_PROGRAM);
}
