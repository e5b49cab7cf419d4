#pragma once

// The channel through which URLs opened with the program reach the URL loop: batches of
// URL texts, sent from any thread, received on the main thread without blocking.

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace norla {

struct UrlBatch {
    std::vector<std::string> urls;
    // Sent by a second start of the program (which asks to be brought to the front).
    bool forwarded = false;
};

class UrlChannel {
public:
    void send(UrlBatch batch)
    {
        std::lock_guard lock(mutex_);
        batches_.push_back(std::move(batch));
        if (on_send_)
            on_send_();
    }
    // Called with each batch sent from now on, on the sender's thread with the channel
    // locked: it must only hand work to the main thread, never touch the channel.
    void set_on_send(std::function<void()> notify)
    {
        std::lock_guard lock(mutex_);
        on_send_ = std::move(notify);
    }
    // The oldest batch, or none when the channel is empty.
    std::optional<UrlBatch> try_receive()
    {
        std::lock_guard lock(mutex_);
        if (batches_.empty())
            return std::nullopt;
        UrlBatch batch = std::move(batches_.front());
        batches_.pop_front();
        return batch;
    }

private:
    std::mutex mutex_;
    std::deque<UrlBatch> batches_;
    std::function<void()> on_send_;
};

} // namespace norla
