#include "presence/unread.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::presence {
namespace {

using Log = std::vector<std::string>;

TEST(UnreadCount, TheCountIsTheNumberInParenthesesThatOpensTheTitle) {
    struct Case {
        const char* title;
        int count;
    };

    const Case cases[] = {
        {"(3) Inbox", 3},
        {"(12) Inbox", 12},
        {"Inbox", 0},
        {"", 0},
        {"(0) Inbox", 0},
        {"(007) Inbox", 7},
        {"(3)", 3},
        {"(3)Inbox", 3},
        {"(9999) Inbox", 9999},
        {"(10000) Inbox", 9999},
        // Far beyond any integer type: capped, not wrapped around.
        {"(184467440737095516170000000000) Inbox", 9999},
        {" (3) Inbox", 0},
        {"Inbox (3)", 0},
        {"(3 Inbox", 0},
        {"(", 0},
        {"() Inbox", 0},
        {"(-3) Inbox", 0},
        {"(+3) Inbox", 0},
        {"(3.5) Inbox", 0},
        {"(3,000) Inbox", 0},
        {"( 3) Inbox", 0},
        {"[3] Inbox", 0},
        // Digits of other scripts are not ASCII digits.
        {"(\xD9\xA3) Inbox", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(unread_count_in_title(c.title), c.count);
    }
}

TEST(UnreadCount, TheTooltipNamesTheCountWhenThereIsOne) {
    EXPECT_EQ(status_tooltip("Vellomar", 0), "Vellomar");
    EXPECT_EQ(status_tooltip("Vellomar", 3), "Vellomar: 3 unread");
    EXPECT_EQ(status_tooltip("Vellomar", 9999), "Vellomar: 9999 unread");
}

class UnreadCountTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        shell::WindowConfig config;
        config.label = "main";
        auto window = app->create_window(std::move(config));
        ASSERT_TRUE(window);
        follow_titles(*window, count, app);
        app->clear_log();
    }

    void title(std::string address, std::string text) {
        app->window("main")->fire_event(shell::WindowEventKind::TitleChanged, std::move(address),
                                        std::move(text));
    }

    std::shared_ptr<UnreadCount> count = std::make_shared<UnreadCount>(
        service::Service("https://vellomar.app"), std::string("Vellomar"));
};

// Only a change of the count reaches the desktop; a count of 0 takes it off the launcher and
// the attention off the status icon.
TEST_F(UnreadCountTest, ServicePagesSetTheCountEverywhereOnceAChange) {
    title("https://vellomar.app/app/inbox", "(3) Inbox");
    title("https://vellomar.app/app/inbox", "(12) Inbox");
    title("https://vellomar.app/app/inbox?tab=2", "(12) Inbox, page 2");
    title("https://vellomar.app/app/inbox", "Inbox");
    title("https://vellomar.app/app/settings", "Settings");
    EXPECT_EQ(app->log(), (Log{
                              "launcher: count 3",
                              "status icon: Vellomar: 3 unread (attention)",
                              "launcher: count 12",
                              "status icon: Vellomar: 12 unread (attention)",
                              "launcher: count 0 hidden",
                              "status icon: Vellomar",
                          }));
}

TEST_F(UnreadCountTest, TitlesOfOtherOriginsLeaveTheCountAsItWas) {
    title("https://vellomar.app/app/inbox", "(3) Inbox");
    app->clear_log();
    const char* elsewhere[] = {
        "https://example.com/app/inbox",
        "http://vellomar.app/app/inbox",
        "https://vellomar.app:8443/app/inbox",
        "https://sub.vellomar.app/app/inbox",
        "vellomar-local://app/index.html",
        "about:blank",
        "",
        "not an address",
    };
    for (const char* address : elsewhere) {
        title(address, "(5) Elsewhere");
        title(address, "Elsewhere");
    }
    EXPECT_TRUE(app->log().empty());
    EXPECT_EQ(count->count(), 3);
}

}  // namespace
}  // namespace vellomar::presence
