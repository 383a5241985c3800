/*
 * Checks the fallback steps for rendering, from the default down to no compositing, and the
 * decisions taken around them. A run picks its first step from the user's variables, a restart or
 * a remembered step, and then a watch on the first paint tells whether to move one step down. The
 * remembered step passes through JSON, and damaged text has to read as nothing remembered. Steps,
 * names and variables are plain values, so no web view is needed here.
 */
#include "shell/rendering_ladder.h"

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

TEST(RenderingLadder, StepsGoDownOneAtATimeAndSetTheirVariables) {
    struct Case {
        RenderStep step;
        std::optional<RenderStep> below;
        Env environment;
    };

    // The step below each row is the step of the next row, and the last row has none, which is
    // where the descent ends.
    const Case cases[] = {
        {RenderStep::Default, RenderStep::SharedMemory, {}},
        {RenderStep::SharedMemory,
         RenderStep::NoAcceleration,
         {{"WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1"}}},
        // Set on the views, no variable.
        {RenderStep::NoAcceleration, RenderStep::NoCompositing, {}},
        {RenderStep::NoCompositing, std::nullopt, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(step_name(c.step));
        EXPECT_EQ(step_below(c.step), c.below);
        EXPECT_EQ(step_environment(c.step), c.environment);
        // Names have to survive the round trip, since the remembered JSON stores a step by its
        // name.
        EXPECT_EQ(step_from_name(step_name(c.step)), c.step);
    }
    // This is the enumerator's spelling, which is not the name that step_name gives.
    EXPECT_EQ(step_from_name("Default"), std::nullopt);
    EXPECT_EQ(step_from_name(""), std::nullopt);
}

TEST(RenderingLadder, TheRememberedStepSurvivesOnlyWhole) {
    const RememberedStep shm{"i915 8086:9a49 6.1.0", RenderStep::SharedMemory};
    EXPECT_EQ(parse_remembered(remembered_json(shm)), shm);
    // Both fields must be present as strings and the step must be a known name: "lower" and the
    // number 2 are refused. No field is filled in with a default.
    for (const char* damaged :
         {"", "{", "[]", "null", R"({"renderer":"x"})", R"({"step":"shared-memory"})",
          R"({"renderer":1,"step":"shared-memory"})", R"({"renderer":"x","step":"lower"})",
          R"({"renderer":"x","step":2})"}) {
        SCOPED_TRACE(damaged);
        EXPECT_EQ(parse_remembered(damaged), std::nullopt);
    }
}

TEST(RenderingLadder, WhereARunStartsAndWhatItSays) {
    // The renderer equals the one passed to ladder_start below, so this memory applies to the
    // current machine; the "amdgpu" row holds one that does not.
    const RememberedStep here{"i915 8086:9a49", RenderStep::SharedMemory};
    using Restart = std::optional<std::pair<RenderStep, StepReason>>;

    struct Case {
        const char* name;
        Restart restarted;
        std::optional<RememberedStep> remembered;
        std::vector<std::string> user_set;
        RenderStep step;
        bool ladder_on;
        const char* line;
    };

    // The rows fix the precedence. Variables set by the user come first and switch the ladder off,
    // then the step of a restart, then a remembered step whose renderer matches, then the default.
    // In "restarted after no paint" the restart's NoAcceleration beats the remembered
    // SharedMemory. The line is empty when the run starts at the default with nothing to explain.
    const Case cases[] = {
        {"first run", std::nullopt, std::nullopt, {}, RenderStep::Default, true, ""},
        {"remembered here",
         std::nullopt,
         here,
         {},
         RenderStep::SharedMemory,
         true,
         "rendering: shared-memory buffers instead of DMA-BUF (remembered for i915 8086:9a49)"},
        // A new GPU or driver starts from the top again.
        {"remembered on another renderer",
         std::nullopt,
         RememberedStep{"amdgpu 1002:73bf", RenderStep::NoCompositing},
         {},
         RenderStep::Default,
         true,
         ""},
        {"restarted after no paint",
         Restart{{RenderStep::NoAcceleration, StepReason::NoPaint}},
         here,
         {},
         RenderStep::NoAcceleration,
         true,
         "rendering: no hardware acceleration (the first page did not paint in time)"},
        {"restarted after two deaths",
         Restart{{RenderStep::SharedMemory, StepReason::Died}},
         std::nullopt,
         {},
         RenderStep::SharedMemory,
         true,
         "rendering: shared-memory buffers instead of DMA-BUF (the web content stopped twice "
         "before its first paint)"},
        // The user's variables win over all of it.
        {"user set",
         Restart{{RenderStep::NoCompositing, StepReason::Died}},
         here,
         {"WEBKIT_DISABLE_COMPOSITING_MODE", "VELLOMAR_HARDWARE_ACCELERATION"},
         RenderStep::Default,
         false,
         "rendering: as set by WEBKIT_DISABLE_COMPOSITING_MODE, VELLOMAR_HARDWARE_ACCELERATION; "
         "no fallback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LadderStart start =
            ladder_start(c.restarted, c.remembered, "i915 8086:9a49", c.user_set);
        EXPECT_EQ(start.step, c.step);
        EXPECT_EQ(start.ladder_on, c.ladder_on);
        EXPECT_EQ(start.line, c.line);
    }
}

TEST(RenderingLadder, TheFirstPaintWatchAsksOnceForTheStepBelow) {
    enum Event { Paint, Bound, Death };

    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<bool> answers;
    };

    // An answer of true asks for the step below. It takes the passing of the bound without a
    // paint, or a second death. In "a death, then the bound" the first death answers false, the
    // bound answers true, and the death after it answers false because the watch is already
    // finished.
    const Case cases[] = {
        {"painted in time", {Paint, Bound, Death, Death}, {false, false, false, false}},
        {"never painted", {Bound, Bound, Paint}, {true, false, false}},
        {"one death, then a paint", {Death, Paint, Death}, {false, false, false}},
        {"two deaths before a paint", {Death, Death, Death, Bound}, {false, true, false, false}},
        {"a death, then the bound", {Death, Bound, Death}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The watch carries state from event to event, so each row needs a fresh one.
        FirstPaintWatch watch;
        std::vector<bool> answers;
        for (const Event e : c.events) {
            answers.push_back(e == Paint   ? watch.painted()
                              : e == Bound ? watch.bound_passed()
                                           : watch.content_died());
        }
        EXPECT_EQ(answers, c.answers);
        // Each row holds a paint, the bound or two deaths, and any of these ends the watch.
        EXPECT_TRUE(watch.done());
    }
}

}  // namespace
}  // namespace vellomar::shell
