/*
 * Runs a program on a new pseudo-terminal and sees it to its end. Starting it builds the argument
 * and environment arrays first, forks, then waits on a pipe that tells a successful exec from a
 * failure in the child. The resulting object holds the controlling descriptor, the child's process
 * id and, where the kernel offers one, a descriptor for its exit; −1 stands for an absent one.
 * Ending closes the controlling side and reaps the child once, after which its process id is no
 * longer signalled or waited for.
 */
#include "terminal/core/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

extern char** environ;

namespace terminal::core {

namespace {

// Sent as raw bytes through the report pipe. The record is far smaller than PIPE_BUF, so its write
// is atomic and the parent reads either all of it or nothing.
struct ChildFailure {
    int stage = 0; // 1: working directory, 2: starting the program
    int error_number = 0;
};

std::string login_shell_path()
{
    if (const char* shell = std::getenv("SHELL"); shell && shell[0] == '/')
        return shell;
    // The strings in `entry` point into `buffer`, so the result is copied into a std::string
    // before the buffer goes. sysconf may return −1, hence the fallback size; a failed lookup,
    // also one for want of space, ends at /bin/sh.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(std::size_t(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_shell
        && found->pw_shell[0] == '/')
        return found->pw_shell;
    return "/bin/sh";
}

// Everything the child needs, built before fork: after it only async-signal-safe calls.
struct ChildPlan {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // These point into the strings of `arguments` and `environment`, which must not change once
    // the pointers are taken. Moving the plan keeps them valid; a copy would still point at the
    // original's strings.
    std::vector<char*> argv;
    std::vector<char*> envp;
};

ChildPlan plan_child(const SpawnOptions& options)
{
    ChildPlan plan;
    if (options.shell) {
        plan.program = options.shell->program;
        plan.arguments.push_back(options.shell->program);
        plan.arguments.insert(plan.arguments.end(), options.shell->args.begin(), options.shell->args.end());
    } else {
        plan.program = login_shell_path();
        // A leading "-" in its name starts a shell as a login shell.
        std::string name = "-";
        name += std::filesystem::path(plan.program).filename().string();
        plan.arguments.push_back(std::move(name));
    }
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const auto name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : options.env)
            replaced = replaced || key == name;
        if (!replaced)
            plan.environment.emplace_back(text);
    }
    for (const auto& [key, value] : options.env)
        plan.environment.push_back(key + "=" + value);
    for (auto& argument : plan.arguments)
        plan.argv.push_back(argument.data());
    plan.argv.push_back(nullptr);
    for (auto& variable : plan.environment)
        plan.envp.push_back(variable.data());
    plan.envp.push_back(nullptr);
    return plan;
}

[[noreturn]] void fail_in_child(int report_fd, int stage)
{
    // errno is read before write can change it. _exit skips the exit handlers and stdio buffers
    // inherited from the parent.
    const ChildFailure failure { stage, errno };
    [[maybe_unused]] auto written = write(report_fd, &failure, sizeof failure);
    _exit(127);
}

[[noreturn]] void run_child(const ChildPlan& plan, const char* directory, int report_fd)
{
    // Start from default signal handling: what this process ignores or blocks must not
    // leak into the shell.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        signal(signal_number, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);

    termios modes {};
    if (tcgetattr(STDIN_FILENO, &modes) == 0) {
        modes.c_iflag |= IUTF8; // line editing erases whole UTF-8 characters
        tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    }
    if (chdir(directory) != 0)
        fail_in_child(report_fd, 1);
    // Descriptors of this process are none of the shell's business.
    syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
    // The descriptors were marked close-on-exec rather than closed, so report_fd still works when
    // execve returns, which it does only on failure.
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
    fail_in_child(report_fd, 2);
}

