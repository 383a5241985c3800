#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/translate.h"

namespace vellomar::shell {

// Whether the engine's web process sandbox (bubblewrap in a user namespace) can start, worked
// out from one trial run of bubblewrap and the system's settings, and what the program tells
// the user when it cannot. Pure; any thread.

// How the trial run of bubblewrap ended.
enum class TrialRun {
    Started,   // it ran a program inside a new user namespace and ended with status 0
    Failed,    // it ran and ended otherwise
    TimedOut,  // it did not end within the bound and was killed
    Missing,   // there is no bubblewrap to run
};

struct SandboxFacts {
    TrialRun trial = TrialRun::Started;
    // The first line bubblewrap wrote to its standard error, as written.
    std::string trial_error;
    // The contents of /proc/sys/kernel/apparmor_restrict_unprivileged_userns; none where the
    // file does not exist (kernels without that AppArmor rule).
    std::optional<std::string> apparmor_restriction;
};

enum class SandboxBlock {
    None,
    // AppArmor restricts unprivileged user namespaces (and no profile allows them to us).
    AppArmor,
    // The system offers no user namespaces to this program (a kernel setting, a container).
    NoUserNamespaces,
    // bubblewrap is not installed.
    NoBubblewrap,
};

// What stops the sandbox, if anything. A trial that started wins over every setting: a loaded
// profile lets the program through whatever the restriction says. A trial that timed out
// proves nothing either way and blocks nothing.
SandboxBlock sandbox_block(const SandboxFacts& facts);

// The one diagnostic line (without the "[vellomar] " prefix) naming what stops the sandbox,
// with bubblewrap's own words where it gave any. Empty for SandboxBlock::None.
std::string sandbox_block_line(SandboxBlock block, std::string_view trial_error);

// The dialog's title (in English; shown translated), and its text in the user's language: what
// the system blocks, what the package does about it, and how to allow it.
inline constexpr const char* sandbox_dialog_title = translatable("Vellomar can't start safely");
std::string sandbox_dialog_text(SandboxBlock block);

}  // namespace vellomar::shell
