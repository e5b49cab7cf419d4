#pragma once

// A bounded queue of envelopes drained by one thread into a transport, so capturing an
// error never waits for the network.

#include "platform/sentry/transport.h"

#include <chrono>
#include <memory>

namespace platform::sentry {

class BackgroundSender {
public:
    static constexpr size_t kDefaultCapacity = 64;

    explicit BackgroundSender(std::shared_ptr<Transport> transport, size_t capacity = kDefaultCapacity);
    // Stops without waiting for queued envelopes; call `shutdown` first to deliver them.
    ~BackgroundSender();

    BackgroundSender(const BackgroundSender&) = delete;
    BackgroundSender& operator=(const BackgroundSender&) = delete;

    // Queues `envelope`; false (and dropped) when the queue is full or shut down.
    bool enqueue(Envelope envelope);
    // Waits until everything queued so far went through the transport, at most `timeout`.
    // True when the queue drained in time.
    bool flush(std::chrono::milliseconds timeout);
    // Flushes within `timeout`, then stops the thread. A transport still busy after the
    // timeout is left to finish on its own; the caller does not wait for it.
    void shutdown(std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform::sentry
