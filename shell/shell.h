#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "config/app_config.h"
#include "shell/keys.h"
#include "shell/menu.h"
#include "url/url.h"

// The seam between the program and the desktop platform: an application with windows that
// hold one web view each, a menu, main-thread dispatch, a task runner and the facilities
// (single instance, deep links, open in browser, window state, global shortcut). Everything
// above it is portable; a backend translates these requests to one platform.

namespace vellomar::shell {

class Application;
class Window;

using AppHandle = std::shared_ptr<Application>;
using WindowHandle = std::shared_ptr<Window>;

// The local origin under which the shell serves the embedded assets, and the host name it
// would use for them on an http origin.
inline constexpr std::string_view local_scheme = "vellomar-local";
inline constexpr std::string_view local_host = "app";
inline constexpr std::string_view local_root = "vellomar-local://app/";
inline constexpr std::string_view local_http_host = "vellomar.localhost";

struct Size {
    int width = 0;
    int height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

enum class NavigationType {
    LinkClicked,
    FormSubmitted,
    BackForward,
    Reload,
    FormResubmitted,
    Other
};

enum class MouseButton { None, Primary, Middle, Secondary };

// One navigation a web view is about to perform, as the engine describes it.
struct NavigationAction {
    url::Url url;
    NavigationType type = NavigationType::Other;
    MouseButton button = MouseButton::None;
    Modifiers modifiers;
    // Started by a user gesture (a click or key press); a server redirect keeps the mark of
    // the navigation it redirects.
    bool user_gesture = false;
    bool redirect = false;
    // The engine asks for a new window (a link or form with a new-window target, or a
    // script's window-open request).
    bool new_window = false;
    // The target frame name of a new-window request ("_blank", or the name a page gave).
    std::string target_frame;
    // The program asked for this load itself (Window::navigate or reload, or the window's
    // first page), not a page or the user inside one.
    bool by_program = false;
    // The address of the document the web view showed when the navigation started; empty
    // before its first document.
    std::string source;
};

enum class NewWindowResponse { Deny };

// Called on the main thread before anything loads; true lets the navigation proceed, false
// cancels it and the page stays.
using NavigationHandler = std::function<bool(const NavigationAction&)>;
// Called on the main thread when a page asks for a new window. The shell never opens a
// window or web view of its own for it.
using NewWindowHandler = std::function<NewWindowResponse(const NavigationAction&)>;

// What a page asks the user's permission for. The engine does not say which frame asks: the
// page is the window's top-level document.
enum class PermissionKind { Notifications, Media, Other };

// The capture devices a media request wants.
struct MediaDevices {
    bool microphone = false;
    bool camera = false;
    // Screen or window capture (getDisplayMedia).
    bool screen = false;

    friend bool operator==(const MediaDevices&, const MediaDevices&) = default;
};

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    url::Url page;
    MediaDevices media;  // for PermissionKind::Media
};

enum class PermissionAnswer { Allow, Deny };

// Answers a permission request, at most once, on the main thread; a reply dropped unanswered
// denies the request.
using PermissionReply = std::function<void(PermissionAnswer)>;
// Called on the main thread for each permission request of a page; may answer later.
using PermissionHandler = std::function<void(const PermissionRequest&, PermissionReply)>;

// What a page reads of a permission before it asks (navigator.permissions.query).
enum class PermissionState { Granted, Denied, Prompt };

// Called on the main thread when a page queries the notification, microphone or camera
// permission; the request's page is the origin that asks, its media the one device queried.
using PermissionStateHandler = std::function<PermissionState(const PermissionRequest&)>;

// A question to the user with two buttons; the accepting one is never the default.
struct Prompt {
    std::string title;
    std::string message;
    std::string accept_label;
    std::string refuse_label;