winsize to_winsize(WindowSize size)
{
    winsize out {};
    out.ws_row = size.num_lines;
    out.ws_col = size.num_cols;
    // 80 columns of 9 pixels give 720; the cast keeps the low 16 bits.
    out.ws_xpixel = std::uint16_t(size.num_cols * size.cell_width);
    out.ws_ypixel = std::uint16_t(size.num_lines * size.cell_height);
    return out;
}

} // namespace

std::string os_error_text(int error_number)
{
    std::string text = std::strerror(error_number);
    if (!text.empty())
        text[0] = char(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

Result<Pty> Pty::spawn(const SpawnOptions& options, WindowSize size, std::uint64_t window_id)
{
    const ChildPlan plan = plan_child(options);
    const std::string directory = options.working_directory.string();

    int report[2];
    // With O_CLOEXEC a successful exec closes the child's write end, which the parent sees as end
    // of file.
    if (pipe2(report, O_CLOEXEC) != 0)
        return platform::fail(os_error_text(errno));

    winsize window = to_winsize(size);
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, &window);
    if (child < 0) {
        const int error_number = errno;
        close(report[0]);
        close(report[1]);
        return platform::fail(os_error_text(error_number));
    }
    if (child == 0) {
        close(report[0]);
        run_child(plan, directory.c_str(), report[1]);
    }

    // If the parent kept its own write end open, the read below would never see end of file.
    close(report[1]);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    // From here the object owns the terminal, the child and the exit descriptor, so the returns
    // below clean up through it.
    Pty pty(master, child, pidfd, window_id);

    // The report pipe closes on a successful exec and carries the error otherwise.
    ChildFailure failure {};
    ssize_t got;
    do {
        got = read(report[0], &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // Zero bytes mean that the exec closed the pipe and the program runs.
    if (got == ssize_t(sizeof failure)) {
        pty.hang_up_and_reap();
        if (failure.stage == 2)
            return std::unexpected(Error(os_error_text(failure.error_number)).context("start " + plan.program));
        return platform::fail(os_error_text(failure.error_number));
    }
    return pty;
}

Pty::Pty(Pty&& other) noexcept
    : master_(std::exchange(other.master_, -1))
    , child_(std::exchange(other.child_, -1))
    , pidfd_(std::exchange(other.pidfd_, -1))
    , window_id_(other.window_id_)
{
}

Pty::~Pty()
{
    hang_up_and_reap();
    if (pidfd_ >= 0)
        close(pidfd_);
}

void Pty::resize(WindowSize size) const
{
    if (master_ < 0)
        return;
    const winsize window = to_winsize(size);
    ioctl(master_, TIOCSWINSZ, &window);
}

void Pty::close_master()
{
    if (master_ >= 0)
        close(master_);
    master_ = -1;
}

std::optional<int> Pty::try_reap()
{
    if (child_ <= 0)
        return std::nullopt;
    int status = 0;
    const pid_t reaped = waitpid(child_, &status, WNOHANG);
    if (reaped != child_)
        return std::nullopt;
    // Once reaped, the process id may be given to another process, so it is forgotten at once.
    child_ = -1;
    return status;
}

void Pty::hang_up_and_reap()
{
    if (child_ <= 0) {
        close_master();
        return;
    }
    kill(-child_, SIGHUP); // the shell leads its own process group
    kill(child_, SIGHUP);
    close_master();
    // A program that ignores the hang-up gets two seconds before it is killed.
    for (int waited_ms = 0; waited_ms < 2000; waited_ms += 20) {
        if (try_reap())
            return;
        // The exit descriptor turns readable when the child ends, which cuts the 20 ms wait short;
        // the next round then reaps it.
        if (pidfd_ >= 0) {
            pollfd exit_poll { pidfd_, POLLIN, 0 };
            poll(&exit_poll, 1, 20);
        } else {
            usleep(20 * 1000);
        }
    }
    kill(-child_, SIGKILL);
    kill(child_, SIGKILL);
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) { }
    child_ = -1;
}

} // namespace terminal::core
