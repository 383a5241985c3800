#include "common/main_thread.h"

#include <atomic>
#include <thread>

namespace vellomar {

namespace {

std::atomic<bool> g_recorded{false};
std::thread::id g_main_thread;

}  // namespace

void set_main_thread() {
    g_main_thread = std::this_thread::get_id();
    g_recorded.store(true, std::memory_order_release);
}

bool is_main_thread() {
    if (!g_recorded.load(std::memory_order_acquire)) {
        return true;
    }
    return std::this_thread::get_id() == g_main_thread;
}

}  // namespace vellomar