    friend bool operator==(const Prompt&, const Prompt&) = default;
};

// The user's answer to a prompt: a dialog closed without a button is Dismissed.
enum class PromptAnswer { Accepted, Refused, Dismissed };

enum class WindowEventKind {
    CloseRequested,
    Focused,
    Unfocused,
    Moved,
    Resized,
    // The web view shows a new document; the address is the document's.
    PageCommitted,
    // A top-level load failed for a network reason (not cancelled, not refused by a policy,
    // not turned into a download); the address is the one that failed. Unless a listener
    // handles it, the engine shows its own error page.
    LoadFailed,
    // The web content process died (it crashed or ran out of memory), not at the program's
    // request; the view shows nothing until it loads again. The address is the last
    // committed document's.
    ContentStopped,
    // The navigation handler refused a navigation of the view (a redirect included); the page
    // stays as it was. The address is the one refused; for a redirect of a top-level load,
    // redirected_from() names the address that redirected.
    NavigationRefused,
    // The title of the web view's document changed; the address is the document's and the
    // text its new title.
    TitleChanged,
    // A top-level page finished loading with no failure; the address is the page's.
    PageLoaded,
    // The answer to a top-level load arrived, before anything of it is shown; status() is its
    // HTTP status. A listener that handles it keeps the answer from being shown: the load
    // ends and the page stays as it was. While a local page shows, the answers to its own
    // requests (the loader's probe) are reported too; handling one keeps that page from
    // moving on by itself until the next document.
    ResponseReceived,
};

// What the engine found wrong with a server's certificate.
struct CertificateProblems {
    bool untrusted = false;      // not signed by an authority the system trusts
    bool wrong_host = false;     // made out for another host
    bool not_yet_valid = false;  // its validity starts later
    bool expired = false;
    bool revoked = false;
    bool insecure = false;  // signed with an algorithm considered insecure
    bool other = false;     // any other problem the engine reported

    friend bool operator==(const CertificateProblems&, const CertificateProblems&) = default;
};

class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind, std::string address = {}, std::string text = {})
        : m_kind(kind), m_address(std::move(address)), m_text(std::move(text)) {}

    WindowEventKind kind() const { return m_kind; }

    const std::string& address() const { return m_address; }

    // The new title, for TitleChanged.
    const std::string& text() const { return m_text; }

    // Refuses a close request: the window and its web view survive.
    void prevent_close() { m_close_prevented = true; }

    bool close_prevented() const { return m_close_prevented; }

    // Takes a failed load over: the engine shows no error page of its own.
    void handle() { m_handled = true; }

    bool handled() const { return m_handled; }

    // ResponseReceived: the answer's HTTP status.
    int status() const { return m_status; }

    void set_status(int status) { m_status = status; }

    // LoadFailed: set when the load failed because the server's certificate was refused.
    const std::optional<CertificateProblems>& certificate() const { return m_certificate; }

    void set_certificate(CertificateProblems problems) { m_certificate = problems; }

    // NavigationRefused: the address whose answer redirected to the refused one; empty when
    // the refused navigation was not a redirect of a top-level load.
    const std::string& redirected_from() const { return m_redirected_from; }

    void set_redirected_from(std::string address) { m_redirected_from = std::move(address); }

private:
    WindowEventKind m_kind;
    std::string m_address;
    std::string m_text;
    bool m_close_prevented = false;
    bool m_handled = false;
    int m_status = 0;
    std::optional<CertificateProblems> m_certificate;
    std::string m_redirected_from;
};

// Called on the main thread for each event of a window.
using WindowEventListener = std::function<void(WindowEvent&)>;

// How a new window first appears. A hidden window is built, restored and loads its page as
// a shown one does; it is only not mapped. A minimised one is mapped as an icon in the task
// list.
enum class InitialState { Shown, Hidden, Minimized };

