/*
 * Checks how a failed trial start of the web sandbox is turned into a cause, a log line and a
 * dialog text. The facts hold the outcome of the trial, what bubblewrap printed and the text of
 * the AppArmor setting; from them comes one SandboxBlock, which the two text functions take as
 * input. No trial runs here, as the facts are written out by hand.
 */
#include "shell/sandbox_check.h"

#include <gtest/gtest.h>

namespace vellomar::shell {
namespace {

// Serves as the printed words in both tables, once as a fact and once as text to quote.
constexpr const char* uid_map = "bwrap: setting up uid map: Permission denied";

TEST(SandboxCheck, TheTrialDecidesAndTheSettingsNameTheCause) {
    struct Case {
        const char* name;
        SandboxFacts facts;
        SandboxBlock block;
    };

    // The trial is judged first and the setting only explains a failure. Its text is trimmed and
    // must then be exactly "1", so " 1 " means AppArmor and "10" does not. An empty text stands
    // for a setting that could not be read, and no value for one that does not exist; both lead to
    // NoUserNamespaces.
    const Case cases[] = {
        {"started", {TrialRun::Started, "", std::nullopt}, SandboxBlock::None},
        // A loaded profile lets the trial through although the rule is on.
        {"started under the rule", {TrialRun::Started, "", "1\n"}, SandboxBlock::None},
        {"failed under the rule", {TrialRun::Failed, uid_map, "1\n"}, SandboxBlock::AppArmor},
        {"failed, rule with spaces", {TrialRun::Failed, uid_map, " 1 "}, SandboxBlock::AppArmor},
        {"failed, rule off", {TrialRun::Failed, uid_map, "0\n"}, SandboxBlock::NoUserNamespaces},
        {"failed, rule unreadable",
         {TrialRun::Failed, uid_map, ""},
         SandboxBlock::NoUserNamespaces},
        {"failed, no such rule",
         {TrialRun::Failed,
          "bwrap: No permissions to creating new "
          "namespace",
          std::nullopt},
         SandboxBlock::NoUserNamespaces},
        {"failed, a value that is not 1",
         {TrialRun::Failed, "", "10"},
         SandboxBlock::NoUserNamespaces},
        {"missing", {TrialRun::Missing, "", "1"}, SandboxBlock::NoBubblewrap},
        // A slow machine is no proof of a blocked one.
        {"timed out under the rule", {TrialRun::TimedOut, "", "1"}, SandboxBlock::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sandbox_block(c.facts), c.block);
    }
}

TEST(SandboxCheck, OneLineNamesTheCauseWithBubblewrapsOwnWords) {
    struct Case {
        SandboxBlock block;
        const char* said;
        const char* line;
    };

    // Control characters become spaces and the end is trimmed: in "a\r\nb" the two line-break
    // characters give two spaces, and the escape before "[2J" gives one. Empty words leave out the
    // parentheses, and a missing bwrap ignores the words, as it cannot have said any.
    const Case cases[] = {
        {SandboxBlock::None, uid_map, ""},
        {SandboxBlock::AppArmor, uid_map,
         "cannot start the web sandbox: AppArmor restricts user namespaces "
         "(kernel.apparmor_restrict_unprivileged_userns = 1) (bwrap: setting up uid map: "
         "Permission denied)"},
        {SandboxBlock::NoUserNamespaces, "",
         "cannot start the web sandbox: user namespaces are not available"},
        // Its words stay on the one line.
        {SandboxBlock::NoUserNamespaces, "bwrap: a\r\nb\x1b[2J\n",
         "cannot start the web sandbox: user namespaces are not available (bwrap: a  b [2J)"},
        {SandboxBlock::NoBubblewrap, "ignored",
         "cannot start the web sandbox: bwrap (bubblewrap) is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(sandbox_block_line(c.block, c.said), c.line);
    }
    // Output of any length is cut, so a thousand characters still leave the line below 300.
    const std::string endless(1000, 'x');
    EXPECT_LT(sandbox_block_line(SandboxBlock::NoUserNamespaces, endless).size(), 300U);
}

TEST(SandboxCheck, TheDialogSaysWhatIsBlockedAndHowToAllowIt) {
    struct Case {
        SandboxBlock block;
        std::vector<const char*> says;
    };

    // Only key phrases are checked, which leaves the rest of the wording free to change.
    const Case cases[] = {
        {SandboxBlock::AppArmor,
         {"AppArmor", "user namespaces", "/etc/apparmor.d/vellomar-desktop", "apparmor_parser -r",
          "kernel.apparmor_restrict_unprivileged_userns=0"}},
        {SandboxBlock::NoUserNamespaces,
         {"does not let programs create them", "user.max_user_namespaces"}},
        {SandboxBlock::NoBubblewrap, {"bwrap", "bubblewrap package"}},
    };
    for (const Case& c : cases) {
        const std::string text = sandbox_dialog_text(c.block);
        for (const char* said : c.says) {
            EXPECT_NE(text.find(said), std::string::npos) << said << " in\n" << text;
        }
        // Nothing offers to start without the sandbox.
        EXPECT_EQ(text.find("WEBKIT_DISABLE_SANDBOX"), std::string::npos);
    }
    // No block means no dialog, so the text is empty.
    EXPECT_EQ(sandbox_dialog_text(SandboxBlock::None), "");
}

}  // namespace
}  // namespace vellomar::shell
