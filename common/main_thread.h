#pragma once

#include <cassert>

namespace vellomar {

// Records the calling thread as the main thread. Called once by a shell backend before its
// event loop runs.
void set_main_thread();

// True on the thread recorded by set_main_thread(), and on any thread before it was called.
bool is_main_thread();

inline void assert_main_thread() {
    assert(is_main_thread());
}

}  // namespace vellomar