struct WindowConfig {
    std::string label;
    InitialState initial_state = InitialState::Shown;
    url::Url url;  // the web view's initial address
    std::string title;
    Size size{800, 600};  // content size
    std::optional<Size> min_size;
    bool always_on_top = false;
    bool centered = false;
    // The page zoom the web view starts with; 1.0 is the page's own size.
    double zoom = 1.0;
    // Whether the pages show a caret that the arrow keys move through the text.
    bool caret_browsing = false;
    // A window shown at creation is on screen, drawn with its menu bar and the view's
    // background, before its first page is requested: that request starts a web content
    // process and waits for its helpers, which is then no longer part of the time it takes
    // the window to appear. Otherwise the page is requested first, and the process starts
    // while the window is built.
    bool show_before_loading = false;
    // Scripts run at document start in the top-level frame only, never in embedded frames.
    std::vector<std::string> init_scripts;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    // Permission requests of the window's pages; without it every request is denied.
    PermissionHandler on_permission;
    // What the window's pages read of their permissions; without it every query reads
    // denied.
    PermissionStateHandler on_permission_state;
};

// A native window with one web view.
//
// Requests (unminimize .. print) may be made from any thread. On the main thread they are
// carried out at once; from another thread they are queued to the main thread and carried
// out in the order that thread made them, and the result only says whether the request
// could be delivered. Questions (is_visible, is_focused, current_url, zoom) are answered at once
// on the main thread and wait for the main thread's answer elsewhere.
class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;

    virtual Result<void> unminimize() = 0;
    virtual Result<void> show() = 0;
    virtual Result<void> hide() = 0;
    virtual Result<void> set_focus() = 0;
    virtual Result<void> navigate(const url::Url& url) = 0;
    // Evaluates a script in the top-level document without waiting for its result.
    virtual Result<void> eval(std::string_view script) = 0;
    // Loads the last address again with the engine's own reload, which works also where no
    // script can run (the web content died, the engine shows an error page).
    virtual Result<void> reload() = 0;
    // Sets the zoom of the web view's pages (1.0 is their own size); it stays for later pages.
    virtual Result<void> set_zoom(double level) = 0;
    // Turns the engine's caret browsing on or off; it stays for later pages.
    virtual Result<void> set_caret_browsing(bool on) = 0;
    // Opens the find bar above the web view, with the keyboard focus in it.
    virtual Result<void> find_in_page() = 0;
    // Opens the system print dialog for the page shown; it does not wait for the dialog.
    virtual Result<void> print() = 0;

    virtual Result<bool> is_visible() = 0;
    virtual Result<bool> is_focused() = 0;
    // The address of the web view's current document.
    virtual Result<std::string> current_url() = 0;
    // Whether a page runs in the web view: false from the death of its web content, or from
    // the engine's error page, until the next document is shown.
    virtual Result<bool> has_live_page() = 0;
    // The web view's zoom level.
    virtual Result<double> zoom() = 0;

    // Adds a listener; main thread.
    virtual void on_window_event(WindowEventListener listener) = 0;

    // Shows the prompt as a dialog over the window and calls `on_answer` once, on the main
    // thread, when the user answers; a closed window answers Dismissed. Main thread.
    virtual void ask(const Prompt& prompt, std::function<void(PromptAnswer)> on_answer) = 0;
};

// Opens addresses with the system's default handler, never through a shell command line.
class Opener {
public:
    virtual ~Opener() = default;

    // Hands the text to the default handler for its scheme. Any thread.
    virtual Result<void> open_url(std::string_view url) = 0;
};

// One notification of the program's own, shown by the desktop's notification service with
// the application's name and icon.
struct DesktopNotification {
    std::string title;
    std::string body;
    // Runs on the main thread when the user clicks the notification.
    std::function<void()> on_click;
    // The label of a button that does what the click does, saying what that is ("Open
    // Folder"); no button when empty. The desktop shows and reads the button by this label.
    std::string action_label;
};

class Notifier {
public:
    virtual ~Notifier() = default;

    // Shows the notification, replacing one shown before with the same id. Main thread.
    virtual Result<void> show(std::string_view id, DesktopNotification notification) = 0;
    // Takes a notification off the desktop. Main thread.
    virtual void withdraw(std::string_view id) = 0;
};

