#include "shell/find_matches.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

using Request = FindMatches::Request;

// One thing that happens: a request the bar sends, an answer the engine gives, or the bar
// ending or losing its search. After each, the bar says `status`.
struct Step {
    enum Kind { Ask, Found, NotFound, Finish, Forget } kind;

    Request request = Request::NewText;
    std::uint32_t count = 0;
    std::string status;
};

Step ask(Request request, std::string status) {
    return {Step::Ask, request, 0, std::move(status)};
}

Step found(std::uint32_t count, std::string status) {
    return {Step::Found, Request::NewText, count, std::move(status)};
}

Step not_found(std::string status) {
    return {Step::NotFound, Request::NewText, 0, std::move(status)};
}

Step finish() {
    return {Step::Finish, Request::NewText, 0, ""};
}

Step forget() {
    return {Step::Forget, Request::NewText, 0, ""};
}

constexpr std::uint32_t too_many = std::numeric_limits<std::uint32_t>::max();

TEST(FindMatches, EachAnswerCountsForTheRequestItAnswers) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };

    const Case cases[] = {
        {"a text, then round the page both ways",
         {ask(Request::NewText, ""), found(3, "1 of 3"), ask(Request::Next, "1 of 3"),
          found(3, "2 of 3"), ask(Request::Next, "2 of 3"), found(3, "3 of 3"),
          ask(Request::Next, "3 of 3"), found(3, "1 of 3"), ask(Request::Previous, "1 of 3"),
          found(3, "3 of 3"), ask(Request::Previous, "3 of 3"), found(3, "2 of 3")}},
        {"letters typed faster than the answers: only the last text's count holds",
         {ask(Request::NewText, ""), ask(Request::NewText, ""), ask(Request::NewText, ""),
          found(40, ""), found(9, ""), found(7, "1 of 7")}},
        {"the count shown stays until the new text's answer replaces it",
         {ask(Request::NewText, ""), found(7, "1 of 7"), ask(Request::NewText, "1 of 7"),
          not_found("No matches"), ask(Request::NewText, "No matches"), found(7, "1 of 7")}},
        {"an earlier text that found nothing does not hide the newer one's matches",
         {ask(Request::NewText, ""), ask(Request::NewText, ""), not_found(""), found(2, "1 of 2")}},
        {"Enter before the answer steps through the new text's matches",
         {ask(Request::NewText, ""), ask(Request::Next, ""), ask(Request::Next, ""),
          found(5, "1 of 5"), found(5, "2 of 5"), found(5, "3 of 5")}},
        {"a step over an old text's matches is typed over too",
         {ask(Request::NewText, ""), found(5, "1 of 5"), ask(Request::Next, "1 of 5"),
          ask(Request::NewText, "1 of 5"), found(5, "1 of 5"), found(2, "1 of 2")}},
        {"the page changed and the next match is gone",
         {ask(Request::NewText, ""), found(2, "1 of 2"), ask(Request::Next, "1 of 2"),
          not_found("No matches")}},
        {"found with no count is still one match", {ask(Request::NewText, ""), found(0, "1 of 1")}},
        {"more than can be counted",
         {ask(Request::NewText, ""), found(too_many, "1 of more than 1000"),
          ask(Request::Previous, "1 of more than 1000"), found(too_many, "1 of more than 1000"),
          ask(Request::Next, "1 of more than 1000"), found(too_many, "2 of more than 1000")}},
        {"exactly as many as are counted",
         {ask(Request::NewText, ""), found(1000, "1 of 1000"), ask(Request::Previous, "1 of 1000"),
          found(1000, "1000 of 1000")}},
        {"answers after the search ended change nothing",
         {ask(Request::NewText, ""), ask(Request::Next, ""), finish(), found(4, ""), found(4, ""),
          ask(Request::NewText, ""), found(6, "1 of 6")}},
        {"after the page went away no answer is awaited",
         {ask(Request::NewText, ""), forget(), ask(Request::NewText, ""), found(8, "1 of 8")}},
        {"an answer to no request is ignored",
         {found(3, ""), not_found(""), ask(Request::NewText, ""), found(3, "1 of 3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindMatches matches;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& step = c.steps[i];
            switch (step.kind) {
                case Step::Ask:
                    matches.requested(step.request);
                    break;
                case Step::Found:
                    matches.found(step.count);
                    break;
                case Step::NotFound:
                    matches.not_found();
                    break;
                case Step::Finish:
                    matches.finish();
                    break;
                case Step::Forget:
                    matches.forget();
                    break;
            }
            EXPECT_EQ(matches.status(), step.status);
        }
    }
}

TEST(FindMatches, CountingLastsUntilTheNewestTextIsAnswered) {
    FindMatches matches;
    EXPECT_FALSE(matches.counting());
    matches.requested(Request::NewText);
    matches.requested(Request::NewText);
    EXPECT_TRUE(matches.counting());
    matches.found(3);
    EXPECT_TRUE(matches.counting()) << "the first answer was for the older text";
    EXPECT_FALSE(matches.has_matches());
    matches.found(2);
    EXPECT_FALSE(matches.counting());
    EXPECT_TRUE(matches.has_matches());

    matches.requested(Request::NewText);
    matches.finish();
    EXPECT_FALSE(matches.counting());
    EXPECT_FALSE(matches.has_matches());
}

}  // namespace
}  // namespace vellomar::shell
