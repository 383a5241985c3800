/*
 * Checks what a second launch passes to the running instance: arguments, object path, startup id
 * and environment, and where the launcher finds the program. Arguments make a round trip, in which
 * forwarded_arguments inserts a marker after the program name and received_arguments takes it out
 * again.
 */
#include "launch/hand_over.h"

#include <gtest/gtest.h>

namespace vellomar::launch {
namespace {

using Args = std::vector<std::string>;

TEST(HandOver, EveryArgumentArrivesUnchangedThroughTheMarker) {
    // Arguments an option parser on either side would act on or drop, among them a marker of
    // the user's own: the running instance must see each of them as it was given.
    const Args cases[] = {
        {"vellomar-desktop"},
        {"vellomar-desktop", "vellomar://auth?token_hash=a%2Bb&state=s#frag"},
        {"vellomar-desktop", "--quick-compose"},
        {"vellomar-desktop", "--", "--gapplication-service", "two  words", "-x", ""},
        {"/usr/bin/vellomar-desktop", "--", "--"},
    };
    for (const auto& args : cases) {
        const Args sent = forwarded_arguments(args, "app.vellomar.desktop");
        // Both fixed places are read next, so the list must hold at least the program and the
        // marker.
        ASSERT_GE(sent.size(), 2U);
        EXPECT_EQ(sent[0], args[0]);
        EXPECT_EQ(sent[1], forwarded_marker);
        // Only one marker may be removed. The last case is sent with three "--" and must come back
        // with its own two.
        EXPECT_EQ(received_arguments(sent), args) << testing::PrintToString(args);
    }
}

TEST(HandOver, WithoutArgumentsTheIdentifierStandsForTheProgram) {
    // The identifier fills the first place, so the marker is still second, where the receiver
    // looks for it.
    EXPECT_EQ(forwarded_arguments({}, "app.vellomar.desktop"),
              (Args{"app.vellomar.desktop", "--"}));
}

TEST(HandOver, OnlyTheMarkerRightAfterTheProgramIsTakenOut) {
    // A launch that did not go through the marker (an older sender) keeps all it sent.
    EXPECT_EQ(received_arguments({"p", "vellomar://x"}), (Args{"p", "vellomar://x"}));
    // Here the marker's text comes after another argument, so it belongs to the user and stays.
    EXPECT_EQ(received_arguments({"p", "x", "--"}), (Args{"p", "x", "--"}));
    EXPECT_EQ(received_arguments({"p"}), (Args{"p"}));
    EXPECT_EQ(received_arguments({}), Args{});
}

TEST(HandOver, TheObjectPathFollowsTheIdentifier) {
    EXPECT_EQ(application_object_path("app.vellomar.desktop"), "/app/vellomar/desktop");
    EXPECT_EQ(application_object_path("app.vellomar.desktop.instancetest"),
              "/app/vellomar/desktop/instancetest");
    // D-Bus allows only letters, digits and underscores between the slashes of an object path, so
    // the hyphen becomes an underscore.
    EXPECT_EQ(application_object_path("org.example.my-app"), "/org/example/my_app");
}

TEST(HandOver, TheStartupIdTravelsApartFromTheEnvironment) {
    struct Case {
        const char* name;
        Args variables;
        Args sent;
        std::optional<std::string> startup_id;
    };

    // The name must match up to its '=', so DESKTOP_STARTUP_ID_X is left alone. The value is
    // everything after the first '=', which gives "a=b" for the last case. A filled id is taken
    // out of the variables, but an empty one stays among them and counts as no id.
    const Case cases[] = {
        {"none", {"HOME=/h", "PATH=/bin"}, {"HOME=/h", "PATH=/bin"}, std::nullopt},
        {"an X11 launch",
         {"HOME=/h", "DESKTOP_STARTUP_ID=launcher-1_TIME42", "PATH=/bin"},
         {"HOME=/h", "PATH=/bin"},
         "launcher-1_TIME42"},
        // The Wayland token is read by the running instance from the environment itself.
        {"a Wayland launch",
         {"XDG_ACTIVATION_TOKEN=wl", "DESKTOP_STARTUP_ID=x"},
         {"XDG_ACTIVATION_TOKEN=wl"},
         "x"},
        {"an empty id is none", {"DESKTOP_STARTUP_ID="}, {"DESKTOP_STARTUP_ID="}, std::nullopt},
        {"a longer name is another variable",
         {"DESKTOP_STARTUP_ID_X=1"},
         {"DESKTOP_STARTUP_ID_X=1"},
         std::nullopt},
        {"the value may hold '='", {"DESKTOP_STARTUP_ID=a=b"}, {}, "a=b"},
    };
    for (const auto& c : cases) {
        const auto sent = sent_environment(c.variables);
        EXPECT_EQ(sent.variables, c.sent) << c.name;
        EXPECT_EQ(sent.startup_id, c.startup_id) << c.name;
    }
}

TEST(HandOver, TheProgramIsFoundBesideTheLauncher) {
    // The path is taken from the launcher's folder, not from the working directory. From /usr/bin
    // the ".." leads to /usr, and the result must come back with the ".." already resolved, as
    // paths are compared part by part.
    const std::filesystem::path relative = "../libexec/vellomar-desktop/vellomar-desktop";
    EXPECT_EQ(program_beside("/usr/bin/vellomar-desktop", relative),
              "/usr/libexec/vellomar-desktop/vellomar-desktop");
    EXPECT_EQ(program_beside("/home/u/.local/bin/vellomar-desktop", relative),
              "/home/u/.local/libexec/vellomar-desktop/vellomar-desktop");
    EXPECT_EQ(program_beside("/src/build/app/vellomar-desktop", relative),
              "/src/build/libexec/vellomar-desktop/vellomar-desktop");
}

}  // namespace
}  // namespace vellomar::launch
