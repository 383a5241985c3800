/*
 * Tests whether bubblewrap can set up the kind of sandbox the web engine needs, and ends the
 * program with an explanation when the verdict is that it cannot. The facts come from a kernel
 * setting and a trial run of bubblewrap; sandbox_block() turns them into a verdict, which picks
 * the log line and the text of the modal dialog. A non-empty environment variable that turns the
 * sandbox off skips all of this.
 */
#include "shell/gtk/sandbox_gtk.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include "common/diagnostics.h"
#include "common/translate.h"
#include "shell/sandbox_check.h"

extern char** environ;

namespace vellomar::shell::gtk {

namespace {

constexpr const char* escape_hatch = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
constexpr const char* restriction_file = "/proc/sys/kernel/apparmor_restrict_unprivileged_userns";
// Long enough for a loaded machine at log-in; a trial that takes longer blocks nothing.
constexpr auto trial_bound = std::chrono::seconds(5);

// The bubblewrap the engine runs: the system's, else the first on PATH. Test builds may name
// another in VELLOMAR_TEST_BWRAP (one that fails, to show what a blocked system gets).
std::optional<std::string> bubblewrap() {
#ifdef VELLOMAR_TEST_HOOKS
    if (const char* chosen = g_getenv("VELLOMAR_TEST_BWRAP"); chosen != nullptr) {
        return std::string(chosen);
    }
#endif
    if (g_file_test("/usr/bin/bwrap", G_FILE_TEST_IS_EXECUTABLE)) {
        return std::string("/usr/bin/bwrap");
    }
    if (g_autofree char* found = g_find_program_in_path("bwrap"); found != nullptr) {
        return std::string(found);
    }
    return std::nullopt;
}

// Nothing when the file cannot be opened, as on a kernel without this setting; otherwise its raw
// text, any trailing newline included.
std::optional<std::string> read_restriction() {
    const char* path = restriction_file;
#ifdef VELLOMAR_TEST_HOOKS
    if (const char* chosen = g_getenv("VELLOMAR_TEST_USERNS_RESTRICTION"); chosen != nullptr) {
        path = chosen;
    }
#endif
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs bubblewrap with a new user namespace (and the process namespace the engine also asks
// for) around /bin/true, as the engine does around its web process.
void run_trial(const std::string& program, SandboxFacts& facts) {
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
        // No trial without a pipe (the process is out of descriptors): nothing known stands
        // in the engine's way.
        facts.trial = TrialRun::Started;
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate on stderr survives the exec, while the pipe's own descriptors close in the
    // child because of O_CLOEXEC.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    std::string args[] = {program,         "--ro-bind",         "/",  "/",        "--unshare-user",
                          "--unshare-pid", "--die-with-parent", "--", "/bin/true"};
    char* argv[std::size(args) + 1];
    for (std::size_t i = 0; i < std::size(args); ++i) {
        argv[i] = args[i].data();
    }
    argv[std::size(args)] = nullptr;
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    // The parent's write end is closed too, as read() could not report the end of the output while
    // this process still held it open.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawned != 0) {
        ::close(pipe_ends[0]);
        // posix_spawn() returns the error number instead of setting errno. A path that does not
        // exist or may not be executed counts as no bubblewrap, another error as a failed trial.
        facts.trial = spawned == ENOENT || spawned == EACCES ? TrialRun::Missing : TrialRun::Failed;
        return;
    }

    const auto deadline = std::chrono::steady_clock::now() + trial_bound;
    std::string said;
    bool open = true;
    int status = 0;
    bool ended = false;
    // Two phases share one deadline: stderr is drained to its end, then the child's exit is polled
    // about every 2 ms. Waiting for the exit first could stall on a child blocked by a full pipe.
    while (!ended) {
        // Truncated to whole milliseconds: with 4.9995 s gone, the remaining 0.5 ms becomes 0 and
        // the loop ends.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        if (open) {
            pollfd fd{pipe_ends[0], POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) > 0) {
                char buffer[512];
                const ssize_t got = ::read(pipe_ends[0], buffer, sizeof buffer);
                if (got > 0) {
                    // The size is tested before the append, so at most 4095 + 512 = 4607 bytes are
                    // kept. Reading goes on past that so the pipe does not fill up.
                    if (said.size() < 4096) {
                        said.append(buffer, static_cast<std::size_t>(got));
                    }
                } else if (got == 0 || errno != EINTR) {
                    open = false;
                }
            }
            continue;
        }
        const pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited == child) {
            ended = true;
        } else if (waited < 0 && errno != EINTR) {
            break;
        } else {
            ::usleep(2000);
        }
    }
    ::close(pipe_ends[0]);
    // The wait after the kill collects the child, which would otherwise remain as a zombie.
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        facts.trial = TrialRun::TimedOut;
        return;
    }
    facts.trial =
        WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TrialRun::Started : TrialRun::Failed;
    // Keeps the first line for the log: "a\nb" gives "a"; without a newline, find() returns npos
    // and substr() keeps everything.
    facts.trial_error = said.substr(0, said.find('\n'));
}

void show_dialog(SandboxBlock block) {
    const std::string title(tr(sandbox_dialog_title));
    const std::string text = sandbox_dialog_text(block);
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_NONE, "%s", title.c_str());
    // Passed through "%s", as a percent sign in the text would otherwise be read as a format
    // directive.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // An alert named by its title, the explanation read as its description.
    AtkObject* accessible = gtk_widget_get_accessible(dialog);
    atk_object_set_role(accessible, ATK_ROLE_ALERT);
    atk_object_set_name(accessible, title.c_str());
    atk_object_set_description(accessible, text.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), tr("_Quit"), GTK_RESPONSE_CLOSE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    // Runs a nested main loop until the dialog is answered or closed. The response is ignored
    // because the caller exits either way.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace

// Returns only when the engine may be started; otherwise the process ends here with status 1. GTK
// must be initialised first, for the dialog.
void ensure_sandbox_can_start() {
    if (const char* off = g_getenv(escape_hatch); off != nullptr && *off != '\0') {
        log_line(std::string("the web sandbox is off: ") + escape_hatch + " is set");
        return;
    }
    SandboxFacts facts;
    facts.apparmor_restriction = read_restriction();
    if (const auto program = bubblewrap()) {
        run_trial(*program, facts);
    } else {
        facts.trial = TrialRun::Missing;
    }
    const SandboxBlock block = sandbox_block(facts);
    if (facts.trial == TrialRun::TimedOut) {
        log_line("sandbox check: bwrap did not end within 5 s; starting the engine anyway");
    }
    if (block == SandboxBlock::None) {
        return;
    }
    // Logged before the dialog, which blocks until it is answered, so the reason is written even
    // if nobody responds.
    log_line(sandbox_block_line(block, facts.trial_error));
    show_dialog(block);
    std::exit(1);
}

}  // namespace vellomar::shell::gtk
