#include "bench_support.h"

#include "bench/support/run_program.h"
#include "git/git_program.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace git_bench {
namespace fs = std::filesystem;

namespace {
std::vector<std::string>& scratch_dirs()
{
    static std::vector<std::string> dirs;
    return dirs;
}

void remove_all_scratch_dirs()
{
    for (const auto& dir : scratch_dirs())
        remove_scratch_dir(dir);
    scratch_dirs().clear();
}

// An interrupted run removes its repositories too (they reach a gigabyte), then dies of
// the signal as it would have.
extern "C" void remove_and_reraise(int signal)
{
    remove_all_scratch_dirs();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

std::string make_scratch_dir()
{
    std::string pattern = (fs::temp_directory_path() / "norla-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    static std::once_flag once;
    std::call_once(once, [] {
        // Constructed before the handler is registered, so it outlives the handler.
        scratch_dirs();
        std::atexit(remove_all_scratch_dirs);
        for (int signal : { SIGINT, SIGTERM, SIGHUP })
            std::signal(signal, remove_and_reraise);
    });
    scratch_dirs().push_back(pattern);
    return pattern;
}

namespace {

// Bytes of the regular files under `dir`, as far as they can be listed.
std::uintmax_t bytes_under(const std::string& dir)
{
    std::uintmax_t bytes = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::error_code size_error;
        if (it->is_regular_file(size_error))
            bytes += it->file_size(size_error);
    }
    return bytes;
}

// Whether a git process still works in a repository under `dir`: a gc holds `gc.pid`
// while it runs, and every writer holds a lock file.
bool git_at_work(const std::string& dir)
{
    std::error_code error;
    const fs::path git = fs::path(dir) / ".git";
    if (fs::exists(git / "gc.pid", error))
        return true;
    for (const char* lock : { "index.lock", "packed-refs.lock", "HEAD.lock", "config.lock" })
        if (fs::exists(git / lock, error))
            return true;
    return false;
}

} // namespace

bool remove_scratch_dir(const std::string& dir)
{
    // The fixtures turn git's background gc and maintenance off; should a git process still
    // work in the tree (one started by hand, a gc of an older git), wait for it, and try
    // again while what it adds makes a pass fail: a tree of 200,000 files is half a
    // gigabyte.
    constexpr auto kPatience = std::chrono::seconds(60);
    const auto give_up = Clock::now() + kPatience;
    std::error_code error;
    for (auto pause = std::chrono::milliseconds(50);; pause = std::min(pause * 2, std::chrono::milliseconds(2000))) {
        const bool last = Clock::now() >= give_up;
        // A lock or gc.pid left by a killed git would hold the removal for ever.
        if (last || !git_at_work(dir)) {
            error.clear();
            fs::remove_all(dir, error);
            if (!fs::exists(dir, error))
                return true;
        }
        if (last)
            break;
        std::this_thread::sleep_for(pause);
    }
    std::fprintf(stderr, "could not remove the scratch folder %s in %lld s (%s); %.1f MB left there\n", dir.c_str(),
        static_cast<long long>(kPatience.count()), error ? error.message().c_str() : "it is still there",
        double(bytes_under(dir)) / 1e6);
    return false;
}

void isolate_environment()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::string home = make_scratch_dir();
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        ::setenv("GIT_CONFIG_GLOBAL", (home + "/.gitconfig").c_str(), 1);
        // No gc or maintenance in the background: it would still write while a benchmark
        // times the next command or removes the repository.
        std::ofstream(home + "/.gitconfig") << "[gc]\n\tauto = 0\n[maintenance]\n\tauto = false\n";
        for (const char* name : { "GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME" })
            ::setenv(name, "Bench", 1);
        for (const char* name : { "GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL" })
            ::setenv(name, "bench@example.com", 1);
    });
}

void write_file(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string run_git_or_die(const std::string& directory, const std::vector<std::string>& args, int max_exit_code)
{
    auto result = git::run_git(directory, args);
    if (!result || !result->exited_normally || result->exit_code > max_exit_code) {
        std::fprintf(stderr, "git %s failed: %s\n", args.empty() ? "" : args[0].c_str(),
            result ? result->stderr_bytes.c_str() : result.error().to_string().c_str());
        std::exit(1);
    }
    return result->stdout_bytes;
}

double time_git(const std::string& directory, std::vector<std::string> args)
{
    args.insert(args.begin(), { "git", "--no-optional-locks", "--no-pager", "-C", directory });
    auto run = bench::run_to_dev_null(args);
    if (!run || run->exit_code != 0) {
        std::fprintf(stderr, "git %s failed\n", args.size() > 5 ? args[5].c_str() : "");
        std::exit(1);
    }
    return run->ms;
}

std::string self_folder()
{
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

void run_process(const std::string& directory, const std::vector<std::string>& argv, const std::string& output_path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0 || ::waitpid(pid, &status, 0) < 0
        || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
}

Sample measure_process(const std::string& directory, const std::vector<std::string>& argv, const std::string& launcher,
    const std::string& report_path)
{
    std::vector<std::string> wrapped { launcher };
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    run_process(directory, wrapped, report_path);
    std::ifstream report(report_path);
    double milliseconds = 0;
    double kib = 0;
    report >> milliseconds >> kib;
    return { milliseconds, kib / 1024.0 };
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_ms(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    auto ms
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double resident_mib()
{
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return { values[values.size() / 2], values.back() };
}

} // namespace git_bench
