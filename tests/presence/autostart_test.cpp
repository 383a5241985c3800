#include "presence/autostart.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace vellomar::presence {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

TEST(Autostart, ExecQuotesThePathOnlyWhereTheDesktopEntryRulesNeedIt) {
    struct Case {
        const char* name;
        const char* program;
        const char* exec;
    };

    // Inside quotes ", `, $ and \ take a backslash, which the value's string escapes double.
    const Case cases[] = {
        {"plain", "/usr/bin/vellomar-desktop", "/usr/bin/vellomar-desktop --hidden"},
        {"a space", "/opt/My Apps/vellomar-desktop", "\"/opt/My Apps/vellomar-desktop\" --hidden"},
        {"a field code in a plain path", "/opt/100%u/vellomar", "/opt/100%%u/vellomar --hidden"},
        {"a field code in a quoted path", "/opt/a b%f/v", "\"/opt/a b%%f/v\" --hidden"},
        {"a dollar", "/opt/$HOME/v", "\"/opt/\\\\$HOME/v\" --hidden"},
        {"a double quote", "/opt/a\"b/v", "\"/opt/a\\\\\"b/v\" --hidden"},
        {"a backtick", "/opt/a`b/v", "\"/opt/a\\\\`b/v\" --hidden"},
        {"a backslash", "/opt/a\\b/v", "\"/opt/a\\\\\\\\b/v\" --hidden"},
        {"a single quote", "/home/o'neil/v", "\"/home/o'neil/v\" --hidden"},
        {"shell characters", "/opt/a;b&c|d/v", "\"/opt/a;b&c|d/v\" --hidden"},
        {"non-ASCII", "/home/zoë/bin/v", "/home/zoë/bin/v --hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exec_value(c.program), c.exec);
    }
}

TEST(Autostart, TheEntryStartsTheProgramHiddenAndIsMarkedAsOurs) {
    const auto entry = autostart_entry("/usr/bin/vellomar-desktop", "Vellomar", "app.id");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->rfind("[Desktop Entry]\n", 0), 0U);
    EXPECT_NE(entry->find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry->find("\nName=Vellomar\n"), std::string::npos);
    EXPECT_NE(entry->find("\nExec=/usr/bin/vellomar-desktop --hidden\n"), std::string::npos);
    EXPECT_NE(entry->find("\nIcon=app.id\n"), std::string::npos);
    EXPECT_TRUE(is_our_entry(*entry));

    // A path no desktop entry can hold.
    EXPECT_FALSE(autostart_entry("", "Vellomar", "app.id"));
    EXPECT_FALSE(autostart_entry("/opt/a\nExec=/bin/evil/v", "Vellomar", "app.id"));
    EXPECT_FALSE(autostart_entry("/opt/a\tb/v", "Vellomar", "app.id"));
    EXPECT_FALSE(autostart_entry("/opt/\xff\xfe/v", "Vellomar", "app.id"));
    EXPECT_FALSE(autostart_entry("/opt/\xc0\xaf/v", "Vellomar", "app.id"));
}

TEST(Autostart, OnlyTheMarkerInTheMainGroupMakesAnEntryOurs) {
    struct Case {
        const char* name;
        const char* text;
        bool ours;
    };

    const Case cases[] = {
        {"marked", "[Desktop Entry]\nName=V\nX-Vellomar-Start-At-Login=true\n", true},
        {"marked, CRLF", "[Desktop Entry]\r\nX-Vellomar-Start-At-Login=true\r\n", true},
        {"marked, no final newline", "[Desktop Entry]\nX-Vellomar-Start-At-Login=true", true},
        {"the installed entry", "[Desktop Entry]\nType=Application\nExec=vellomar-desktop %u\n",
         false},
        {"marked false", "[Desktop Entry]\nX-Vellomar-Start-At-Login=false\n", false},
        {"marker in another group",
         "[Desktop Entry]\nName=V\n[Desktop Action x]\nX-Vellomar-Start-At-Login=true\n", false},
        {"marker before any group", "X-Vellomar-Start-At-Login=true\n[Desktop Entry]\n", false},
        {"commented out", "[Desktop Entry]\n#X-Vellomar-Start-At-Login=true\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_our_entry(c.text), c.ours);
    }
}

// Start at Login on a fake application whose autostart folder is a fresh temporary folder.
class StartAtLoginTest : public vellomar::testing::FakeAppTest {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vellomar-autostart-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // The autostart folder itself does not exist yet.
        file = root / "autostart" / "app.vellomar.desktop.desktop";
        app->fake_autostart().set_place(shell::AutostartPlace{file, "/usr/bin/vellomar-desktop"});
    }

    void TearDown() override {
        std::error_code error;
        fs::remove_all(root, error);
        FakeAppTest::TearDown();
    }

    std::string contents() const {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path root;
    fs::path file;
};

TEST_F(StartAtLoginTest, OnWritesTheEntryWithItsFolderAndOffRemovesIt) {
    EXPECT_EQ(start_at_login_state(app), AutostartState::Off);
    toggle_start_at_login(app);
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(start_at_login_state(app), AutostartState::On);
    EXPECT_NE(contents().find("\nExec=/usr/bin/vellomar-desktop --hidden\n"), std::string::npos);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
              1);
    toggle_start_at_login(app);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(start_at_login_state(app), AutostartState::Off);
}

TEST_F(StartAtLoginTest, WhatIsNotOursAtThatPlaceIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
    };

    const Case cases[] = {
        {"the user's own entry",
         [](const fs::path& path) {
             std::ofstream(path) << "[Desktop Entry]\nType=Application\nExec=vellomar-desktop\n";
         }},
        {"a folder", [](const fs::path& path) { fs::create_directory(path); }},
        {"a pipe", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        c.make(file);
        const auto before = fs::symlink_status(file).type();
        const std::string text = fs::is_regular_file(file) ? contents() : "";
        EXPECT_EQ(start_at_login_state(app), AutostartState::Foreign);
        vellomar::testing::StderrCapture err;
        toggle_start_at_login(app);
        EXPECT_EQ(err.lines(), (Log{"[vellomar] leaving Start at Login as it is: " + file.string() +
                                    " was not written by Vellomar"}));
        EXPECT_EQ(fs::symlink_status(file).type(), before);
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(contents(), text);
        }
    }
}

TEST_F(StartAtLoginTest, AFileRemovedByHandReadsAsOff) {
    toggle_start_at_login(app);
    ASSERT_EQ(start_at_login_state(app), AutostartState::On);
    fs::remove(file);
    EXPECT_EQ(start_at_login_state(app), AutostartState::Off);
    // The next turn writes it again rather than failing to remove it.
    toggle_start_at_login(app);
    EXPECT_EQ(start_at_login_state(app), AutostartState::On);
}

TEST_F(StartAtLoginTest, FailuresAreOneLineEach) {
    // A plain file where the folder should be: the entry cannot be written.
    fs::create_directories(root);
    std::ofstream(root / "autostart") << "not a folder";
    {
        vellomar::testing::StderrCapture err;
        toggle_start_at_login(app);
        const auto lines = err.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("[vellomar] cannot turn Start at Login on: ", 0), 0U) << lines[0];
    }
    app->fake_autostart().set_place(std::nullopt);
    vellomar::testing::StderrCapture err;
    toggle_start_at_login(app);
    EXPECT_EQ(err.lines(), (Log{"[vellomar] cannot change Start at Login: no autostart folder"}));
    EXPECT_EQ(start_at_login_state(app), AutostartState::Off);
}

}  // namespace
}  // namespace vellomar::presence
