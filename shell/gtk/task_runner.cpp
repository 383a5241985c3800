#include "shell/gtk/task_runner.h"

#include <string>

#include "common/diagnostics.h"

namespace vellomar::shell::gtk {

using Task = std::function<void()>;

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
    (*heap)();
    delete heap;
}

void TaskRunner::drop_cb(gpointer task) noexcept {
    delete static_cast<Task*>(task);
}

}  // namespace vellomar::shell::gtk