// A download the engine started, as the shell reports it.
struct DownloadRequest {
    url::Url source;
    // The file name the server or page suggests, as it came.
    std::string suggested_name;
    // The user's downloads folder; empty when the desktop names none.
    std::string downloads_folder;
    std::string home_folder;
    // What the shell adds to the file's name while the download runs: its temporary name
    // in the same folder. The name must leave room for it.
    std::string running_suffix;
};

enum class DownloadOutcome { Finished, Failed, Cancelled };

// Where a failed download broke: in the transfer (the server or the connection) or in
// writing the file.
enum class DownloadFailure { Transfer, Writing };

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::Failed;
    // The reason of a failure, for the diagnostics line.
    std::string error;
    DownloadFailure failure = DownloadFailure::Transfer;
    // For a failure in writing, the system's error number when the shell can tell it (0 when
    // it cannot).
    int system_error = 0;
};

// Decides where a download goes: the full path of a file that does not exist yet, or none
// to cancel it. Main thread.
using DownloadStartHandler =
    std::function<std::optional<std::string>(const AppHandle&, const DownloadRequest&)>;
// Hears how a download that was given a path ended. A download that did not finish leaves
// no file behind. Main thread.
using DownloadEndHandler = std::function<void(const AppHandle&, const DownloadRequest&,
                                              const std::string& path, const DownloadResult&)>;

// Delivers the URLs of each opening through the application's URL scheme.
class DeepLinks {
public:
    virtual ~DeepLinks() = default;

    // Sets the handler; each delivery is one list of URLs in order, on a thread of the
    // facility's choosing.
    virtual void on_open_url(std::function<void(const std::vector<url::Url>&)> handler) = 0;
};

enum class ShortcutState { Pressed, Released };

// How the desktop lists a system-wide hot key in its keyboard settings: a stable identifier
// and the description the user reads.
struct ShortcutName {
    std::string id;
    std::string description;
};

// The hot key as diagnostic lines name it ("NAME shortcut unavailable: REASON"): its
// description in lower case, whichever part of the program writes the line.
std::string diagnostic_name(const ShortcutName& name);

// What the system's network monitor says about the machine's connection.
enum class Connectivity { Unknown, None, Limited, Full };

// An RGBA image, 8 bits a channel, rows top to bottom.
struct Pixmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// What the status icon shows besides the application's icon and title.
struct StatusIconState {
    std::string tooltip;
    // The item asks for the user's attention (shown with the attention icon).
    bool needs_attention = false;

    friend bool operator==(const StatusIconState&, const StatusIconState&) = default;
};

// An icon in the desktop's status area (a StatusNotifierItem with its menu), present only while
// the desktop has a host that shows such icons. Main thread.
class StatusIcon {
public:
    virtual ~StatusIcon() = default;

    virtual void set_state(const StatusIconState& state) = 0;

    // Whether the desktop has a host for status icons now; asks the desktop and waits for
    // its answer (briefly). No host, and no desktop to ask, are both false.
    virtual bool host_available() = 0;
};

// The application's entry in the desktop's launcher or dock: a count shown on its icon.
class LauncherEntry {
public:
    virtual ~LauncherEntry() = default;

    // Shows the count on the entry, or takes it off when `visible` is false. Main thread.
    virtual void set_count(std::int64_t count, bool visible) = 0;
};

// Where the desktop looks for the programs to start at login, and the program that runs.
struct AutostartPlace {
    // The entry file this application would have there (it need not exist).
    std::filesystem::path entry_file;
    // The absolute path of the program that is running.
    std::string program;
};

class Autostart {
public:
    virtual ~Autostart() = default;

    // Fails when the desktop's folder or the running program cannot be named. Any thread.
    virtual Result<AutostartPlace> place() = 0;
};

// Online: the system reports that the network came back. NetworkDown: the connection it
// reported as full is no longer (limited, local only, or gone). Resumed: the system woke from
// sleep.
enum class RunEvent { Ready, Reopen, ExitRequested, Exit, Online, NetworkDown, Resumed };

