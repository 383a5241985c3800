/*
 * Picks how a run renders and tells when to give up on that choice. ladder_start weighs the user's
 * variables, then a restart's step, then the record read by parse_remembered, and yields a step
 * with a line to write. FirstPaintWatch then tells whether that step failed, and step_below names
 * the next one. The functions touch no files and no environment: they return values and leave it
 * to the caller to apply them.
 */
#include "shell/rendering_ladder.h"

#include <nlohmann/json.hpp>

namespace vellomar::shell {

namespace {

struct StepText {
    RenderStep step;
    std::string_view name;
    std::string_view words;
};

// Looked up by step or by name, so the row order is free, but each RenderStep needs a row: without
// one its name is empty. The names also go into the remembered record, so renaming one makes older
// records unreadable to parse_remembered.
constexpr StepText steps[] = {
    {RenderStep::Default, "default", "the engine's default"},
    {RenderStep::SharedMemory, "shared-memory", "shared-memory buffers instead of DMA-BUF"},
    {RenderStep::NoAcceleration, "no-acceleration", "no hardware acceleration"},
    {RenderStep::NoCompositing, "no-compositing", "no compositing"},
};

struct ReasonText {
    StepReason reason;
    std::string_view name;
};

constexpr ReasonText reasons[] = {
    {StepReason::Remembered, "remembered"},
    {StepReason::NoPaint, "no-paint"},
    {StepReason::Died, "died"},
};

std::string_view step_words(RenderStep step) {
    for (const auto& entry : steps) {
        if (entry.step == step) {
            return entry.words;
        }
    }
    return {};
}

}  // namespace

std::string_view step_name(RenderStep step) {
    for (const auto& entry : steps) {
        if (entry.step == step) {
            return entry.name;
        }
    }
    return {};
}

std::optional<RenderStep> step_from_name(std::string_view name) {
    for (const auto& entry : steps) {
        if (entry.name == name) {
            return entry.step;
        }
    }
    return std::nullopt;
}

std::optional<RenderStep> step_below(RenderStep step) {
    switch (step) {
        case RenderStep::Default:
            return RenderStep::SharedMemory;
        case RenderStep::SharedMemory:
            return RenderStep::NoAcceleration;
        case RenderStep::NoAcceleration:
            return RenderStep::NoCompositing;
        case RenderStep::NoCompositing:
            break;
    }
    return std::nullopt;
}

// A step gives only its own variable and does not add those of the steps above it: NoCompositing
// leaves the shared-memory one out.
std::vector<std::pair<std::string, std::string>> step_environment(RenderStep step) {
    switch (step) {
        case RenderStep::Default:
        case RenderStep::NoAcceleration:
            return {};
        case RenderStep::SharedMemory:
            return {{"WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1"}};
        case RenderStep::NoCompositing:
            return {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
    }
    return {};
}

std::string remembered_json(const RememberedStep& remembered) {
    return nlohmann::json{{"renderer", remembered.renderer},
                          {"step", std::string(step_name(remembered.step))}}
        .dump();
}

std::optional<RememberedStep> parse_remembered(std::string_view json) {
    // The `false` turns parse exceptions off: a damaged text gives a discarded value, which is no
    // object and so ends as none below.
    const auto value = nlohmann::json::parse(json, nullptr, false);
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto renderer = value.find("renderer");
    const auto step = value.find("step");
    if (renderer == value.end() || !renderer->is_string() || step == value.end() ||
        !step->is_string()) {
        return std::nullopt;
    }
    const auto parsed = step_from_name(step->get<std::string>());
    if (!parsed) {
        return std::nullopt;
    }
    return RememberedStep{renderer->get<std::string>(), *parsed};
}

std::string_view reason_name(StepReason reason) {
    for (const auto& entry : reasons) {
        if (entry.reason == reason) {
            return entry.name;
        }
    }
    return {};
}

std::optional<StepReason> reason_from_name(std::string_view name) {
    for (const auto& entry : reasons) {
        if (entry.name == name) {
            return entry.reason;
        }
    }
    return std::nullopt;
}

LadderStart ladder_start(std::optional<std::pair<RenderStep, StepReason>> restarted,
                         const std::optional<RememberedStep>& remembered, std::string_view renderer,
                         const std::vector<std::string>& user_set) {
    LadderStart start;
    if (!user_set.empty()) {
        // The user's choice stands, whatever was remembered or handed over.
        start.ladder_on = false;
        std::string names;
        for (const auto& name : user_set) {
            names += (names.empty() ? "" : ", ") + name;
        }
        start.line = "rendering: as set by " + names + "; no fallback";
        return start;
    }
    // A step handed over by this run's restart beats the remembered one, which may be the very
    // step that just failed.
    if (restarted) {
        start.step = restarted->first;
        start.line = "rendering: " + std::string(step_words(start.step)) +
                     (restarted->second == StepReason::Died
                          ? " (the web content stopped twice before its first paint)"
                          : " (the first page did not paint in time)");
        return start;
    }
    // A record from another renderer is ignored and the run keeps Default; a remembered Default is
    // passed over too, so no line is written.
    if (remembered && remembered->renderer == renderer && remembered->step != RenderStep::Default) {
        start.step = remembered->step;
        start.line = "rendering: " + std::string(step_words(start.step)) + " (remembered for " +
                     std::string(renderer) + ")";
    }
    return start;
}

// A paint only closes the watch, so a bound that passes later or a later death answers false.
bool FirstPaintWatch::painted() {
    m_done = true;
    return false;
}

bool FirstPaintWatch::bound_passed() {
    if (m_done) {
        return false;
    }
    m_done = true;
    return true;
}

bool FirstPaintWatch::content_died() {
    if (m_done) {
        return false;
    }
    // The first death makes the count 1 and is let pass; the second makes it 2 and asks for the
    // step down.
    if (++m_deaths < 2) {
        return false;
    }
    m_done = true;
    return true;
}

}  // namespace vellomar::shell
