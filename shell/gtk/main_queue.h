#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include <glib.h>

#include "common/main_thread.h"
#include "common/result.h"

namespace vellomar::shell::gtk {

// Carries closures to the main thread: one FIFO under a mutex, drained by one idle source on
// the default main context, so closures run in the order each thread posted them. The queue
// owns each closure until it has run.
class MainQueue {
public:
    // How long a question from another thread waits for the main thread's answer.
    static constexpr std::chrono::seconds answer_timeout{10};

    MainQueue() = default;
    ~MainQueue();

    MainQueue(const MainQueue&) = delete;
    MainQueue& operator=(const MainQueue&) = delete;

    // Queues the closure behind those posted before it. Any thread. Fails once closed.
    Result<void> post(std::function<void()> task);

    // Runs the closure at once on the main thread; queues it from any other thread.
    Result<void> run_or_post(std::function<void()> task);

    // Answers at once on the main thread; from another thread, posts the question and waits
    // for its answer. Fails when the queue is closed, or closes, before the answer, and after
    // answer_timeout.
    template <typename T>
    Result<T> ask(std::function<Result<T>()> question);

    // The number of closures waiting to run. Any thread.
    std::size_t size() const;

    // Refuses further closures and drops the waiting ones, which makes every pending
    // question fail at once. Main thread.
    void close();

private:
    static gboolean drain_cb(gpointer self) noexcept;
    void drain();

    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    guint m_source = 0;
    bool m_closed = false;
};

namespace detail {

template <typename T>
struct Reply {
    std::mutex mutex;
    std::condition_variable ready;
    std::optional<Result<T>> answer;

    void set(Result<T> value) {
        {
            std::scoped_lock lock(mutex);
            if (answer) {
                return;
            }
            answer.emplace(std::move(value));
        }
        ready.notify_all();
    }
};

// Travels with the posted question; when the question is dropped unanswered (the queue
// closed), its destructor wakes the asking thread with an error.
template <typename T>
struct ReplyToken {
    std::shared_ptr<Reply<T>> reply;

    explicit ReplyToken(std::shared_ptr<Reply<T>> r) : reply(std::move(r)) {}

    ReplyToken(const ReplyToken&) = delete;
    ReplyToken& operator=(const ReplyToken&) = delete;

    ~ReplyToken() { reply->set(Unexpected{Error{"the application ended before answering"}}); }
};

}  // namespace detail

template <typename T>
Result<T> MainQueue::ask(std::function<Result<T>()> question) {
    if (is_main_thread()) {
        return question();
    }
    auto reply = std::make_shared<detail::Reply<T>>();
    auto token = std::make_shared<detail::ReplyToken<T>>(reply);
    auto posted = post([token, question = std::move(question)] { token->reply->set(question()); });
    if (!posted) {
        return Unexpected{posted.error()};
    }
    token.reset();
    std::unique_lock lock(reply->mutex);
    if (!reply->ready.wait_for(lock, answer_timeout, [&] { return reply->answer.has_value(); })) {
        return Unexpected{Error{"the main thread did not answer in time"}};
    }
    return std::move(*reply->answer);
}

}  // namespace vellomar::shell::gtk