class Application : public std::enable_shared_from_this<Application> {
public:
    virtual ~Application() = default;

    // Creates a window and its web view, shown and focused. Fails when the label is in use.
    // Main thread.
    virtual Result<WindowHandle> create_window(WindowConfig config) = 0;

    // The window with this label, or null. Any thread.
    virtual WindowHandle get_window(std::string_view label) = 0;

    // All windows in the order they were created. Any thread.
    virtual std::vector<WindowHandle> windows() = 0;

    // Runs the task on the main thread, after the tasks queued before it. Any thread.
    virtual void post_to_main(std::function<void()> task) = 0;

    // Starts the task on the asynchronous task runner without waiting for it. Any thread.
    virtual void spawn(std::function<void()> task) = 0;

    virtual Opener& opener() = 0;
    virtual DeepLinks& deep_links() = 0;
    // Asks the system for a system-wide hot key; its presses reach the global-shortcut
    // facility's handler. Fails without that facility, or with the system's reason. Main
    // thread.
    virtual Result<void> register_shortcut(const Shortcut& shortcut, const ShortcutName& name) = 0;
    virtual Notifier& notifier() = 0;
    virtual StatusIcon& status_icon() = 0;
    virtual LauncherEntry& launcher_entry() = 0;
    virtual Autostart& autostart() = 0;

    // The connection as the system's network monitor last reported it; Unknown without a
    // monitor. Main thread.
    virtual Connectivity connectivity() { return Connectivity::Unknown; }

    // The application's configuration folder ($XDG_CONFIG_HOME/<identifier>/ on Linux), where
    // the window state is kept and the program keeps its own files; it may not exist yet.
    // Any thread.
    virtual std::filesystem::path config_folder() = 0;

    // Ends the event loop; the window-state store saves as the application exits.
    virtual void exit(int code) = 0;

    // Runs the event loop on the calling (main) thread until the application exits;
    // returns the exit status.
    virtual int run(std::function<void(const AppHandle&, RunEvent)> on_run_event) = 0;

    // Releases every window and callback, breaking the handles they hold on the
    // application. Called once the event loop has ended.
    virtual void shutdown() = 0;
};

using SecondInstanceHandler =
    std::function<void(const AppHandle&, std::vector<std::string> args, std::string cwd)>;
using ShortcutHandler = std::function<void(const AppHandle&, const Shortcut&, ShortcutState)>;
using MenuBuilder = std::function<Result<Menu>(const AppHandle&)>;
using MenuHandler = std::function<void(const AppHandle&, std::string_view id)>;
// Whether the check item with the identifier shows its mark; asked when its menu opens. Main
// thread.
using CheckStateHandler = std::function<bool(const AppHandle&, std::string_view id)>;
using SetupHook = std::function<Result<void>(const AppHandle&)>;

// Window properties the window-state store can track.
struct WindowStateFlags {
    bool size = false;
    bool position = false;
    bool maximized = false;
    bool visible = false;
    bool decorations = false;
    bool fullscreen = false;
};

