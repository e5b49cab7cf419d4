#pragma once

// The thread that moves bytes between a pseudo-terminal and the terminal state: it parses
// the program's output under the terminal's lock, writes input to the program, applies
// resizes, and reports new output and the child's end. Dropping an event loop that never
// ran hangs up on its child in the background.

#include "platform/base/error.h"
#include "terminal/core/event.h"
#include "terminal/core/pty.h"
#include "terminal/core/term.h"

#include <memory>
#include <string>
#include <variant>

namespace terminal::core {

struct InputMessage {
    std::string bytes;
};
struct ResizeMessage {
    WindowSize size;
};
struct ShutdownMessage { };
using LoopMessage = std::variant<InputMessage, ResizeMessage, ShutdownMessage>;

class MessageQueue;

// Hands messages to an event loop; copies share the loop. Any thread.
class LoopSender {
public:
    explicit LoopSender(std::shared_ptr<MessageQueue> queue)
        : queue_(std::move(queue))
    {
    }
    // False once the loop has stopped; the message is then dropped.
    bool send(LoopMessage message) const;

private:
    std::shared_ptr<MessageQueue> queue_;
};

class EventLoop {
public:
    // Fails with the operating-system error when the loop's wake-up descriptor cannot be made.
    static Result<EventLoop> create(std::shared_ptr<LockedTerm> terminal, EventSink sink, Pty pty);

    EventLoop(EventLoop&&) noexcept;
    ~EventLoop();

    LoopSender channel() const { return LoopSender(queue_); }

    // Runs the loop on a thread of its own (output is read on a second one), which ends after
    // a shutdown message (hanging up on the child and reaping it) or after the child's exit
    // (reported as ChildExitEvent once its last output is parsed).
    void spawn() &&;

private:
    struct Running;
    explicit EventLoop(std::unique_ptr<Running> running, std::shared_ptr<MessageQueue> queue);

    std::unique_ptr<Running> running_;
    std::shared_ptr<MessageQueue> queue_;
};

} // namespace terminal::core
