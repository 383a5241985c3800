#include "shell/fake/fake_shell.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::shell::fake {
namespace {

using Log = std::vector<std::string>;

// Posted and spawned tasks wait in one queue, as the main loop would run them after the
// current callback, until the test drains it.
TEST(FakeShell, PostedTasksWaitForTheQueueToBeDrained) {
    const auto app = make_fake_app();
    app->post_to_main([&app] {
        app->record("first");
        app->post_to_main([&app] { app->record("queued by the first"); });
    });
    app->spawn([&app] { app->record("spawned"); });
    app->record("caller goes on");
    EXPECT_EQ(app->log(), (Log{"caller goes on"}));
    app->run_tasks();
    EXPECT_EQ(app->log(), (Log{"caller goes on", "first", "spawned", "queued by the first"}));
    app->shutdown();
}

}  // namespace
}  // namespace vellomar::shell::fake
