#include "windows/retry_backoff.h"

#include <gtest/gtest.h>

namespace vellomar::windows {
namespace {

using namespace std::chrono_literals;

TEST(RetryBackoff, EachFailureOfAnAddressWaitsLongerUntilAPageLoads) {
    struct Step {
        const char* what;
        const char* address;  // null: a page loaded completely
        std::chrono::milliseconds wait;
    };

    const Step steps[] = {
        {"first failure", "https://s/app/inbox", 2000ms},
        {"second", "https://s/app/inbox", 4000ms},
        {"third", "https://s/app/inbox", 8000ms},
        {"fourth", "https://s/app/inbox", 16000ms},
        {"fifth reaches the ceiling", "https://s/app/inbox", 30000ms},
        {"and stays there", "https://s/app/inbox", 30000ms},
        {"another address starts again", "https://s/app/settings", 2000ms},
        {"the same query matters", "https://s/app/settings?a=1", 2000ms},
        {"it counts on", "https://s/app/settings?a=1", 4000ms},
        {"a page loads", nullptr, 0ms},
        {"the same address starts again", "https://s/app/settings?a=1", 2000ms},
    };
    RetryBackoff backoff;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.address == nullptr) {
            backoff.succeeded();
            EXPECT_EQ(backoff.failures(), 0);
            continue;
        }
        EXPECT_EQ(backoff.failed(step.address), step.wait);
    }
}

TEST(RetryBackoff, ALongOutageNeverOverflowsThePause) {
    RetryBackoff backoff;
    for (int i = 0; i < 100; ++i) {
        ASSERT_LE(backoff.failed("https://s/"), RetryBackoff::last_pause);
    }
    EXPECT_EQ(backoff.failed("https://s/"), RetryBackoff::last_pause);
}

TEST(CertificateProblems, InWords) {
    using shell::CertificateProblems;
    auto with = [](auto set) {
        CertificateProblems problems;
        set(problems);
        return problems;
    };

    const std::pair<CertificateProblems, const char*> cases[] = {
        {with([](auto& p) { p.untrusted = true; }), "the certificate is not trusted"},
        {with([](auto& p) { p.expired = true; }), "the certificate has expired"},
        {with([](auto& p) { p.wrong_host = true; }), "the certificate is for another host"},
        {with([](auto& p) { p.not_yet_valid = true; }), "the certificate is not valid yet"},
        {with([](auto& p) { p.revoked = true; }), "the certificate was revoked"},
        {with([](auto& p) { p.insecure = true; }), "the certificate uses an insecure algorithm"},
        {with([](auto& p) { p.other = true; }), "the certificate could not be checked"},
        {with([](auto& p) { p.untrusted = p.expired = true; }),
         "the certificate is not trusted and has expired"},
        {with([](auto& p) { p.untrusted = p.wrong_host = p.expired = true; }),
         "the certificate is not trusted, is for another host and has expired"},
        // The engine refused it without saying why.
        {CertificateProblems{}, "the certificate could not be checked"},
    };
    for (const auto& [problems, words] : cases) {
        EXPECT_EQ(certificate_problems_in_words(problems), words);
    }
}

TEST(UnavailableStatus, OnlyTheGatewayAnswersOfAFrontEnd) {
    for (const int status : {502, 503, 504}) {
        EXPECT_TRUE(is_unavailable_status(status)) << status;
    }
    for (const int status : {0, 200, 301, 404, 500, 501, 505}) {
        EXPECT_FALSE(is_unavailable_status(status)) << status;
    }
}

}  // namespace
}  // namespace vellomar::windows
