#pragma once

#include <string_view>

#include "common/result.h"
#include "shell/shell.h"
#include "url/url.h"

// The application's two windows and every operation the program performs on a window as a
// whole. Operations report nothing to their callers except build_window, and may be called from
// any thread (the shell carries the requests out on the main thread in order); build_window and
// toggle_compose_window run on the main thread.

namespace vellomar::windows {

inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view compose_label = "compose";
inline constexpr std::string_view main_start_path = "/app/inbox";
inline constexpr std::string_view compose_start_path = "/app/compose";

// Creates one window whose web view starts on the loader page, with the bootstrap object for
// `start_path`, the navigation policy and hide-on-close. Fails with the shell's error (for
// example a label already in use).
Result<shell::WindowHandle> build_window(const shell::AppHandle& app, std::string_view label,
                                         std::string_view start_path);

// The window-event listener of every window: a close request hides the window instead.
void hide_on_close(const shell::WindowHandle& window, shell::WindowEvent& event);

// Un-minimises, shows and focuses the window; each step is tried, failures are ignored.
void bring_to_front(const shell::WindowHandle& window);

// Brings the main window to the front, if it exists; never creates it.
void show_main_window(const shell::AppHandle& app);

// Loads the address in the window (logging a failure), then brings the window to the front.
void navigate_window(const shell::WindowHandle& window, const url::Url& url);

// Loads a service path in the main window, if it exists.
void navigate_main_window(const shell::AppHandle& app, std::string_view path);

// The loader page's address for a view ("waiting", "expired").
url::Url loader_url(std::string_view view);

// The loader page without a query: every window's initial address.
url::Url loader_page();

// Opens the compose window, brings it forward, or hides it when it is visible and focused.
void toggle_compose_window(const shell::AppHandle& app);

}  // namespace vellomar::windows
