#include "terminal/core/event_loop.h"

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
    explicit MessageQueue(int wake_fd) : wake_fd_(wake_fd) {}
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

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
// Read at most this much before looking at messages again, so input stays responsive
// under a flood of output.
constexpr std::size_t kReadBurst = 1024 * 1024;

enum class ReadResult { Open, Closed };

} // namespace

struct EventLoop::Running {
    std::shared_ptr<LockedTerm> terminal;
    EventSink sink;
    Pty pty;
    std::shared_ptr<MessageQueue> queue;
    std::string pending_input;
    std::string buffer = std::string(kReadChunk, '\0');

    // Reads what the program wrote, up to one burst. `any` tells whether bytes came.
    ReadResult read_output(bool& any)
    {
        std::size_t total = 0;
        while (total < kReadBurst) {
            const ssize_t got = read(pty.master_fd(), buffer.data(), buffer.size());
            if (got > 0) {
                terminal->lock()->feed(std::string_view(buffer.data(), std::size_t(got)));
                total += std::size_t(got);
                any = true;
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return ReadResult::Open;
            return ReadResult::Closed;  // EIO: every holder of the terminal's other side is gone
        }
        return ReadResult::Open;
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
            pending_input.clear();  // the terminal is gone; input has nowhere to go
            return;
        }
    }

    // Handles queued messages; false after a shutdown.
    bool handle_messages()
    {
        for (auto& message : queue->take()) {
            if (auto* input = std::get_if<InputMessage>(&message)) {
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
    // terminal: read until the terminal closes or stays quiet for a moment.
    void drain_after_exit(bool& any)
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        bool open = true;
        while (open && pty.master_fd() >= 0 && Clock::now() < deadline) {
            pollfd output{pty.master_fd(), POLLIN, 0};
            if (poll(&output, 1, 50) <= 0)
                return;
            open = read_output(any) == ReadResult::Open;
        }
    }

    void run()
    {
        bool master_open = true;
        while (true) {
            pollfd fds[3] = {
                {queue->wake_fd(), POLLIN, 0},
                {master_open ? pty.master_fd() : -1, short(POLLIN | (pending_input.empty() ? 0 : POLLOUT)), 0},
                {pty.exit_fd(), POLLIN, 0},
            };
            // Without an exit descriptor the child's end is found by looking now and then.
            const int timeout = pty.exit_fd() >= 0 ? -1 : 100;
            if (poll(fds, 3, timeout) < 0) {
                if (errno == EINTR)
                    continue;
                sink(ExitEvent{});
                break;
            }
            if ((fds[0].revents & POLLIN) && !handle_messages()) {
                queue->close_queue();
                pty.hang_up_and_reap();
                return;
            }
            bool any = false;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
                master_open = read_output(any) == ReadResult::Open;
            if (fds[1].revents & POLLOUT)
                write_input();
            if (!master_open)
                pending_input.clear();

            const bool exited = pty.exit_fd() >= 0 ? (fds[2].revents & POLLIN) != 0 : !master_open;
            if (exited) {
                if (master_open)
                    drain_after_exit(any);
                if (any)
                    sink(WakeupEvent{});
                if (const auto status = reap())
                    sink(ChildExitEvent{*status});
                break;
            }
            if (any)
                sink(WakeupEvent{});
        }
        queue->close_queue();
        pty.close_master();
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
    auto running = std::make_unique<Running>(Running{std::move(terminal), std::move(sink), std::move(pty), queue});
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
        running_->queue->close_queue();
        std::thread([running = std::move(running_)] { running->pty.hang_up_and_reap(); }).detach();
    }
}

void EventLoop::spawn() &&
{
    std::thread([running = std::move(running_)] { running->run(); }).detach();
}

} // namespace terminal::core
