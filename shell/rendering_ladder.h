#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellomar::shell {

// The rendering fallback ladder: when the main window's first page never paints, or its web
// content dies twice before its first paint, rendering restarts one step down. The step that
// worked is remembered per machine, keyed by the renderer, so a new GPU or driver starts from
// the top again; a rendering variable the user set always wins. Pure; any thread.

enum class RenderStep {
    Default,         // the engine's own choice
    SharedMemory,    // shared-memory buffers instead of DMA-BUF
    NoAcceleration,  // no hardware acceleration
    NoCompositing,   // no compositing at all
};

// "default", "shared-memory", "no-acceleration", "no-compositing".
std::string_view step_name(RenderStep step);
std::optional<RenderStep> step_from_name(std::string_view name);

// The step below `step`; none at the bottom.
std::optional<RenderStep> step_below(RenderStep step);

// The engine's variables a step sets in the environment before GTK starts (none for the steps
// that the program sets on its views).
std::vector<std::pair<std::string, std::string>> step_environment(RenderStep step);

// The variables through which a user chooses rendering; one that is set (to anything) keeps
// the ladder out.
inline constexpr std::string_view user_rendering_variables[] = {
    "WEBKIT_DMABUF_RENDERER_FORCE_SHM", "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_DISABLE_COMPOSITING_MODE", "VELLOMAR_HARDWARE_ACCELERATION"};

// The remembered step: the renderer it was found on, and the step.
struct RememberedStep {
    std::string renderer;
    RenderStep step = RenderStep::Default;

    friend bool operator==(const RememberedStep&, const RememberedStep&) = default;
};

std::string remembered_json(const RememberedStep& remembered);
// None for a text that is not such a record (a damaged file counts as none).
std::optional<RememberedStep> parse_remembered(std::string_view json);

// Why a step is in use.
enum class StepReason {
    Remembered,  // found on this renderer in an earlier run
    NoPaint,     // the first page did not paint within the bound (this run's restart)
    Died,        // the web content stopped twice before its first paint (this run's restart)
};
std::string_view reason_name(StepReason reason);
std::optional<StepReason> reason_from_name(std::string_view name);

struct LadderStart {
    RenderStep step = RenderStep::Default;
    // False when a variable of the user's decides: the ladder then never steps down.
    bool ladder_on = true;
    // The one line to write (without "[vellomar] "); empty when nothing is to be said.
    std::string line;
};

// Where this run starts. `restarted` is the step and reason a restart of this run handed over;
// `remembered` is what the cache holds; `renderer` names this machine's renderer;
// `user_set` lists the rendering variables the user set.
LadderStart ladder_start(std::optional<std::pair<RenderStep, StepReason>> restarted,
                         const std::optional<RememberedStep>& remembered, std::string_view renderer,
                         const std::vector<std::string>& user_set);

// The first page's paint, as the main window sees it: a paint ends the watch; a bound that
// passes without one, or a second death of the web content before one, asks for the step
// below. Each answer is given once.
class FirstPaintWatch {
public:
    // True when the ladder should step down now.
    bool painted();
    bool bound_passed();
    bool content_died();

    bool done() const { return m_done; }

private:
    bool m_done = false;
    int m_deaths = 0;
};

}  // namespace vellomar::shell
