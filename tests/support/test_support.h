#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.h"
#include "url/url.h"

namespace vellomar::testing {

// Parses an address a test names; a test fails when its own fixture does not parse.
inline url::Url parse_url(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) {
        ADD_FAILURE() << "test address does not parse: " << text << " (" << parsed.error().message
                      << ")";
        return url::parse("about:blank").value();
    }
    return std::move(*parsed);
}

// A fake application that releases its windows and callbacks when the test ends.
class FakeAppTest : public ::testing::Test {
protected:
    void TearDown() override { app->shutdown(); }

    std::shared_ptr<shell::fake::FakeApplication> app = shell::fake::make_fake_app();
};

// Collects what a block writes to standard error, line by line.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }

    std::vector<std::string> lines() {
        const std::string text = ::testing::internal::GetCapturedStderr();
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < text.size()) {
            const auto end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return out;
    }
};

}  // namespace vellomar::testing
