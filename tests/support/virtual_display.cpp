/*
 * Runs a private Xvfb server and starts programs on it. The constructor forks the server and waits
 * for the display number it reports over a pipe; that number becomes the DISPLAY of the programs
 * that `run` and `start` launch. `run` collects output under a time limit, `start` leaves the
 * program running, and `grab` uses `run` to take a screenshot that `parse_ppm` decodes. Failures
 * come back as text, and the destructor stops the server.
 */
#include "tests/support/virtual_display.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Owns both ends of a pipe; -1 marks an end that is not open. Code that closes an end early must
// set it to -1, or the destructor would close that number again.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        if (read >= 0)
            close(read);
        if (write >= 0)
            close(write);
    }
};

// Never negative, because `poll` takes a negative timeout as waiting for ever.
int remaining_ms(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// The pointers refer to the strings in `argv`, which must outlive the result and stay unchanged.
// The closing null is how exec and spawn find the end.
std::vector<char*> c_argv(const std::vector<std::string>& argv)
{
    std::vector<char*> result;
    for (const auto& arg : argv)
        result.push_back(const_cast<char*>(arg.c_str()));
    result.push_back(nullptr);
    return result;
}

// This process's environment with DISPLAY and `extra` set.
std::vector<std::string> environment_with_display(const std::string& display, std::vector<std::string> extra = {})
{
    extra.push_back("DISPLAY=" + display);
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        // The key keeps its '=', so "DISPLAY=" does not match a longer name such as "DISPLAY_X=".
        // An entry without '=' gives an empty key, which matches any addition, and is left out.
        std::string_view key = text.substr(0, text.find('=') + 1);
        bool replaced = false;
        for (const auto& added : extra)
            replaced |= added.starts_with(key);
        if (!replaced)
            env.emplace_back(text);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Starts `argv` (searched on PATH) with `envp`, its standard streams on /dev/null;
// returns 0 or the error number.
int spawn_silent(pid_t& pid, const std::vector<std::string>& argv, char* const* envp)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto args = c_argv(argv);
    int spawned = posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    return spawned;
}

// Whether `program` is an executable file in a folder of PATH.
bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string_view folders = path ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        // For "/usr/bin:/bin" the first `end` is 8 and nine characters are dropped; then `end` is
        // 4, the whole rest, and the loop finishes.
        std::size_t end = std::min(folders.find(':'), folders.size());
        std::string candidate = std::string(folders.substr(0, end)) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        folders.remove_prefix(std::min(end + 1, folders.size()));
    }
    return false;
}

// Starts the X server with `ready` as its descriptor 3 and nothing else inherited. It
// is killed when this process dies, so a test that crashes leaves no server behind.
pid_t spawn_server(const std::vector<std::string>& argv, int ready)
{
    auto args = c_argv(argv);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between the fork and `prctl`, its death signal would never come; a
    // changed parent id reveals that.
    if (getppid() != parent)
        _exit(1);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    dup2(ready, 3);
    // Closes what the fork copied from the test program, after the descriptors the server needs
    // have been moved to 0 to 3.
    close_range(4, ~0U, 0);
    execvp(args[0], args.data());
    // `_exit` ends the child without running the exit handlers and buffer flushes it inherited
    // from the test program.
    _exit(127);
}

} // namespace

// Rows are packed without padding, three bytes a pixel: with width 10, pixel (2, 1) starts at (10
// + 2) * 3 = 36. The position must lie inside the image, as nothing checks it.
std::array<std::uint8_t, 3> RgbImage::pixel(int x, int y) const
{
    std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return { bytes[at], bytes[at + 1], bytes[at + 2] };
}

std::expected<RgbImage, std::string> parse_ppm(const std::string& bytes)
{
    // "P6", width, height and maxval, separated by white space, then one white-space byte.
    std::size_t at = 0;
    // Skips white space, then returns the text up to the next white space and leaves `at` on it.
    // At the end of the input it returns "", which `std::stoi` turns into an exception.
    auto field = [&]() -> std::string {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at])))
            ++at;
        return bytes.substr(start, at - start);
    };
    if (field() != "P6")
        return std::unexpected("not a binary PPM");
    RgbImage image;
    try {
        image.width = std::stoi(field());
        image.height = std::stoi(field());
        if (std::stoi(field()) != 255)
            return std::unexpected("PPM is not 8-bit");
    } catch (const std::exception&) {
        return std::unexpected("bad PPM header");
    }
    // Steps over exactly one byte, since pixel data may itself begin with a white-space value. In
    // "P6\n2 1\n255\n" this moves `at` from 10 to 11, and six bytes of pixels must follow.
    ++at;
    std::size_t size = std::size_t(image.width) * std::size_t(image.height) * 3;
    // The size is compared with `at` before the subtraction, which would otherwise wrap round to a
    // huge number.
    if (image.width <= 0 || image.height <= 0 || bytes.size() < at || bytes.size() - at < size)
        return std::unexpected("short PPM");
    image.bytes.assign(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
    return image;
}

