#include "terminal/core/event_loop.h"

#include "terminal/core/output_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

namespace terminal::core {

class MessageQueue {
public:
    explicit MessageQueue(int wake_fd)
        : wake_fd_(wake_fd)
    {
    }
    ~MessageQueue() { close(wake_fd_); }

    bool push(LoopMessage message)
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return false;
        messages_.push_back(std::move(message));
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = write(wake_fd_, &one, sizeof one);
        return true;
    }

    std::deque<LoopMessage> take()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = read(wake_fd_, &count, sizeof count);
        std::lock_guard lock(mutex_);
        return std::exchange(messages_, {});
    }

    void close_queue()
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        messages_.clear();
    }

    int wake_fd() const { return wake_fd_; }

private:
    std::mutex mutex_;
    std::deque<LoopMessage> messages_;
    bool closed_ = false;
    int wake_fd_;
};

bool LoopSender::send(LoopMessage message) const
{
    return queue_ && queue_->push(std::move(message));
}

struct EventLoop::Running {
    std::shared_ptr<LockedTerm> terminal;
    EventSink sink;
    Pty pty;
    std::shared_ptr<MessageQueue> queue;
    std::unique_ptr<OutputReader> reader; // declared after `pty`: stops before the terminal closes
    std::string pending_input;
    bool output_closed = false;

    // Parses what the reader queued. True when there was any.
    bool parse_output()
    {
        auto batch = reader->take();
        output_closed = output_closed || batch.closed;
        for (const auto& chunk : batch.chunks)
            terminal->feed(chunk);
        return !batch.chunks.empty();
    }

    void write_input()
    {
        while (!pending_input.empty() && pty.master_fd() >= 0) {
            const ssize_t written = write(pty.master_fd(), pending_input.data(), pending_input.size());
            if (written > 0) {
                pending_input.erase(0, std::size_t(written));
                continue;
            }
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            pending_input.clear(); // the terminal is gone; input has nowhere to go
            return;
        }
    }

    // Handles queued messages; false after a shutdown.
    bool handle_messages()
    {
        for (auto& message : queue->take()) {
            if (auto* input = std::get_if<InputMessage>(&message)) {
                if (!output_closed)
                    pending_input += input->bytes;
            } else if (auto* resize = std::get_if<ResizeMessage>(&message)) {
                pty.resize(resize->size);
            } else {
                return false;
            }
        }
        write_input();
        return true;
    }

    // Output the program wrote just before it ended may still be on its way through the
    // terminal: parse until the terminal closes (every writer gone), for at most a second.
    // A pause in the output proves nothing: a busy machine can delay the reader thread.
    bool drain_after_exit()
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        bool any = parse_output();
        while (!output_closed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                break;
            pollfd ready { reader->ready_fd(), POLLIN, 0 };
            if (poll(&ready, 1, int(left.count())) <= 0)
                break;
            any = parse_output() || any;
        }
        return any;
    }

    void run()
    {
        while (true) {
            const bool want_write = !pending_input.empty() && !output_closed;
            pollfd fds[4] = {
                { queue->wake_fd(), POLLIN, 0 },
                { output_closed ? -1 : reader->ready_fd(), POLLIN, 0 },
                { pty.exit_fd(), POLLIN, 0 },
                { want_write ? pty.master_fd() : -1, POLLOUT, 0 },
            };
            // Without an exit descriptor the child's end is found by looking now and then.
            const int timeout = pty.exit_fd() >= 0 ? -1 : 100;
            if (poll(fds, 4, timeout) < 0) {
                if (errno == EINTR)
                    continue;
                sink(ExitEvent {});
                break;
            }
            if ((fds[0].revents & POLLIN) && !handle_messages()) {
                shut_down();
                return;
            }
            bool any = (fds[1].revents & POLLIN) && parse_output();
            if (fds[3].revents & POLLOUT)
                write_input();
            if (fds[3].revents & (POLLHUP | POLLERR))
                pending_input.clear();

            const bool exited = pty.exit_fd() >= 0 ? (fds[2].revents & POLLIN) != 0 : output_closed;
            if (exited) {
                any = drain_after_exit() || any;
                if (any)
                    sink(WakeupEvent {});
                if (const auto status = reap())
                    sink(ChildExitEvent { *status });
                break;
            }
            if (any)
                sink(WakeupEvent {});
        }
        queue->close_queue();
        reader->stop();
        pty.close_master();
    }

    void shut_down()
    {
        queue->close_queue();
        reader->stop();
        pty.hang_up_and_reap();
    }

    std::optional<int> reap()
    {
        // The exit descriptor is readable once the child ended; without one, the closed
        // terminal may come a moment before the end.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (auto status = pty.try_reap())
                return status;
            usleep(10 * 1000);
        }
        return std::nullopt;
    }
};

Result<EventLoop> EventLoop::create(std::shared_ptr<LockedTerm> terminal, EventSink sink, Pty pty)
{
    const int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd < 0)
        return platform::fail(os_error_text(errno));
    auto queue = std::make_shared<MessageQueue>(wake_fd);
    auto reader = OutputReader::start(pty.master_fd());
    if (!reader) {
        // Hanging up may wait for the child: not on the caller's thread.
        std::thread([orphan = std::move(pty)]() mutable { orphan.hang_up_and_reap(); }).detach();
        return std::unexpected(std::move(reader).error());
    }
    auto running = std::make_unique<Running>(
        Running { std::move(terminal), std::move(sink), std::move(pty), queue, std::move(*reader) });
    return EventLoop(std::move(running), std::move(queue));
}

EventLoop::EventLoop(std::unique_ptr<Running> running, std::shared_ptr<MessageQueue> queue)
    : running_(std::move(running))
    , queue_(std::move(queue))
{
}

EventLoop::EventLoop(EventLoop&&) noexcept = default;

EventLoop::~EventLoop()
{
    // A loop that never ran still owns its child: hang up on it in the background.
    if (running_) {
        std::thread([running = std::move(running_)] { running->shut_down(); }).detach();
    }
}

void EventLoop::spawn() &&
{
    std::thread([running = std::move(running_)] { running->run(); }).detach();
}

} // namespace terminal::core
