#pragma once

// A FIFO that fails a test instead of hanging it. Opening a FIFO for reading waits for a
// writer; so that code which does so still comes back, a thread keeps opening the FIFO
// for writing without blocking, which succeeds only while a reader has it open. Each
// such reader is counted and let go at once: it reads an empty file.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test_support {

class FifoTrap {
public:
    // Makes the FIFO at `path`, where nothing may stand yet; throws when it cannot.
    explicit FifoTrap(std::string path)
        : path_(std::move(path))
    {
        if (::mkfifo(path_.c_str(), 0644) != 0)
            throw std::runtime_error("mkfifo " + path_ + ": " + std::strerror(errno));
        thread_ = std::thread([this] { release_readers(); });
    }
    // The FIFO stays; only the trap ends.
    ~FifoTrap()
    {
        stop_ = true;
        thread_.join();
    }
    FifoTrap(const FifoTrap&) = delete;
    FifoTrap& operator=(const FifoTrap&) = delete;

    const std::string& path() const { return path_; }
    // How often a reader was found with the FIFO open.
    int readers() const { return readers_; }

private:
    void release_readers()
    {
        while (!stop_) {
            int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                struct stat info { };
                if (::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode))
                    ++readers_;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::string path_;
    std::atomic<bool> stop_ = false;
    std::atomic<int> readers_ = 0;
    std::thread thread_;
};

} // namespace test_support
