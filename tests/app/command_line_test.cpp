/*
 * Pins down how parse_command_line() turns the arguments into one action, and how the answers to
 * the user are worded. Two tables of cases feed the parser, and a third test compares texts.
 * Together the rows describe a scan from left to right: words without a leading dash and a lone
 * "-" are passed over, "--" ends the options, and the first option that asks for help or the
 * version, or is unknown, settles the action. --quick-compose and --hidden are known but settle
 * nothing, so the scan goes on past them.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "service/service.h"

namespace vellomar::app {
namespace {

TEST(CommandLine, TheFirstOptionDecidesAndLinksAreLeftToTheProgram) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        LaunchAction action;
        // The option as it was typed, value included, for UnknownOption; empty for the other
        // actions.
        std::string option;
    };

    // Order matters in the pairs: "--help --version" gives help, "--bogus --version" complains
    // about --bogus. The row without even a program name keeps the parser from relying on a first
    // element.
    const Case cases[] = {
        {"no arguments", {"vellomar-desktop"}, LaunchAction::Run, ""},
        {"no program name either", {}, LaunchAction::Run, ""},
        {"a link",
         {"vellomar-desktop", "vellomar://auth?token_hash=a&state=s"},
         LaunchAction::Run,
         ""},
        {"a text that is not a link", {"vellomar-desktop", "inbox"}, LaunchAction::Run, ""},
        {"a lone dash", {"vellomar-desktop", "-"}, LaunchAction::Run, ""},
        {"help", {"vellomar-desktop", "--help"}, LaunchAction::ShowHelp, ""},
        {"short help", {"vellomar-desktop", "-h"}, LaunchAction::ShowHelp, ""},
        {"version", {"vellomar-desktop", "--version"}, LaunchAction::ShowVersion, ""},
        {"version after a link",
         {"vellomar-desktop", "vellomar://auth", "--version"},
         LaunchAction::ShowVersion,
         ""},
        {"help before version",
         {"vellomar-desktop", "--help", "--version"},
         LaunchAction::ShowHelp,
         ""},
        {"unknown long option",
         {"vellomar-desktop", "--frobnicate"},
         LaunchAction::UnknownOption,
         "--frobnicate"},
        {"unknown short option", {"vellomar-desktop", "-x"}, LaunchAction::UnknownOption, "-x"},
        {"an option with a value is not ours",
         {"vellomar-desktop", "--help=all"},
         LaunchAction::UnknownOption,
         "--help=all"},
        {"options are case-sensitive",
         {"vellomar-desktop", "--Version"},
         LaunchAction::UnknownOption,
         "--Version"},
        {"unknown before version",
         {"vellomar-desktop", "--bogus", "--version"},
         LaunchAction::UnknownOption,
         "--bogus"},
        // GApplication would obey it and start as a bus service.
        {"GApplication's own option",
         {"vellomar-desktop", "--gapplication-service"},
         LaunchAction::UnknownOption,
         "--gapplication-service"},
        {"quick compose is the program's own",
         {"vellomar-desktop", "--quick-compose"},
         LaunchAction::Run,
         ""},
        {"quick compose before version",
         {"vellomar-desktop", "--quick-compose", "--version"},
         LaunchAction::ShowVersion,
         ""},
        {"quick compose takes no value",
         {"vellomar-desktop", "--quick-compose=1"},
         LaunchAction::UnknownOption,
         "--quick-compose=1"},
        {"after a double dash nothing is an option",
         {"vellomar-desktop", "--", "--version"},
         LaunchAction::Run,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = parse_command_line(c.args);
        EXPECT_EQ(command.action, c.action);
        // Compared in all rows, so a run, help or version command must leave option empty.
        EXPECT_EQ(command.option, c.option);
    }
}

TEST(CommandLine, HiddenIsTheProgramsOwnAndOnlyBeforeADoubleDash) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        LaunchAction action;
        bool hidden;
    };

    // Place decides: --hidden counts after a link, but behind "--" it is an ordinary argument and
    // hidden stays false.
    const Case cases[] = {
        {"alone", {"vellomar-desktop", "--hidden"}, LaunchAction::Run, true},
        {"with a link",
         {"vellomar-desktop", "vellomar://auth", "--hidden"},
         LaunchAction::Run,
         true},
        {"after a double dash", {"vellomar-desktop", "--", "--hidden"}, LaunchAction::Run, false},
        {"with a value", {"vellomar-desktop", "--hidden=1"}, LaunchAction::UnknownOption, false},
        {"help still answers",
         {"vellomar-desktop", "--hidden", "--help"},
         LaunchAction::ShowHelp,
         false},
        {"not given", {"vellomar-desktop", "--quick-compose"}, LaunchAction::Run, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto command = parse_command_line(c.args);
        EXPECT_EQ(command.action, c.action);
        // Hidden matters to a launch that runs; for help and unknown options the parser may leave
        // either value, and the false in those rows is not compared.
        if (c.action == LaunchAction::Run) {
            EXPECT_EQ(command.hidden, c.hidden);
        }
    }
}

TEST(CommandLine, AnswersNameTheProductItsVersionAndTheOptions) {
    // Put together from the version macro and the configured service, so the check holds when
    // either changes.
    EXPECT_EQ(version_text(), std::string("Vellomar ") + VELLOMAR_PROJECT_VERSION + "\nservice: " +
                                  std::string(service::configured_base_text()) + "\n");
    const std::string help = help_text();
    // rfind() from position 0 can match nowhere but at the start, so this asks whether the text
    // begins with the usage line.
    EXPECT_EQ(help.rfind("Usage: vellomar-desktop [--hidden] [--quick-compose] [LINK...]\n", 0), 0U)
        << help;
    for (const char* option : {"--help", "--version", "--quick-compose", "--hidden", "vellomar:"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    const std::string line = unknown_option_text("--bogus");
    EXPECT_EQ(line, "unknown option: --bogus (vellomar-desktop --help lists the options)");
    // version_text() ends in a newline; this text must not contain one.
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vellomar::app
