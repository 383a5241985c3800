/*
 * Checks the tests a program start makes on its folders, and the line printed when a running
 * instance does not answer. Each folder check returns the problem as a sentence, or nothing when
 * the folder will do. The fixture builds a temporary tree with one folder and one plain file, so
 * the cases meet real paths on disk.
 */
#include "shell/start_checks.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace vellomar::shell {
namespace {

namespace fs = std::filesystem;
using vellomar::testing::TempFolder;

class StartChecksTest : public ::testing::Test {
protected:
    StartChecksTest() {
        fs::create_directories(temp.path() / "home");
        // The temporary stream is closed at the end of the statement, so the file is on disk
        // before any test looks.
        std::ofstream(temp.path() / "file") << "not a folder";
    }

    // Joins only and creates nothing, so at("missing") names a path that does not exist.
    std::string at(const std::string& relative) const { return (temp.path() / relative).string(); }

    TempFolder temp;
};

TEST_F(StartChecksTest, TheHomeFolderMustBeAnExistingFolder) {
    struct Case {
        std::string home;
        std::optional<std::string> problem;
    };

    // The form of the path is judged before the disk is asked: "relative/home" does not exist
    // either, but is reported as not absolute. A path below a plain file counts as not existing.
    const Case cases[] = {
        {at("home"), std::nullopt},
        {at("home") + "/", std::nullopt},
        {at("file"), "the home folder " + at("file") + " is not a folder"},
        {at("missing"), "the home folder " + at("missing") + " does not exist"},
        {at("file") + "/below", "the home folder " + at("file") + "/below does not exist"},
        {"relative/home", "the home folder relative/home is not an absolute path"},
        {"", "the home folder is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home);
        EXPECT_EQ(home_folder_problem(c.home), c.problem);
    }
}

TEST_F(StartChecksTest, ADataFolderMustBeAFolderOrOneThatCanBeMade) {
    struct Case {
        std::string folder;
        std::optional<std::string> problem;
    };

    // The nearest existing ancestor decides. For "home/.local/share" that is the folder "home", so
    // it can be made; for "file/.local/share" it is the plain file, and the message names both
    // paths.
    const Case cases[] = {
        {at("home"), std::nullopt},
        // Not there yet: made below a folder that is.
        {at("home/.local/share"), std::nullopt},
        {at("file"),
         "the data folder " + at("file") + " cannot be made: " + at("file") + " is not a folder"},
        // Under a file it can never be made.
        {at("file/.local/share"), "the data folder " + at("file/.local/share") +
                                      " cannot be made: " + at("file") + " is not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // The first argument becomes part of the sentence, as in "the data folder".
        EXPECT_EQ(data_folder_problem("data", c.folder), c.problem);
    }
}

TEST(UnansweredInstance, TheLineSaysWhetherALinkWasLost) {
    const std::string start =
        "Vellomar is already running but not answering (the D-Bus session bus does not "
        "answer): ";
    EXPECT_EQ(unanswered_instance_line({"vellomar-desktop"}),
              start + "this launch was given no link");
    // An argument alone is no link; an option such as "--verbose" leaves the answer the same.
    EXPECT_EQ(unanswered_instance_line({"vellomar-desktop", "--verbose"}),
              start + "this launch was given no link");
    EXPECT_EQ(
        unanswered_instance_line({"vellomar-desktop", "vellomar://auth?token_hash=x&state=y"}),
        start + "the link given to this launch was not delivered");
    // The line never shows the link itself: it carries the sign-in's secrets.
    EXPECT_EQ(unanswered_instance_line({"vellomar-desktop", "vellomar://auth?token_hash=x"})
                  .find("token_hash"),
              std::string::npos);
}

}  // namespace
}  // namespace vellomar::shell