namespace facility {

// Finds a running instance; a second launch hands it its arguments and working directory
// and ends with status 0. The handler runs on a task-runner thread of the running instance,
// after the arguments were offered to the deep-link facility.
struct SingleInstance {
    SecondInstanceHandler on_second_instance;
};

// Delivers the links of the configuration's deep-link schemes.
struct DeepLink {};

// Opens addresses with the default handler.
struct OpenInBrowser {};

// Restores and saves window geometry per label, in a file of its own.
struct WindowState {
    WindowStateFlags flags;
    std::vector<std::string> denylist;
};

// System-wide hot keys; one handler for every event of every registered combination. A
// launch with the command-line action among its arguments strokes the first registered
// combination once, in the running instance when there is one, so users can bind the
// command to keys in their desktop's own settings.
struct GlobalShortcut {
    ShortcutHandler handler;
    std::string command_line_action;
};

// Web notifications and the program's own notifications through the desktop's notification
// service. Pages of the listed origins may notify without asking; documents of every other
// origin read the permission as "denied", and their requests go to the windows' permission
// handlers. The notifications the pages' service workers show are the application's too,
// under the same pace; a click on one runs `on_worker_click` (main thread) before the worker
// hears it.
struct Notifications {
    std::vector<url::Url> granted_origins;
    std::function<void(const AppHandle&)> on_worker_click;
};

// Saves the engine's downloads where the start handler says.
struct Downloads {
    DownloadStartHandler on_start;
    DownloadEndHandler on_end;
};

// The application's icon in the desktop's status area while the desktop has a host for it.
// Its menu's command and check items go to the menu event handler (the check marks to the
// check-state hook), its Quit item ("Quit" and the title) quits as the application menu's
// does, and a click on the icon calls `on_activate` (main thread).
struct StatusIcon {
    std::string title;
    // The icon by its name in the icon theme, and the item's id.
    std::string icon_name;
    std::vector<MenuEntry> menu;
    std::function<void(const AppHandle&)> on_activate;
    // Shown while the icon asks for attention.
    Pixmap attention_icon;
};

// The count on the application's launcher entry, named by its desktop entry's file name.
struct LauncherEntry {
    std::string desktop_entry;
};

// The desktop's folder of programs started at login; the application's entry there has this
// file name.
struct Autostart {
    std::string entry_name;
};

}  // namespace facility

using Facility = std::variant<facility::SingleInstance, facility::DeepLink, facility::OpenInBrowser,
                              facility::WindowState, facility::GlobalShortcut,
                              facility::Notifications, facility::Downloads, facility::StatusIcon,
                              facility::LauncherEntry, facility::Autostart>;

// Collects what the program gives the shell before it is built. Main thread.
class Builder {
public:
    template <typename F>
    Builder& facility(F f) {
        m_facilities.emplace_back(std::in_place_type<F>, std::move(f));
        return *this;
    }

    Builder& menu(MenuBuilder builder) {
        m_menu = std::move(builder);
        return *this;
    }

    Builder& on_menu_event(MenuHandler handler) {
        m_menu_handler = std::move(handler);
        return *this;
    }

    Builder& menu_check_state(CheckStateHandler handler) {
        m_check_state = std::move(handler);
        return *this;
    }

    Builder& setup(SetupHook hook) {
        m_setup = std::move(hook);
        return *this;
    }

    const std::vector<Facility>& facilities() const { return m_facilities; }

    const MenuBuilder& menu_builder() const { return m_menu; }

    const MenuHandler& menu_handler() const { return m_menu_handler; }

    const CheckStateHandler& check_state_handler() const { return m_check_state; }

    const SetupHook& setup_hook() const { return m_setup; }

private:
    std::vector<Facility> m_facilities;
    MenuBuilder m_menu;
    MenuHandler m_menu_handler;
    CheckStateHandler m_check_state;
    SetupHook m_setup;
};

// A platform backend.
class Backend {
public:
    virtual ~Backend() = default;

    // Builds the application: installs the facilities in their order (a second launch hands
    // over to the running instance and ends the process here with status 0), calls the menu
    // builder and installs its menu. The set-up hook runs when the event loop is ready.
    virtual Result<AppHandle> build(Builder builder, const config::AppConfig& config) = 0;
};

// Stand-ins for the facilities the program did not install: every request fails (the
// notifier's withdraw does nothing). Without a status icon there is no host; without a
// launcher entry a count goes nowhere.
Opener& unavailable_opener();
Notifier& unavailable_notifier();
StatusIcon& unavailable_status_icon();
LauncherEntry& unavailable_launcher_entry();
Autostart& unavailable_autostart();

// The URLs among a launch's arguments (the first argument, the program, is skipped): every
// argument that parses as an absolute URL, in order.
std::vector<url::Url> urls_from_arguments(const std::vector<std::string>& args);

}  // namespace vellomar::shell
