/*
 * Checks who may use notifications, the microphone and the camera, on two levels. The decision
 * tests call decide, notification_origins and media_prompt directly. The flow tests build windows
 * with the policy hooked in and fire requests at them: a request is either answered at once or
 * returns nothing while it waits for a prompt, and answer_prompt then plays the user. Policy and
 * test share one settings object, so the tests can read the answers the policy kept or put some
 * there beforehand. The log shows prompts and answers in the order they came.
 */
#include "permissions/permission_policy.h"

#include <gtest/gtest.h>

#include "service/service.h"
#include "tests/support/test_support.h"
#include "windows/window_factory.h"

namespace vellomar::permissions {
namespace {

using shell::MediaDevices;
using shell::PermissionAnswer;
using shell::PermissionKind;
using shell::PermissionRequest;
using shell::PromptAnswer;
using vellomar::testing::parse_url;
using Log = std::vector<std::string>;

constexpr const char* foreign_page = "https://elsewhere.example/call";
const service::Service vellomar_service{"https://vellomar.app"};

PermissionRequest request(PermissionKind kind, const url::Url& page, MediaDevices media = {}) {
    return PermissionRequest{kind, page, media};
}

// MediaDevices is filled by position: microphone, camera, screen. Swapped flags would still
// compile, since all three are bool.
PermissionRequest media(const url::Url& page, bool microphone, bool camera, bool screen = false) {
    return request(PermissionKind::Media, page, MediaDevices{microphone, camera, screen});
}

TEST(PermissionDecision, WhichOriginIsAllowedWhat) {
    const MediaDevices none;
    const MediaDevices mic{true, false, false};
    const MediaDevices cam{false, true, false};
    const MediaDevices both{true, true, false};

    // One request, the answers kept from earlier and the decision expected. An empty mic_answer or
    // cam_answer means the user was never asked, true an earlier yes and false an earlier no.
    struct Case {
        const char* name;
        PermissionKind kind;
        bool from_service;
        MediaDevices wanted;
        std::optional<bool> mic_answer;
        std::optional<bool> cam_answer;
        // The verdict and the devices still to be asked about; the second part is filled in just
        // for Ask.
        Decision expected;
    };

    // The cases fix how the rules rank. A foreign origin, or a request with the screen in it, is
    // refused even with an earlier yes for the microphone. A refusal kept for one wanted device
    // refuses the whole request, even if the other is still unknown. Devices allowed before drop
    // out of the question: with both wanted and the microphone allowed, the verdict is Ask for the
    // camera alone. Allow comes when no wanted device is left to ask about.
    const Case cases[] = {
        {"service notifies",
         PermissionKind::Notifications,
         true,
         none,
         {},
         {},
         {Verdict::Allow, {}}},
        {"other origin may not notify",
         PermissionKind::Notifications,
         false,
         none,
         {},
         {},
         {Verdict::Deny, {}}},
        {"other kinds are refused, even to the service",
         PermissionKind::Other,
         true,
         none,
         {},
         {},
         {Verdict::Deny, {}}},
        {"service microphone, not asked yet",
         PermissionKind::Media,
         true,
         mic,
         {},
         {},
         {Verdict::Ask, mic}},
        {"service camera, not asked yet",
         PermissionKind::Media,
         true,
         cam,
         {},
         {},
         {Verdict::Ask, cam}},
        {"service both, not asked yet",
         PermissionKind::Media,
         true,
         both,
         {},
         {},
         {Verdict::Ask, both}},
        {"microphone allowed before",
         PermissionKind::Media,
         true,
         mic,
         true,
         {},
         {Verdict::Allow, {}}},
        {"microphone refused before",
         PermissionKind::Media,
         true,
         mic,
         false,
         {},
         {Verdict::Deny, {}}},
        {"both, only the camera still unknown",
         PermissionKind::Media,
         true,
         both,
         true,
         {},
         {Verdict::Ask, cam}},
        {"both, the camera refused before",
         PermissionKind::Media,
         true,
         both,
         {},
         false,
         {Verdict::Deny, {}}},
        {"both allowed before",
         PermissionKind::Media,
         true,
         both,
         true,
         true,
         {Verdict::Allow, {}}},
        {"the answer for one device does not answer the other",
         PermissionKind::Media,
         true,
         cam,
         true,
         {},
         {Verdict::Ask, cam}},
        {"other origin never asked, even when allowed before",
         PermissionKind::Media,
         false,
         mic,
         true,
         {},
         {Verdict::Deny, {}}},
        {"screen capture refused to the service",
         PermissionKind::Media,
         true,
         MediaDevices{false, false, true},
         {},
         {},
         {Verdict::Deny, {}}},
        {"screen with a microphone refused as a whole",
         PermissionKind::Media,
         true,
         MediaDevices{true, false, true},
         true,
         {},
         {Verdict::Deny, {}}},
        {"a media request for no device",
         PermissionKind::Media,
         true,
         none,
         {},
         {},
         {Verdict::Deny, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so no answer carries over to the next one.
        store::Settings settings;
        const auto answer = [](bool allowed) {
            return allowed ? store::MediaAnswer::Allow : store::MediaAnswer::Deny;
        };
        // Nothing is stored for an empty answer, because never asked is not the same as refused:
        // the first leads to a prompt, the second to Deny.
        if (c.mic_answer) {
            settings.set_media_answer(store::MediaKind::Microphone, answer(*c.mic_answer));
        }
        if (c.cam_answer) {
            settings.set_media_answer(store::MediaKind::Camera, answer(*c.cam_answer));
        }
        const auto page =
            parse_url(c.from_service ? "https://vellomar.app/app/inbox" : foreign_page);
        // decide takes the result of the origin check as an argument, and the page is chosen to
        // agree with it. How a page's origin is judged is covered by the flow tests below.
        EXPECT_EQ(decide(request(c.kind, page, c.wanted), c.from_service, settings), c.expected);
    }
}

TEST(PermissionDecision, NotificationsAreGrantedUpFrontToTheServiceOriginOnly) {
    EXPECT_EQ(notification_origins(vellomar_service),
              std::vector<url::Url>{parse_url("https://vellomar.app/")});
}

TEST(PermissionDecision, ThePromptNamesTheDevices) {
    struct Case {
        MediaDevices devices;
        const char* message;
    };

    // The flags run microphone, camera, screen, while the text for both devices names the camera
    // first. No case has the screen, since decide refuses such a request before a question comes
    // up.
    const Case cases[] = {
        {{true, false, false}, "Allow Vellomar to use your microphone?"},
        {{false, true, false}, "Allow Vellomar to use your camera?"},
        {{true, true, false}, "Allow Vellomar to use your camera and microphone?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto prompt = media_prompt(c.devices);
        EXPECT_EQ(prompt.message, c.message);
        EXPECT_EQ(prompt.accept_label, "Allow");
        EXPECT_EQ(prompt.refuse_label, "Don't Allow");
    }
}

// Requests fired at the windows the program builds, through the shell's permission hook.
class PermissionFlowTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        // policy and factory are locals and gone before the test body runs, so both hooks capture
        // the policy by value; a reference would dangle when a page asks later. The shared pointer
        // keeps the policy's copies and the test on the same settings.
        const PermissionPolicy policy(vellomar_service, settings);
        const windows::WindowFactory factory(
            vellomar_service, [](const shell::AppHandle&) {},
            windows::PagePermissions{
                [policy](const shell::AppHandle& handle, std::string_view label,
                         const PermissionRequest& r, shell::PermissionReply reply) {
                    // The reply is moved on to the policy, which can then answer after this hook
                    // has returned, as a request waiting for a prompt needs.
                    policy.handle(handle, label, r, std::move(reply));
                },
                [policy](const PermissionRequest& r) { return policy.state(r); }});
        ASSERT_TRUE(factory.build_window(app, windows::main_label, windows::main_start_path));
        ASSERT_TRUE(factory.build_window(app, windows::compose_label, windows::compose_start_path));
        // Drops what building the windows logged, so that the tests can compare the whole log.
        app->clear_log();
    }

    shell::fake::FakeWindow& main() { return *app->window(windows::main_label); }

    // Empty when no answer was kept, which is how a dismissed prompt differs from a refusal.
    std::optional<store::MediaAnswer> remembered(store::MediaKind kind) {
        return settings->media_answer(kind);
    }

    std::shared_ptr<store::Settings> settings = std::make_shared<store::Settings>();
    const url::Url service_page = vellomar_service.service_url("/app/inbox");
};

TEST_F(PermissionFlowTest, TheServiceIsAskedOncePerDeviceAndTheAnswerKept) {
    // std::nullopt means no answer yet: the prompt is open and the request waits for it.
    EXPECT_EQ(main().fire_permission(media(service_page, true, false)), std::nullopt);
    EXPECT_EQ(app->log(),
              (Log{"main: ask Allow Vellomar to use your microphone? [Allow|Don't Allow]"}));
    ASSERT_TRUE(main().answer_prompt(PromptAnswer::Accepted));
    EXPECT_EQ(remembered(store::MediaKind::Microphone), store::MediaAnswer::Allow);

    // Asked once: the next request is answered at once, in any window of the program.
    app->clear_log();
    EXPECT_EQ(main().fire_permission(media(service_page, true, false)), PermissionAnswer::Allow);
    EXPECT_EQ(
        app->window(windows::compose_label)->fire_permission(media(service_page, true, false)),
        PermissionAnswer::Allow);
    EXPECT_EQ(app->log(), (Log{"main: allow", "compose: allow"}));

    // Camera and microphone together ask about the camera only, and a refusal is kept too.
    app->clear_log();
    EXPECT_EQ(main().fire_permission(media(service_page, true, true)), std::nullopt);
    // Refusing the camera denies the whole request, though the microphone in it was allowed. That
    // is the first deny in the log below; the second answers the camera request that follows,
    // without a new prompt.
    ASSERT_TRUE(main().answer_prompt(PromptAnswer::Refused));
    EXPECT_EQ(main().fire_permission(media(service_page, false, true)), PermissionAnswer::Deny);
    EXPECT_EQ(app->log(), (Log{"main: ask Allow Vellomar to use your camera? [Allow|Don't Allow]",
                               "main: deny", "main: deny"}));
    EXPECT_EQ(remembered(store::MediaKind::Camera), store::MediaAnswer::Deny);
    EXPECT_EQ(remembered(store::MediaKind::Microphone), store::MediaAnswer::Allow);
}

TEST_F(PermissionFlowTest, OtherOriginsAndNotificationsAreAnsweredWithoutAQuestion) {
    const auto foreign = parse_url(foreign_page);
    EXPECT_EQ(main().fire_permission(media(foreign, true, true)), PermissionAnswer::Deny);
    EXPECT_EQ(main().fire_permission(request(PermissionKind::Notifications, foreign)),
              PermissionAnswer::Deny);
    EXPECT_EQ(main().fire_permission(request(PermissionKind::Notifications, service_page)),
              PermissionAnswer::Allow);
    // Same host, other port: another origin.
    const auto other_port = parse_url("https://vellomar.app:8443/app/inbox");
    EXPECT_EQ(main().fire_permission(media(other_port, true, false)), PermissionAnswer::Deny);
    EXPECT_EQ(main().open_prompts(), 0u);
    EXPECT_EQ(app->log(), (Log{"main: deny", "main: deny", "main: allow", "main: deny"}));
}

TEST_F(PermissionFlowTest, RequestsWhileAPromptIsOpenWaitForItsAnswer) {
    auto& compose = *app->window(windows::compose_label);
    // Three requests, one prompt. The first opens it over main; the second asks the same thing
    // from compose and the third wants the camera as well, yet both have to wait.
    EXPECT_EQ(main().fire_permission(media(service_page, true, false)), std::nullopt);
    EXPECT_EQ(compose.fire_permission(media(service_page, true, false)), std::nullopt);
    EXPECT_EQ(compose.fire_permission(media(service_page, true, true)), std::nullopt);
    EXPECT_EQ(compose.open_prompts(), 0u);

    // One answer settles the same question; the camera still needs its own, over the window
    // whose page asked.
    ASSERT_TRUE(main().answer_prompt(PromptAnswer::Accepted));
    EXPECT_EQ(main().permission_answers(), std::vector{PermissionAnswer::Allow});
    // Compose has one answer so far. Its other request is decided again with the microphone now
    // known, which leaves the camera and opens a prompt over compose.
    EXPECT_EQ(compose.permission_answers(), std::vector{PermissionAnswer::Allow});
    ASSERT_EQ(compose.open_prompts(), 1u);
    ASSERT_TRUE(compose.answer_prompt(PromptAnswer::Accepted));
    EXPECT_EQ(compose.permission_answers(),
              (std::vector{PermissionAnswer::Allow, PermissionAnswer::Allow}));
    EXPECT_EQ(app->log(),
              (Log{"main: ask Allow Vellomar to use your microphone? [Allow|Don't Allow]",
                   "main: allow", "compose: allow",
                   "compose: ask Allow Vellomar to use your camera? [Allow|Don't Allow]",
                   "compose: allow"}));
}

// What a page reads before it asks follows the same rules: granted where a request would be
// allowed at once, prompt where the user would be asked, denied elsewhere; and it changes with
// the answer the user gave.
TEST_F(PermissionFlowTest, AQueryReadsWhatARequestWouldBeAnswered) {
    using shell::PermissionState;
    const auto foreign = parse_url(foreign_page);
    const auto notifications = [](const url::Url& page) {
        return request(PermissionKind::Notifications, page);
    };
    EXPECT_EQ(main().query_permission(notifications(service_page)), PermissionState::Granted);
    EXPECT_EQ(main().query_permission(notifications(foreign)), PermissionState::Denied);
    EXPECT_EQ(main().query_permission(media(service_page, true, false)), PermissionState::Prompt);
    EXPECT_EQ(main().query_permission(media(foreign, true, false)), PermissionState::Denied);

    EXPECT_EQ(main().fire_permission(media(service_page, true, false)), std::nullopt);
    ASSERT_TRUE(main().answer_prompt(PromptAnswer::Accepted));
    EXPECT_EQ(main().fire_permission(media(service_page, false, true)), std::nullopt);
    ASSERT_TRUE(main().answer_prompt(PromptAnswer::Refused));
    // Asked through compose though the answer was given in main: an answer holds for the program
    // and not for one window.
    EXPECT_EQ(
        app->window(windows::compose_label)->query_permission(media(service_page, true, false)),
        PermissionState::Granted);
    EXPECT_EQ(main().query_permission(media(service_page, false, true)), PermissionState::Denied);
    EXPECT_EQ(main().open_prompts(), 0u) << "a query never asks";
}

TEST_F(PermissionFlowTest, OnlyTheServicesExactOriginReadsItsPermissions) {
    using shell::PermissionState;
    // Put straight into the shared settings, without a prompt. With the microphone allowed, a
    // Denied below can come only from the page's origin.
    settings->set_media_answer(store::MediaKind::Microphone, store::MediaAnswer::Allow);

    struct Case {
        const char* page;
        PermissionState notifications;
        PermissionState microphone;
    };

    // Scheme, host and port make the origin. Path and user info do not count, and a blob address
    // has the origin of the address inside it, while data: and about:blank have an opaque origin
    // that does not match the service's. A host that merely begins with the service's name, such
    // as vellomar.app.elsewhere.example, is a different host, so comparing prefixes would not do.
    const Case cases[] = {
        {"https://vellomar.app/app/inbox", PermissionState::Granted, PermissionState::Granted},
        {"https://vellomar.app", PermissionState::Granted, PermissionState::Granted},
        // Same host, another scheme, port or host: another origin, even with the device
        // allowed.
        {"http://vellomar.app/app/inbox", PermissionState::Denied, PermissionState::Denied},
        {"https://vellomar.app:8443/app/inbox", PermissionState::Denied, PermissionState::Denied},
        {"https://sub.vellomar.app/", PermissionState::Denied, PermissionState::Denied},
        {"https://vellomar.app.elsewhere.example/", PermissionState::Denied,
         PermissionState::Denied},
        {"https://user:pw@vellomar.app/", PermissionState::Granted, PermissionState::Granted},
        {"blob:https://vellomar.app/5f2a", PermissionState::Granted, PermissionState::Granted},
        {"data:text/html,hi", PermissionState::Denied, PermissionState::Denied},
        {"about:blank", PermissionState::Denied, PermissionState::Denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const auto page = parse_url(c.page);
        EXPECT_EQ(main().query_permission(request(PermissionKind::Notifications, page)),
                  c.notifications);
        EXPECT_EQ(main().query_permission(media(page, true, false)), c.microphone);
    }
    EXPECT_EQ(main().open_prompts(), 0u);
}

// A dismissal answers the waiting request with Deny but stores nothing, so the device still counts
// as never asked and the next request opens a prompt again.
TEST_F(PermissionFlowTest, ADismissedPromptDeniesOnceAndAsksAgainNextTime) {
    EXPECT_EQ(main().fire_permission(media(service_page, false, true)), std::nullopt);
    ASSERT_TRUE(main().answer_prompt(PromptAnswer::Dismissed));
    EXPECT_EQ(main().permission_answers(), std::vector{PermissionAnswer::Deny});
    EXPECT_EQ(remembered(store::MediaKind::Camera), std::nullopt);
    EXPECT_EQ(main().fire_permission(media(service_page, false, true)), std::nullopt);
    EXPECT_EQ(main().open_prompts(), 1u);
}

// The factory can be made without permission hooks. The window's config then has no on_permission,
// and a request from the service's own page is denied with no prompt.
TEST_F(PermissionFlowTest, AWindowBuiltWithoutThePolicyRefusesEverything) {
    const windows::WindowFactory bare(vellomar_service, [](const shell::AppHandle&) {});
    ASSERT_TRUE(bare.build_window(app, "other", windows::main_start_path));
    auto& other = *app->window("other");
    EXPECT_FALSE(other.config().on_permission);
    EXPECT_EQ(other.fire_permission(media(service_page, true, false)), PermissionAnswer::Deny);
    EXPECT_EQ(other.open_prompts(), 0u);
}

}  // namespace
}  // namespace vellomar::permissions