// On failure `error_` says why and the constructor returns without throwing; `pid_` and `name_`
// are set only once the server has reported its number.
VirtualDisplay::VirtualDisplay(int width, int height)
{
    // Xvfb picks a free display number and writes it to the descriptor we give it.
    Pipe ready;
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    ready.read = fds[0];
    ready.write = fds[1];
    // The write end does not get this flag: were it already descriptor 3, `dup2` onto itself would
    // keep the flag and exec would close it.
    fcntl(ready.read, F_SETFD, FD_CLOEXEC);

    // Checked before the fork, because a failed exec happens in the child and would look here like
    // a server that did not start.
    if (!on_path("Xvfb")) {
        absent_ = true;
        error_ = "Xvfb is not installed";
        return;
    }
    std::vector<std::string> argv = { "Xvfb", "-displayfd", "3", "-screen", "0",
        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset" };
    pid_t pid = spawn_server(argv, ready.write);
    if (pid < 0) {
        error_ = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return;
    }
    // With our copy closed, a server that exits early ends the pipe at once, and the loop below
    // need not wait for the deadline.
    close(ready.write);
    ready.write = -1;

    std::string number;
    auto deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, and only the newline shows that it is complete. One
    // deadline covers all the reads.
    while (number.empty() || number.back() != '\n') {
        pollfd p { ready.read, POLLIN, 0 };
        if (poll(&p, 1, remaining_ms(deadline)) <= 0)
            break;
        char buffer[32];
        ssize_t n = read(ready.read, buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, std::size_t(n));
    }
    if (number.empty() || number.back() != '\n') {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        error_ = "Xvfb did not start (no display number within 20 s)";
        return;
    }
    // "99\n" becomes the display name ":99".
    number.pop_back();
    pid_ = pid;
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    // Waits until the server has exited, so no zombie process remains.
    waitpid(pid_, nullptr, 0);
}

// Returns standard output if the program exits with 0; otherwise the error names the program and,
// for a failed exit, includes its standard error.
std::expected<std::string, std::string> VirtualDisplay::run(
    const std::vector<std::string>& argv, std::chrono::milliseconds timeout) const
{
    Pipe out, err;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    out.read = fds[0];
    out.write = fds[1];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    err.read = fds[0];
    err.write = fds[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 1 and 2 do not inherit close-on-exec, so the program keeps those and loses
    // the original pipe ends.
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    auto args = c_argv(argv);
    auto env_strings = environment_with_display(name_);
    auto env = c_argv(env_strings);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::unexpected("cannot start " + argv.front() + ": " + std::strerror(spawned));
    // While this process held a write end, the reads below would never see the end of the output.
    close(out.write);
    out.write = -1;
    close(err.write);
    err.write = -1;

    std::string stdout_bytes, stderr_bytes;
    auto deadline = Clock::now() + timeout;
    bool timed_out = false;
    for (bool out_open = true, err_open = true; out_open || err_open;) {
        // Both pipes are watched together, so a program that fills one cannot stall while we wait
        // on the other. `poll` skips an entry whose descriptor is -1, which is how a finished pipe
        // drops out.
        pollfd p[2] = { { out_open ? out.read : -1, POLLIN, 0 }, { err_open ? err.read : -1, POLLIN, 0 } };
        int ready = poll(p, 2, remaining_ms(deadline));
        if (ready <= 0) {
            timed_out = true;
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? stdout_bytes : stderr_bytes).append(buffer, std::size_t(n));
            else
                (i == 0 ? out_open : err_open) = false;
        }
    }
    // The kill must come before `waitpid`, which has no time limit of its own.
    if (timed_out)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (timed_out)
        return std::unexpected(argv.front() + " did not finish in time");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::unexpected(argv.front() + " failed: " + stderr_bytes);
    return stdout_bytes;
}

// Returns without waiting for the program. The caller gets the pid and has to end and reap it, as
// the destructor deals only with the server.
std::expected<pid_t, std::string> VirtualDisplay::start(
    const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) const
{
    auto env_strings = environment_with_display(name_, extra_env);
    auto env = c_argv(env_strings);
    pid_t pid = -1;
    int spawned = spawn_silent(pid, argv, env.data());
    // `posix_spawnp` returns the error number itself, so `errno` is not consulted.
    if (spawned != 0)
        return std::unexpected("cannot start " + argv.front() + ": " + std::strerror(spawned));
    return pid;
}

std::expected<RgbImage, std::string> VirtualDisplay::grab(int x, int y, int width, int height) const
{
    // Width 100 and height 50 at (10, 20) give the crop "100x50+10+20". Depth 8 yields the maximum
    // value of 255 that `parse_ppm` insists on.
    auto ppm = run({ "import", "-silent", "-window", "root", "-crop",
        std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y),
        "-depth", "8", "ppm:-" });
    if (!ppm)
        return std::unexpected(ppm.error());
    return parse_ppm(*ppm);
}

} // namespace test_support
