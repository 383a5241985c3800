// The GTK backend's parts that need no display: key equivalents, the menu entries shown on
// this desktop, the local scheme's answers, the main-thread queue, the task runner, the
// portal's trigger texts and the launch's activation token.

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <glib.h>

#include <gtest/gtest.h>

#include "config/assets.h"
#include "config/page_texts.h"
#include "shell/gtk/global_shortcut_gtk.h"
#include "shell/gtk/keys_gtk.h"
#include "shell/gtk/launch_gtk.h"
#include "shell/gtk/local_scheme_gtk.h"
#include "shell/gtk/main_queue.h"
#include "shell/gtk/menu_gtk.h"
#include "shell/gtk/shortcut_portal_gtk.h"
#include "shell/gtk/task_runner.h"

namespace vellomar::shell::gtk {
namespace {

// Table-driven tests feed rows of input through the backend's conversion functions and compare
// each result with the one written in the row, with a trace naming the row that failed. The queue
// and runner tests use real threads instead: workers post closures or ask questions, this thread
// turns the default GLib context through iterate_until(), and promises or futures fix the order of
// events. Queue tests call set_main_thread() before anything else, because their closures check
// is_main_thread(). Rows are independent of each other except in the stroke test, where one object
// carries state from signal to signal.
constexpr auto ctrl = GDK_CONTROL_MASK;

// Joining two GDK flags with | gives a plain integer, which C++ does not turn back into the enum
// by itself, so combined masks need this cast. A single flag such as ctrl does not.
GdkModifierType mask(guint bits) {
    return static_cast<GdkModifierType>(bits);
}

// One parsed accelerator goes through both conversions, so each row ties the GDK key and mask to
// the portable shortcut for the same text.
TEST(MenuKeys, AcceleratorsBecomeControlCombinationsAndShortcutCodes) {
    struct Case {
        const char* text;
        std::optional<KeyCombination> keys;
        std::optional<Shortcut> shortcut;
    };

    // The letter's key value stays lower case even with Shift: "CmdOrCtrl+Shift+O" gives GDK_KEY_o
    // with the Shift bit in the mask, not GDK_KEY_O. CmdOrCtrl means Control here, and "Enter"
    // becomes GDK_KEY_Return while its shortcut code stays "Enter".
    const Case cases[] = {
        {"CmdOrCtrl+1", KeyCombination{GDK_KEY_1, ctrl}, Shortcut{{.ctrl = true}, "Digit1"}},
        {"CmdOrCtrl+N", KeyCombination{GDK_KEY_n, ctrl}, Shortcut{{.ctrl = true}, "KeyN"}},
        {"CmdOrCtrl+Shift+O", KeyCombination{GDK_KEY_o, mask(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
         Shortcut{{.shift = true, .ctrl = true}, "KeyO"}},
        {"Ctrl+Alt+P", KeyCombination{GDK_KEY_p, mask(GDK_CONTROL_MASK | GDK_MOD1_MASK)},
         Shortcut{{.ctrl = true, .alt = true}, "KeyP"}},
        {"CmdOrCtrl+,", KeyCombination{GDK_KEY_comma, ctrl}, Shortcut{{.ctrl = true}, "Comma"}},
        {"CmdOrCtrl+[", KeyCombination{GDK_KEY_bracketleft, ctrl},
         Shortcut{{.ctrl = true}, "BracketLeft"}},
        {"CmdOrCtrl+]", KeyCombination{GDK_KEY_bracketright, ctrl},
         Shortcut{{.ctrl = true}, "BracketRight"}},
        {"Alt+F12", KeyCombination{GDK_KEY_F12, mask(GDK_MOD1_MASK)},
         Shortcut{{.alt = true}, "F12"}},
        {"Ctrl+Shift+PageDown",
         KeyCombination{GDK_KEY_Page_Down, mask(GDK_CONTROL_MASK | GDK_SHIFT_MASK)},
         Shortcut{{.shift = true, .ctrl = true}, "PageDown"}},
        {"CmdOrCtrl+Enter", KeyCombination{GDK_KEY_Return, ctrl},
         Shortcut{{.ctrl = true}, "Enter"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto accelerator = parse_accelerator(c.text);
        // Both checks below dereference the accelerator, so a text that fails to parse has to end
        // the test here.
        ASSERT_TRUE(accelerator.has_value());
        EXPECT_EQ(key_combination(*accelerator), c.keys);
        EXPECT_EQ(control_shortcut(*accelerator), c.shortcut);
    }
}

// Every key of the portable model has a GDK key value, and keybinder reads its name back.
TEST(MenuKeys, EveryKeyOfTheModelHasAKeyval) {
    // The list comes to 86 codes: 26 letters, 10 digits, F1 to F24 and 26 named keys. A key added
    // to the model is covered only once its code is added here.
    std::vector<std::string> codes;
    for (char c = 'A'; c <= 'Z'; ++c) {
        codes.push_back(std::string("Key") + c);
    }
    for (char c = '0'; c <= '9'; ++c) {
        codes.push_back(std::string("Digit") + c);
    }
    for (int n = 1; n <= 24; ++n) {
        // Appended, not "F" + text: GCC 12 misreports that form at -O3 (GCC bug 105329).
        codes.push_back(std::string("F").append(std::to_string(n)));
    }
    for (const char* code :
         {"Comma",   "Period",    "BracketLeft", "BracketRight", "Minus",     "Equal",
          "Slash",   "Backslash", "Semicolon",   "Quote",        "Backquote", "Space",
          "Tab",     "Enter",     "Escape",      "Backspace",    "Delete",    "Insert",
          "ArrowUp", "ArrowDown", "ArrowLeft",   "ArrowRight",   "Home",      "End",
          "PageUp",  "PageDown"}) {
        codes.push_back(code);
    }
    for (const auto& code : codes) {
        SCOPED_TRACE(code);
        const auto key = key_from_code(code);
        ASSERT_TRUE(key);
        const auto keyval = gdk_keyval(*key);
        ASSERT_TRUE(keyval);
        // The round trip catches a key value whose GDK name is read back as a different value; an
        // accelerator string built from that name would then stand for another key.
        EXPECT_EQ(gdk_keyval_from_name(gdk_keyval_name(*keyval)), *keyval);
    }
}

// The id fills both text fields, so two entries made from the same id compare equal and the
// expected lists can be written with the same helper.
MenuEntry command(const char* id) {
    return CommandItem{id, id, true, std::nullopt};
}

MenuEntry standard(StandardRole role) {
    return StandardItem{role};
}

// Dropping a role can leave separators side by side or at an end, so the expected lists check both
// the filtering and the tidying after it.
TEST(MenuEntries, OtherDesktopsRolesAndTheSeparatorsTheyLeaveAreDropped) {
    struct Case {
        const char* name;
        std::vector<MenuEntry> entries;
        std::vector<MenuEntry> shown;
    };

    // In the first row, removing Services and the three Hide and Show roles leaves three
    // separators in a row between "settings" and Quit, and only one may remain. In the second row
    // only a separator would be left, so the result is an empty menu.
    const Case cases[] = {
        {"application submenu",
         {standard(StandardRole::About), Separator{}, command("settings"), Separator{},
          standard(StandardRole::Services), Separator{}, standard(StandardRole::Hide),
          standard(StandardRole::HideOthers), standard(StandardRole::ShowAll), Separator{},
          standard(StandardRole::Quit)},
         {standard(StandardRole::About), Separator{}, command("settings"), Separator{},
          standard(StandardRole::Quit)}},
        {"nothing left",
         {standard(StandardRole::Services), Separator{}, standard(StandardRole::Hide)},
         {}},
        {"leading and trailing separators",
         {Separator{}, command("a"), Separator{}, Separator{}, command("b"), Separator{}},
         {command("a"), Separator{}, command("b")}},
        {"kept as they are",
         {standard(StandardRole::Undo), standard(StandardRole::Redo), Separator{},
          standard(StandardRole::Copy)},
         {standard(StandardRole::Undo), standard(StandardRole::Redo), Separator{},
          standard(StandardRole::Copy)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries_shown(c.entries), c.shown);
    }
}

TEST(LocalScheme, AnswersTheLocalHostWithTheAssetForThePath) {
    const auto page = config::find_asset("/index.html");
    const auto loader = config::find_asset("/loader.js");
    ASSERT_TRUE(page.has_value());
    ASSERT_TRUE(loader.has_value());
    // The page's script comes with the page's texts in front, so one request brings both.
    const std::optional<std::string> script = config::page_texts_script() + *loader;
    const std::string html = "text/html; charset=utf-8";

    // The path is handed over separately from the address, as the second argument of
    // local_response(). A row without a body expects no response at all, and its type is then not
    // looked at.
    struct Case {
        const char* uri;
        const char* path;
        std::optional<std::string> body;
        std::string type;
    };

    // A path that names no asset gets the page, so "/app/inbox" can be opened directly.
    // "/..%2floader.js" also gets the page: the encoded slash is not decoded into a path that
    // reaches the script. The host matches in either letter case, but must match whole, and the
    // scheme must match too, so "app.evil" and "https" get no answer.
    const Case cases[] = {
        {"vellomar-local://app/index.html", "/index.html", page, html},
        {"vellomar-local://app/", "/", page, html},
        {"vellomar-local://app", "", page, html},
        {"vellomar-local://app/index", "/index", page, html},
        {"vellomar-local://app/app/inbox?x=1#f", "/app/inbox", page, html},
        {"vellomar-local://app/..%2floader.js", "/..%2floader.js", page, html},
        {"vellomar-local://app/loader.js", "/loader.js", script, "text/javascript; charset=utf-8"},
        {"vellomar-local://APP/loader.js", "/loader.js", script, "text/javascript; charset=utf-8"},
        {"vellomar-local://other/index.html", "/index.html", std::nullopt, ""},
        {"vellomar-local://app.evil/index.html", "/index.html", std::nullopt, ""},
        {"vellomar-local:///index.html", "/index.html", std::nullopt, ""},
        {"https://app/index.html", "/index.html", std::nullopt, ""},
        {"not a uri", "/", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto response = local_response(c.uri, c.path);
        // Past this check a response implies an expected body, which is what allows *c.body to be
        // read below.
        ASSERT_EQ(response.has_value(), c.body.has_value());
        if (response) {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole assets into
            // the test log.
            EXPECT_TRUE(response->body == *c.body);
            EXPECT_EQ(response->content_type, c.type);
        }
    }
}

// Runs a default main context on this (main) thread until `done` or a time limit.
void iterate_until(const std::function<bool()>& done) {
    // The limit only ends the wait; nothing is reported when it is reached, so the caller has to
    // check the outcome itself.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < limit) {
        // FALSE makes the call return when nothing is ready. A blocking iteration could sleep past
        // both the limit and a change in `done` that wakes no source.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::yield();
    }
}

TEST(MainQueue, ClosuresFromManyThreadsRunOnTheMainThreadInEachThreadsOrder) {
    set_main_thread();
    MainQueue queue;
    constexpr int threads = 4;
    constexpr int per_thread = 200;
    // Each inner vector belongs to one worker's closures and has no lock, which relies on all
    // closures running on the main thread. The two counters are atomic so that they still count
    // correctly if a closure runs elsewhere.
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> off_main{0};
    std::atomic<int> ran{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The worker number is captured by value because the loop changes t while the thread is
        // already running.
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                // A failed ASSERT in here returns from this worker's lambda only; the missing
                // closures then show up in the size check at the end.
                ASSERT_TRUE(queue.post([&, t, i] {
                    off_main += is_main_thread() ? 0 : 1;
                    seen[t].push_back(i);
                    ++ran;
                }));
            }
        });
    }
    // The loop turns while the workers may still be posting, until all 4 * 200 = 800 closures have
    // run.
    iterate_until([&] { return ran.load() == threads * per_thread; });
    for (auto& w : workers) {
        w.join();
    }
    EXPECT_EQ(off_main.load(), 0);
    for (int t = 0; t < threads; ++t) {
        // The size is settled first so that the indexing below stays within the vector. Order is
        // checked per thread only, since closures of different threads may interleave freely.
        ASSERT_EQ(seen[t].size(), static_cast<std::size_t>(per_thread));
        for (int i = 0; i < per_thread; ++i) {
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
        }
    }
}

TEST(MainQueue, QuestionsWaitForTheMainThreadAndFailOnceItHasEnded) {
    set_main_thread();
    MainQueue queue;
    // On the main thread the answer comes at once, with no loop running.
    EXPECT_EQ(queue.ask<int>([] { return Result<int>(7); }).value(), 7);

    // The async policy forces a second thread. A deferred call would run inside get() on this
    // thread and take the immediate path already checked above.
    auto answered = std::async(std::launch::async, [&] {
        return queue.ask<bool>([] { return Result<bool>(is_main_thread()); });
    });
    // The asking thread is blocked until this thread runs its question, so the context has to be
    // turned here. The zero wait only polls the future.
    iterate_until(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const auto answer = answered.get();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(*answer) << "answered on the main thread";

    // A question left waiting when the queue closes fails at once, not after the timeout.
    auto pending = std::async(std::launch::async,
                              [&] { return queue.ask<int>([] { return Result<int>(1); }); });
    // Waiting for the question to be queued makes sure close() finds it pending; closing earlier
    // would test a question asked too late, which is the last case. No context is turned here, so
    // the question cannot be answered meanwhile.
    while (queue.size() == 0) {
        std::this_thread::yield();
    }
    const auto before = std::chrono::steady_clock::now();
    queue.close();
    const auto late = pending.get();
    EXPECT_FALSE(late.has_value());
    // Half the timeout separates the two ways to fail: woken by close(), or given up after waiting
    // the full time.
    EXPECT_LT(std::chrono::steady_clock::now() - before, MainQueue::answer_timeout / 2);

    // After close() a post is refused through its return value, and a new question fails although
    // no loop is running to answer it.
    EXPECT_FALSE(queue.post([] {}));
    auto after = std::async(std::launch::async,
                            [&] { return queue.ask<int>([] { return Result<int>(1); }); });
    EXPECT_FALSE(after.get().has_value());
}

TEST(TaskRunner, SpawnDoesNotWaitAndStopWaitsForTheRunningTask) {
    TaskRunner runner(1);
    std::promise<void> release;
    // The shared future is copied into the task, so the task waits on its own handle.
    auto released = release.get_future().share();
    std::promise<void> started;
    std::atomic<int> ran{0};
    // spawn() returns while the task is blocked, or this thread would never release it.
    runner.spawn([&, released] {
        started.set_value();
        released.wait();
        ++ran;
    });
    // Once the task has signalled, stop() is certain to meet a task that has begun, not one still
    // waiting to be picked up.
    started.get_future().wait();
    // stop() blocks until the task ends, and the task ends only after the release below, so
    // calling it on this thread would deadlock.
    std::thread stopper([&] { runner.stop(); });
    release.set_value();
    stopper.join();
    EXPECT_EQ(ran.load(), 1) << "stop() returned before the running task ended";
    // Adding 1000 makes a late run unmistakable: the count would be 1001 instead of 1. The second
    // stop() also has to return on a runner that has already stopped.
    runner.spawn([&] { ran += 1000; });
    runner.stop();
    EXPECT_EQ(ran.load(), 1) << "a task given after stop() ran";
}

TEST(ShortcutPortal, TriggersInTheNotationThePortalTakes) {
    struct Case {
        Shortcut shortcut;
        std::optional<std::string> trigger;
    };

    // Modifiers are upper case with meta written as LOGO, while the key takes its key name, so
    // "KeyP" ends as "p" and "Comma" as "comma". A code without a key gives no trigger instead of
    // a text with modifiers alone.
    const Case cases[] = {
        {Shortcut{{.ctrl = true, .alt = true}, "KeyP"}, "CTRL+ALT+p"},
        {Shortcut{{.shift = true, .meta = true}, "F5"}, "SHIFT+LOGO+F5"},
        {Shortcut{{.ctrl = true}, "Comma"}, "CTRL+comma"},
        {Shortcut{{.ctrl = true}, "Unidentified"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortcut.code);
        EXPECT_EQ(portal_trigger(c.shortcut), c.trigger);
    }
}

TEST(ShortcutPortal, TriggersCompareByTheirKeysNotTheirSpelling) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };

    // Letter case, spaces, modifier order and the angle-bracket form make no difference. The set
    // of modifiers must match exactly, so one missing (Ctrl+P) or one extra (Ctrl+Alt+Shift+P)
    // makes a different trigger.
    const Case cases[] = {
        {"Ctrl+Alt+P", "CTRL+ALT+p", true},        {"<Control><Alt>p", "Ctrl+Alt+P", true},
        {"Alt+Ctrl+P", "Ctrl+Alt+P", true},        {"Ctrl + Alt + P", "Ctrl+Alt+P", true},
        {"Ctrl+Shift+K", "Ctrl+Alt+P", false},     {"Ctrl+P", "Ctrl+Alt+P", false},
        {"Ctrl+Alt+Shift+P", "Ctrl+Alt+P", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(same_trigger(c.a, c.b), c.same);
    }
}

TEST(ShortcutPortal, SignalsPairIntoOneStrokePerShortcut) {
    // The desktop's signals in order, and what reaches the handler for each.
    struct Signal {
        const char* id;
        bool activated;
        std::optional<ShortcutState> delivered;
    };

    const auto pressed = ShortcutState::Pressed;
    const auto released = ShortcutState::Released;
    const Signal signals[] = {
        {"quick-compose", false, std::nullopt},  // a release with no press before it
        {"quick-compose", true, pressed},
        {"quick-compose", true, std::nullopt},  // repeated while the keys are down
        {"other", true, pressed},               // another shortcut's keys meanwhile
        {"quick-compose", false, released},
        {"quick-compose", false, std::nullopt},
        {"other", false, released},
        {"quick-compose", true, pressed},  // the next stroke
        {"quick-compose", false, released},
    };
    // One object takes the whole list, so the order of the rows matters: each expected value
    // depends on the signals before it. The state is kept per id, which is why the press of
    // "other" does not end the stroke of "quick-compose".
    ShortcutStrokes strokes;
    int step = 0;
    for (const auto& s : signals) {
        // The ids repeat, so the step number is what identifies a failing row.
        SCOPED_TRACE(step++);
        EXPECT_EQ(strokes.on_signal(s.id, s.activated), s.delivered);
    }
}

TEST(LaunchAction, TheLaunchersActivationTokenIsTakenOutOfTheEnvironment) {
    struct Case {
        const char* value;  // null: not set
        const char* taken;
    };

    // An empty, an unreadable and an unset variable all give an empty token, so the caller has one
    // case for "no token".
    const Case cases[] = {
        {"launcher-token-42", "launcher-token-42"},
        {"", ""},
        {"\xff\xfe", ""},  // not UTF-8: unusable, and still no child may inherit it
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        if (c.value != nullptr) {
            g_setenv("XDG_ACTIVATION_TOKEN", c.value, TRUE);
        } else {
            // Unsetting it explicitly keeps this row independent of the rows before it and of the
            // environment the test was started in.
            g_unsetenv("XDG_ACTIVATION_TOKEN");
        }
        EXPECT_EQ(take_own_activation_token(), c.taken);
        // The variable must be gone after every row, including those whose value was rejected,
        // because child processes inherit the environment.
        EXPECT_EQ(g_getenv("XDG_ACTIVATION_TOKEN"), nullptr);
    }
    // Without a display there is nothing to activate.
    EXPECT_FALSE(use_activation_token("launcher-token-42"));
}

}  // namespace
}  // namespace vellomar::shell::gtk
