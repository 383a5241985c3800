#pragma once

#include <functional>
#include <mutex>

#include <glib.h>

namespace vellomar::shell::gtk {

// Worker threads that start tasks without the caller waiting. With one thread the tasks run
// one after another in the order they were given.
class TaskRunner {
public:
    explicit TaskRunner(int max_threads);
    ~TaskRunner();

    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;

    // Queues the task for a worker. Any thread. Dropped once the runner has stopped.
    void spawn(std::function<void()> task);

    // Drops the tasks not yet started and waits for the running ones. Any thread but a
    // worker's.
    void stop();

private:
    static void run_cb(gpointer task, gpointer runner) noexcept;
    static void drop_cb(gpointer task) noexcept;

    std::mutex m_mutex;
    GThreadPool* m_pool = nullptr;
};

}  // namespace vellomar::shell::gtk
