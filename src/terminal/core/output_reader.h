#pragma once

// Reads a program's output from the pseudo-terminal on a thread of its own. Each read of a
// pseudo-terminal returns a few kilobytes at a considerable cost in the kernel; reading
// apart from parsing lets the two overlap. Output waits in a bounded queue: when the
// parser falls behind, the reader pauses and the program blocks on its writes.

#include "platform/base/error.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace terminal::core {

class OutputReader {
public:
    // Starts reading the non-blocking descriptor `fd`, which must stay open until `stop`.
    // Fails with the operating-system error when the reader's descriptors cannot be made.
    static Result<std::unique_ptr<OutputReader>> start(int fd);

    OutputReader(const OutputReader&) = delete;
    OutputReader& operator=(const OutputReader&) = delete;
    ~OutputReader();

    // Becomes readable when output is queued or the terminal closes.
    int ready_fd() const { return ready_fd_; }

    struct Batch {
        std::vector<std::string> chunks; // in the order the program wrote them
        bool closed = false; // the terminal closed; no more output comes
    };
    // Everything queued now. Never blocks.
    Batch take();

    // Stops the thread and waits for it. Idempotent.
    void stop();

private:
    OutputReader(int fd, int ready_fd, int stop_fd);
    void run();
    void push(std::string chunk, bool closed);
    void signal_ready() const;

    static constexpr std::size_t kMaxQueuedBytes = 4u << 20;

    int fd_;
    int ready_fd_;
    int stop_fd_;
    std::mutex mutex_;
    std::condition_variable space_;
    std::deque<std::string> chunks_;
    std::size_t queued_bytes_ = 0;
    bool closed_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace terminal::core
