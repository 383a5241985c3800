#include "shell/gtk/main_queue.h"

namespace vellomar::shell::gtk {

MainQueue::~MainQueue() {
    std::scoped_lock lock(m_mutex);
    if (m_source != 0) {
        g_source_remove(m_source);
    }
}

Result<void> MainQueue::post(std::function<void()> task) {
    std::scoped_lock lock(m_mutex);
    if (m_closed) {
        return Unexpected{Error{"the application has ended"}};
    }
    m_tasks.push_back(std::move(task));
    if (m_source == 0) {
        GSource* source = g_idle_source_new();
        g_source_set_name(source, "vellomar main queue");
        g_source_set_callback(source, drain_cb, this, nullptr);
        m_source = g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    return {};
}

Result<void> MainQueue::run_or_post(std::function<void()> task) {
    if (is_main_thread()) {
        {
            std::scoped_lock lock(m_mutex);
            if (m_closed) {
                return Unexpected{Error{"the application has ended"}};
            }
        }
        task();
        return {};
    }
    return post(std::move(task));
}

std::size_t MainQueue::size() const {
    std::scoped_lock lock(m_mutex);
    return m_tasks.size();
}

void MainQueue::close() {
    assert_main_thread();
    std::deque<std::function<void()>> dropped;
    {
        std::scoped_lock lock(m_mutex);
        m_closed = true;
        dropped.swap(m_tasks);
        if (m_source != 0) {
            g_source_remove(m_source);
            m_source = 0;
        }
    }
    // Destroyed outside the lock: a dropped question wakes its thread from its destructor.
    dropped.clear();
}

gboolean MainQueue::drain_cb(gpointer self) noexcept {
    static_cast<MainQueue*>(self)->drain();
    return G_SOURCE_REMOVE;
}

void MainQueue::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::scoped_lock lock(m_mutex);
        batch.swap(m_tasks);
        // The source ends with this call; a closure posted from now on schedules a new one,
        // which runs after this batch.
        m_source = 0;
    }
    for (auto& task : batch) {
        task();
        task = nullptr;
    }
}

}  // namespace vellomar::shell::gtk
