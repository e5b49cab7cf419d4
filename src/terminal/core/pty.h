#pragma once

// A child program on a new pseudo-terminal.

#include "platform/base/error.h"
#include "terminal/core/event.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace terminal::core {

struct ShellProgram {
    std::string program;
    std::vector<std::string> args;
};

struct SpawnOptions {
    // Absent: the user's login shell ($SHELL, else the password database, else /bin/sh).
    std::optional<ShellProgram> shell;
    std::filesystem::path working_directory;
    // Set in the child's environment on top of ours, replacing variables of the same name.
    std::vector<std::pair<std::string, std::string>> env;
};

// Owns the pseudo-terminal's controlling side and the child. Dropping it hangs up on the
// child and reaps it, waiting if need be: drop it off the UI thread.
class Pty {
public:
    // Starts the program on a pseudo-terminal of `size` in the working directory. Fails
    // with the operating-system error when the terminal cannot be opened or the program
    // cannot be started there (a working directory that is not a directory, say).
    static Result<Pty> spawn(const SpawnOptions& options, WindowSize size, std::uint64_t window_id);

    Pty(Pty&& other) noexcept;
    Pty& operator=(Pty&&) = delete;
    ~Pty();

    int master_fd() const { return master_; }
    // A descriptor that becomes readable when the child ends; −1 where the system has none.
    int exit_fd() const { return pidfd_; }
    pid_t child() const { return child_; }
    std::uint64_t window_id() const { return window_id_; }

    // Tells the terminal (and so the program) its new size.
    void resize(WindowSize size) const;

    // Non-blocking: the wait status when the child has ended and was reaped now.
    std::optional<int> try_reap();
    // Hangs up on the child (SIGHUP), waits briefly for it to end, then kills it; reaps it.
    void hang_up_and_reap();
    // Closes the controlling side, so the child's terminal sees a hang-up.
    void close_master();

private:
    Pty(int master, pid_t child, int pidfd, std::uint64_t window_id)
        : master_(master)
        , child_(child)
        , pidfd_(pidfd)
        , window_id_(window_id)
    {
    }

    int master_ = -1;
    pid_t child_ = -1;
    int pidfd_ = -1;
    std::uint64_t window_id_ = 0;
};

// The text of an operating-system error number, lower-cased like our other messages.
std::string os_error_text(int error_number);

} // namespace terminal::core
