/*
 * Starts `git` as a child process, collects what it writes and turns the captured bytes into
 * message text. `run_git` makes one pipe per output stream, spawns the child with a rebuilt
 * environment, closes its own write ends, drains both pipes and then waits for the exit status.
 * The order matters: a pipe reports end of file once no process holds its write end, and waiting
 * first could hang on a child blocked by a full pipe. The pipe ends close themselves on early
 * returns.
 */
#include "git/git_program.h"

#include "platform/base/ui_thread.h"

#include "git/text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace git {
namespace {

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1)
        : fd_(fd)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

Error os_error(int code)
{
    return Error(std::strerror(code));
}

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Result<void> make_pipe(Pipe& pipe)
{
    int fds[2];
    // Close-on-exec keeps the original pipe ends out of spawned programs, where a stray write end
    // would delay end of file. The copies made by dup2 on 1 and 2 do not carry the flag, so the
    // child keeps those.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::unexpected(os_error(errno));
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return {};
}

// The child's environment: ours, with `extra` set (replacing any inherited value).
std::vector<std::string> child_environment(const std::vector<EnvironmentVariable>& extra)
{
    std::vector<EnvironmentVariable> all = extra;
    // Added last, so a GIT_TERMINAL_PROMPT given in `extra` wins over it: the second loop below
    // emits the first entry of each name.
    all.emplace_back("GIT_TERMINAL_PROMPT", "0");
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // An entry without '=' counts as a name in full, as `substr` accepts npos for the length.
        std::string_view name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& [key, value] : all)
            replaced = replaced || key == name;
        if (!replaced)
            out.emplace_back(text);
    }
    for (const auto& [key, value] : all) {
        bool seen = false;
        for (const auto& [other, unused] : all) {
            // The search stops at the entry itself, so it sees just the earlier ones: from A=1
            // followed by A=2, A=1 is emitted and A=2 dropped.
            if (&other == &key)
                break;
            seen = seen || other == key;
        }
        if (!seen)
            out.push_back(key + "=" + value);
    }
    return out;
}

// Reads both pipes until both reach end of file, so a child filling one pipe never
// blocks while we wait on the other.
void drain(int out_fd, int err_fd, std::string& out, std::string& err)
{
    pollfd fds[2] = { { out_fd, POLLIN, 0 }, { err_fd, POLLIN, 0 } };
    std::string* sinks[2] = { &out, &err };
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, since a closed pipe may report a hang-up without POLLIN.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                // `poll` ignores negative descriptors, so a finished stream drops out while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

} // namespace

Result<CommandOutput> run_git(std::string_view repo_path, const std::vector<std::string>& args,
    const std::vector<EnvironmentVariable>& extra_env, std::source_location caller)
{
    norla::expect_off_ui_thread(caller.function_name(), caller);
    Pipe out_pipe, err_pipe;
    TRY(make_pipe(out_pipe));
    TRY(make_pipe(err_pipe));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write.get(), 2);
    std::string directory(repo_path);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::vector<std::string> argv_strings;
    argv_strings.reserve(args.size() + 1);
    argv_strings.emplace_back("git");
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into `argv_strings`, which must stay unchanged until the spawn; the same
    // goes for `env_strings` below.
    for (auto& arg : argv_strings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings = child_environment(extra_env);
    std::vector<char*> envp;
    for (auto& entry : env_strings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    int spawn_error = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // `posix_spawnp` returns the error code instead of setting errno.
    if (spawn_error != 0)
        return std::unexpected(os_error(spawn_error));

    out_pipe.write.reset();
    err_pipe.write.reset();
    CommandOutput output;
    drain(out_pipe.read.get(), err_pipe.read.get(), output.stdout_bytes, output.stderr_bytes);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::unexpected(os_error(errno));
    }
    output.exited_normally = WIFEXITED(status);
    // The status holds an exit code only after a normal exit, so a child ended by a signal reports
    // -1.
    output.exit_code = output.exited_normally ? WEXITSTATUS(status) : -1;
    return output;
}

std::string output_text(std::string_view bytes)
{
    std::string text = decode_lossy(bytes);
    return std::string(trim_unicode(text));
}

} // namespace git

namespace git::commit {

// Both streams are trimmed before the emptiness tests, so one holding nothing but white space adds
// no stray line feed.
std::string command_output_details(const CommandOutput& output)
{
    std::string err = output_text(output.stderr_bytes);
    std::string out = output_text(output.stdout_bytes);
    if (err.empty())
        return out;
    if (out.empty())
        return err;
    return err + "\n" + out;
}

} // namespace git::commit
