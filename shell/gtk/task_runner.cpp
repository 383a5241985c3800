#include "shell/gtk/task_runner.h"

#include <string>

#include "common/diagnostics.h"

// GCC says __SANITIZE_THREAD__, clang __has_feature(thread_sanitizer).
#if defined(__SANITIZE_THREAD__)
#define VELLOMAR_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLOMAR_THREAD_SANITIZER 1
#endif
#endif

#if defined(VELLOMAR_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace vellomar::shell::gtk {

using Task = std::function<void()>;

namespace {

// GLib's queue orders each push before the task runs, but through futexes that
// ThreadSanitizer cannot see; these tell it about that hand-over, and are nothing in other
// builds.
void handed_over(Task* task) {
#if defined(VELLOMAR_THREAD_SANITIZER)
    __tsan_release(task);
#else
    static_cast<void>(task);
#endif
}

void taken_over(Task* task) {
#if defined(VELLOMAR_THREAD_SANITIZER)
    __tsan_acquire(task);
#else
    static_cast<void>(task);
#endif
}

}  // namespace

TaskRunner::TaskRunner(int max_threads) {
    g_autoptr(GError) error = nullptr;
    m_pool = g_thread_pool_new_full(run_cb, this, drop_cb, max_threads, FALSE, &error);
    if (m_pool == nullptr) {
        // Non-exclusive pools start their threads on demand, so creation cannot fail for a
        // lack of threads; anything else is a broken build.
        fatal(std::string("cannot create the task runner: ") +
              (error != nullptr ? error->message : "unknown error"));
    }
}

TaskRunner::~TaskRunner() {
    stop();
}

void TaskRunner::spawn(std::function<void()> task) {
    std::scoped_lock lock(m_mutex);
    if (m_pool == nullptr || !task) {
        return;
    }
    g_autoptr(GError) error = nullptr;
    auto* heap = new Task(std::move(task));
    handed_over(heap);
    if (!g_thread_pool_push(m_pool, heap, &error)) {
        delete heap;
        log_line(std::string("could not start a task: ") + error->message);
    }
}

void TaskRunner::stop() {
    GThreadPool* pool = nullptr;
    {
        std::scoped_lock lock(m_mutex);
        pool = m_pool;
        m_pool = nullptr;
    }
    if (pool != nullptr) {
        g_thread_pool_free(pool, TRUE, TRUE);
    }
}

void TaskRunner::run_cb(gpointer task, gpointer /*runner*/) noexcept {
    auto* heap = static_cast<Task*>(task);
    taken_over(heap);
    (*heap)();
    delete heap;
}

void TaskRunner::drop_cb(gpointer task) noexcept {
    taken_over(static_cast<Task*>(task));
    delete static_cast<Task*>(task);
}

}  // namespace vellomar::shell::gtk
