#include "platform/sentry/background_sender.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform::sentry {

struct BackgroundSender::State {
    std::shared_ptr<Transport> transport;
    size_t capacity = 0;
    std::mutex mutex;
    std::condition_variable wake; // work arrived or stop requested
    std::condition_variable idle; // queue drained
    std::deque<Envelope> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;

    void run()
    {
        std::unique_lock lock(mutex);
        while (true) {
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            if (queue.empty())
                return;
            Envelope next = std::move(queue.front());
            queue.pop_front();
            busy = true;
            lock.unlock();
            (void)transport->send(next);
            lock.lock();
            busy = false;
            if (queue.empty())
                idle.notify_all();
        }
    }
};

BackgroundSender::BackgroundSender(std::shared_ptr<Transport> transport, size_t capacity)
    : state_(std::make_shared<State>())
{
    state_->transport = std::move(transport);
    state_->capacity = capacity;
    // The thread owns a reference so that a detached sender never outlives its state.
    state_->thread = std::thread([state = state_] { state->run(); });
}

BackgroundSender::~BackgroundSender()
{
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->thread.joinable())
            return;
        state_->stopping = true;
        state_->queue.clear();
    }
    state_->wake.notify_all();
    state_->thread.detach();
}

bool BackgroundSender::enqueue(Envelope envelope)
{
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping || state_->queue.size() >= state_->capacity)
            return false;
        state_->queue.push_back(std::move(envelope));
    }
    state_->wake.notify_one();
    return true;
}

bool BackgroundSender::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, timeout, [&] { return state_->queue.empty() && !state_->busy; });
}

void BackgroundSender::shutdown(std::chrono::milliseconds timeout)
{
    bool drained = flush(timeout);
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->thread.joinable())
            return;
        state_->stopping = true;
        state_->queue.clear();
    }
    state_->wake.notify_all();
    if (drained)
        state_->thread.join();
    else
        state_->thread.detach();
}

} // namespace platform::sentry
