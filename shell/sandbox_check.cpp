/*
 * Turns the outcome of one trial run of bubblewrap into a reason the web sandbox cannot start,
 * then words that reason for two readers. sandbox_block reduces the facts to a SandboxBlock.
 * sandbox_block_line makes a diagnostic line from it, and sandbox_dialog_text a longer explanation
 * with a remedy. The functions share no state, so the SandboxBlock value is all that links the
 * decision to the two texts.
 */
#include "shell/sandbox_check.h"

namespace vellomar::shell {

namespace {

// The setting's value with surrounding white space removed ("1\n" reads as "1").
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text that is empty or all white space has no first character to keep; without this return,
    // substr would be given npos and throw std::out_of_range.
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// One line of outside text made safe to print on one line: control characters become spaces
// and it is cut to a readable length.
std::string one_line(std::string_view text) {
    constexpr std::size_t limit = 200;
    std::string line;
    // Trimming comes before the cut, so leading white space does not use up the 200 bytes. A tab
    // or line break inside the text survives trimming and is replaced below: "a\tb" becomes "a b".
    for (const char c : trimmed(text).substr(0, limit)) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20, so
        // UTF-8 text would turn into spaces.
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    return line;
}

}  // namespace

SandboxBlock sandbox_block(const SandboxFacts& facts) {
    switch (facts.trial) {
        case TrialRun::Started:
        case TrialRun::TimedOut:
            return SandboxBlock::None;
        case TrialRun::Missing:
            return SandboxBlock::NoBubblewrap;
        case TrialRun::Failed:
            // Only a failed trial goes on to the setting; the other outcomes have already
            // returned.
            break;
    }
    // The optional is tested before it is read. Contents of "1\n" give AppArmor; "0\n", an empty
    // text or an absent file fall through to NoUserNamespaces.
    if (facts.apparmor_restriction && trimmed(*facts.apparmor_restriction) == "1") {
        return SandboxBlock::AppArmor;
    }
    return SandboxBlock::NoUserNamespaces;
}

std::string sandbox_block_line(SandboxBlock block, std::string_view trial_error) {
    std::string line;
    switch (block) {
        case SandboxBlock::None:
            return line;
        case SandboxBlock::AppArmor:
            line =
                "cannot start the web sandbox: AppArmor restricts user namespaces "
                "(kernel.apparmor_restrict_unprivileged_userns = 1)";
            break;
        case SandboxBlock::NoUserNamespaces:
            line = "cannot start the web sandbox: user namespaces are not available";
            break;
        case SandboxBlock::NoBubblewrap:
            // Returns directly, since with no bubblewrap to run there are no words of its own to
            // append.
            return "cannot start the web sandbox: bwrap (bubblewrap) is not installed";
    }
    // Tested after cleaning, so an error of only white space adds no empty parentheses.
    if (const std::string said = one_line(trial_error); !said.empty()) {
        line += " (" + said + ")";
    }
    return line;
}

std::string sandbox_dialog_text(SandboxBlock block) {
    switch (block) {
        case SandboxBlock::None:
            return {};
        case SandboxBlock::AppArmor:
            return tr(
                "Vellomar keeps web pages in a sandbox, which needs user namespaces. This "
                "system's AppArmor rules restrict user namespaces to programs with a profile "
                "that allows them.\n\n"
                "The Vellomar package installs such a profile "
                "(/etc/apparmor.d/vellomar-desktop) and loads it. If Vellomar was installed "
                "another way, or the profile is not loaded, reinstall the package, or load the "
                "profile with:\n"
                "sudo apparmor_parser -r /etc/apparmor.d/vellomar-desktop\n\n"
                "An administrator can also lift the restriction for every program, which "
                "weakens the whole system: sudo sysctl "
                "kernel.apparmor_restrict_unprivileged_userns=0");
        case SandboxBlock::NoUserNamespaces:
            return tr(
                "Vellomar keeps web pages in a sandbox, which needs user namespaces. This "
                "system does not let programs create them (a kernel setting, or a container "
                "that does not offer them).\n\n"
                "The Vellomar package cannot change this. Ask the system's administrator to "
                "allow unprivileged user namespaces (for example the kernel setting "
                "user.max_user_namespaces above 0), then start Vellomar again.");
        case SandboxBlock::NoBubblewrap:
            return tr(
                "Vellomar keeps web pages in a sandbox, which needs the program bwrap. It is "
                "not installed.\n\n"
                "Install the bubblewrap package (the Vellomar package depends on it through "
                "its web engine), then start Vellomar again.");
    }
    // Reached only by a value outside the enumerators; flowing off the end would be undefined
    // behaviour.
    return {};
}

}  // namespace vellomar::shell
