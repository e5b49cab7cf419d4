/*
 * A background thread reads a descriptor and queues the output in chunks; the owner is woken
 * through one eventfd and collects the whole queue with take(). The mutex guards the queue, its
 * byte count and the two end flags. A full queue makes the thread wait until take() empties it,
 * and a second eventfd gets it out of poll() when stopping.
 */
#include "terminal/core/output_reader.h"

#include "terminal/core/pty.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace terminal::core {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;
// Hand output over at this size at the latest, so the parser starts while reading goes on.
constexpr std::size_t kChunkSize = 16 * 1024;

} // namespace

Result<std::unique_ptr<OutputReader>> OutputReader::start(int fd)
{
    const int ready_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ready_fd < 0)
        return platform::fail(os_error_text(errno));
    const int stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop_fd < 0) {
        // close() may overwrite errno, so it is saved first.
        const int error_number = errno;
        close(ready_fd);
        return platform::fail(os_error_text(error_number));
    }
    std::unique_ptr<OutputReader> reader(new OutputReader(fd, ready_fd, stop_fd));
    // The raw pointer stays good when the unique_ptr moves to the caller, and the destructor joins
    // the thread before the object goes.
    reader->thread_ = std::thread([raw = reader.get()] { raw->run(); });
    return reader;
}

OutputReader::OutputReader(int fd, int ready_fd, int stop_fd)
    : fd_(fd)
    , ready_fd_(ready_fd)
    , stop_fd_(stop_fd)
{
}

OutputReader::~OutputReader()
{
    // The thread uses both eventfds, so it must have ended before they are closed. fd_ is not
    // closed here.
    stop();
    close(ready_fd_);
    close(stop_fd_);
}

void OutputReader::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The thread may be waiting for space or sitting in poll(), so both get a wake-up. Nothing
    // reads stop_fd_, so it stays readable even if poll() starts later.
    space_.notify_all();
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(stop_fd_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
}

OutputReader::Batch OutputReader::take()
{
    // Reset the wake-up before emptying the queue. The other way round, a chunk pushed in between
    // would have its signal swallowed here and would sit unnoticed. This order costs at worst a
    // wake-up with an empty batch.
    std::uint64_t count = 0;
    [[maybe_unused]] auto got = read(ready_fd_, &count, sizeof count);
    Batch batch;
    {
        std::lock_guard lock(mutex_);
        batch.chunks.assign(std::make_move_iterator(chunks_.begin()), std::make_move_iterator(chunks_.end()));
        chunks_.clear();
        queued_bytes_ = 0;
        batch.closed = closed_;
    }
    space_.notify_all();
    return batch;
}

void OutputReader::signal_ready() const
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(ready_fd_, &one, sizeof one);
}

void OutputReader::push(std::string chunk, bool closed)
{
    bool was_empty = false;
    {
        std::lock_guard lock(mutex_);
        was_empty = chunks_.empty();
        if (!chunk.empty()) {
            queued_bytes_ += chunk.size();
            chunks_.push_back(std::move(chunk));
        }
        closed_ = closed_ || closed;
    }
    // The owner takes the whole queue when woken: a queue that was not empty has a wake-up
    // pending already.
    if (was_empty || closed)
        signal_ready();
}

void OutputReader::run()
{
    std::string chunk;
    std::vector<char> buffer(kReadSize);
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // The limit is tested before reading, so the queue can pass it by one chunk.
            space_.wait(lock, [&] { return queued_bytes_ < kMaxQueuedBytes || stopping_; });
            if (stopping_)
                return;
        }
        pollfd fds[2] = { { fd_, POLLIN, 0 }, { stop_fd_, POLLIN, 0 } };
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            push({}, true);
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        // Read what is there now, up to one chunk.
        bool closed = false;
        // Relies on fd_ being non-blocking: EAGAIN ends the loop, while a blocking read would hold
        // back the chunk and miss a stop. The size is tested before each read, so a chunk can
        // reach 16 KiB - 1 + 64 KiB.
        while (chunk.size() < kChunkSize) {
            const ssize_t got = read(fd_, buffer.data(), buffer.size());
            if (got > 0) {
                chunk.append(buffer.data(), std::size_t(got));
                continue;
            }
            if (got < 0 && errno == EINTR)
                continue;
            // EIO: every holder of the terminal's other side is gone.
            closed = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            break;
        }
        // Bytes read just before the end go out in the same push as the closed flag, so the last
        // output is not lost.
        push(std::exchange(chunk, {}), closed);
        if (closed)
            return;
    }
}

} // namespace terminal::core
