/*
 * Runs the download saver against real folders and a fake app that logs notifications and opened
 * addresses. A test builds a request, calls start to get the path to save to, and then reports the
 * outcome through end with that same path. Files in the temporary folder and downloads still
 * running both decide which names are free. Messages are checked as whole lists, so an extra line
 * or notification fails too.
 */
#include "downloads/downloads.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <stdlib.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::downloads {
namespace {

using vellomar::testing::parse_url;
using vellomar::testing::StderrCapture;
using Log = std::vector<std::string>;
namespace fs = std::filesystem;

class DownloadsTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the six X's, so it needs a string it may
        // change. The unique name keeps test runs apart.
        std::string pattern = (fs::temp_directory_path() / "vellomar-downloads-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }

    std::optional<std::string> start_download(const shell::DownloadRequest& r) {
        return saver.start(app, r);
    }

    void end_download(const shell::DownloadRequest& r, const std::string& path,
                      const shell::DownloadResult& result) {
        saver.end(app, r, path, result);
    }

    void TearDown() override {
        // With an error code, a failed removal does not throw, and the base class still gets to
        // clean up.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        FakeAppTest::TearDown();
    }

    shell::DownloadRequest request(std::string suggested,
                                   std::string source = "https://files.example/get/report") {
        shell::DownloadRequest r;
        r.source = parse_url(source);
        r.suggested_name = std::move(suggested);
        // The space in the name is there to be escaped when the folder is opened as a URL. Neither
        // this folder nor the home folder is created here; a test that needs one makes it.
        r.downloads_folder = (root / "My Downloads").string();
        r.home_folder = (root / "home").string();
        r.running_suffix = ".wkdownload";
        return r;
    }

    // The stream is a temporary, so the file is written and closed when the statement ends. Its
    // folder must already exist.
    void touch(const fs::path& path) { std::ofstream(path) << "x"; }

    fs::path root;
    // A test gets its own saver, so running names and notification numbers start afresh.
    DownloadSaver saver;
};

TEST_F(DownloadsTest, SavesInTheDownloadsFolderOrHomeUnderAFreeCleanName) {
    // The climbing folders and the leading dot must both go, which leaves report.pdf.
    auto r = request("../../.report.pdf");
    // The folder is made when it is missing.
    EXPECT_EQ(start_download(r), (root / "My Downloads" / "report.pdf").string());
    EXPECT_TRUE(fs::is_directory(root / "My Downloads"));

    // With no Downloads folder named, the home folder takes its place.
    r.downloads_folder.clear();
    fs::create_directories(root / "home");
    touch(root / "home" / "report.pdf");
    touch(root / "home" / "report (1).pdf.wkdownload");  // another download still running
    // report.pdf exists, and "report (1).pdf" counts as taken because a file with its name and the
    // running suffix does. The first free number is therefore 2.
    EXPECT_EQ(start_download(r), (root / "home" / "report (2).pdf").string());
}

TEST_F(DownloadsTest, TwoRunningDownloadsOfOneNameNeverShareAFile) {
    const auto r = request("song.mp3");
    const auto first = start_download(r);
    // Neither download has put a file on disk, so a look at the folder alone would offer song.mp3
    // twice. The saver has to remember the names it has given out.
    const auto second = start_download(r);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(fs::path(*first).filename(), "song.mp3");
    EXPECT_EQ(fs::path(*second).filename(), "song (1).mp3");
    // Once the first ended without a file, its name is free again.
    end_download(r, *first, {shell::DownloadOutcome::Cancelled, {}});
    EXPECT_EQ(fs::path(*start_download(r)).filename(), "song.mp3");
}

TEST_F(DownloadsTest, AFinishedDownloadIsAnnouncedAndItsClickOpensTheFolder) {
    const auto r = request("report.pdf");
    const auto path = start_download(r);
    ASSERT_TRUE(path);
    end_download(r, *path, {shell::DownloadOutcome::Finished, {}});
    // The click must come after the end, which posts the notification under this id; the log then
    // shows the folder being opened as a second entry.
    ASSERT_TRUE(app->fake_notifier().click("download-1"));
    const std::string folder_url = "file://" + root.string() + "/My%20Downloads";
    EXPECT_EQ(app->log(), (Log{"notify download-1: Downloaded report.pdf |  [Open Folder]",
                               "open " + folder_url}));
}

TEST_F(DownloadsTest, AFailureIsOneLineAndANotificationThatSaysWhyInWords) {
    // The address carries a user name, password, token and fragment, and none of their values may
    // reach the log line. User and password vanish entirely, while the token keeps its name and
    // shows [hidden] as its value.
    const auto r = request("report.pdf", "https://user:pw@files.example/get/report?token=SECRET#x");
    // Capturing starts before the download so that a line written at any point is seen.
    StderrCapture captured;
    const auto path = start_download(r);
    ASSERT_TRUE(path);
    end_download(r, *path, {shell::DownloadOutcome::Failed, "Connection terminated unexpectedly"});
    // A cancelled download is the user's doing: nothing to say.
    end_download(r, *path, {shell::DownloadOutcome::Cancelled, {}});
    EXPECT_EQ(captured.lines(),
              (Log{"[vellomar] download of report.pdf from "
                   "https://files.example/get/report?token=[hidden]#[hidden] failed: Connection "
                   "terminated unexpectedly"}));
    // The log line keeps the technical error, while the notification puts it in plain words.
    EXPECT_EQ(app->log(), (Log{"notify download-failed-1: Couldn't download report.pdf | the "
                               "server broke off the transfer"}));
}

TEST_F(DownloadsTest, AFailedWriteIsToldByTheSystemErrorOrElseByTheFolder) {
    const fs::path folder = root / "My Downloads";

    struct Case {
        const char* name;
        int system_error;
        bool remove_folder;
        const char* reason;
    };

    // A known system error decides by itself: ENOENT means a missing folder even though the folder
    // exists in that case. Only with error 0 does the state of the folder decide.
    const Case cases[] = {
        {"no space", ENOSPC, false, "the Downloads folder is full"},
        {"over quota", EDQUOT, false, "the Downloads folder is full"},
        {"read-only file system", EROFS, false, "the Downloads folder is read-only"},
        {"no permission", EACCES, false, "the Downloads folder is read-only"},
        {"gone meanwhile", ENOENT, false, "the Downloads folder is missing"},
        {"unknown error, the folder gone", 0, true, "the Downloads folder is missing"},
        {"unknown error, the folder fine", 0, false,
         "it could not be written to the Downloads folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for every case, because an earlier one may have removed it.
        fs::create_directories(folder);
        if (c.remove_folder) {
            fs::remove_all(folder);
        }
        shell::DownloadResult result{shell::DownloadOutcome::Failed, "Error writing to file"};
        result.failure = shell::DownloadFailure::Writing;
        result.system_error = c.system_error;
        EXPECT_EQ(failure_in_words(result, folder.string()), c.reason);
    }
}

TEST_F(DownloadsTest, ARefusedDownloadIsToldToo) {
    auto r = request("report.pdf");
    // With both folders empty there is nowhere to save, so start returns no path and reports the
    // refusal itself; no call to end follows.
    r.downloads_folder.clear();
    r.home_folder.clear();
    StderrCapture captured;
    EXPECT_EQ(start_download(r), std::nullopt);

    // A folder that cannot be made: its parent is a file.
    touch(root / "file");
    // A fresh request names both folders again. The home folder does not stand in for a Downloads
    // folder that is named but cannot be made.
    r = request("report.pdf");
    r.downloads_folder = (root / "file" / "Downloads").string();
    EXPECT_EQ(start_download(r), std::nullopt);

    const auto lines = captured.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[vellomar] download of report.pdf refused: no folder to save it in");
    EXPECT_TRUE(
        lines[1].starts_with("[vellomar] download of report.pdf refused: cannot make the "
                             "folder "))
        << lines[1];
    // Failures are numbered in the order they happen, so the second notification has an id of its
    // own and does not reuse the first one's.
    EXPECT_EQ(app->log(),
              (Log{"notify download-failed-1: Couldn't download report.pdf | there is no folder "
                   "to save it in",
                   "notify download-failed-2: Couldn't download report.pdf | the Downloads folder "
                   "is missing and cannot be made"}));
}

}  // namespace
}  // namespace vellomar::downloads
