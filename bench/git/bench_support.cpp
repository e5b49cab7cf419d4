#include "bench_support.h"

#include "bench/support/run_program.h"
#include "git/git_program.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/resource.h>

namespace git_bench {
namespace fs = std::filesystem;

namespace {
std::vector<std::string>& scratch_dirs()
{
    static std::vector<std::string> dirs;
    return dirs;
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
        std::atexit([] {
            for (const auto& dir : scratch_dirs()) {
                std::error_code ignored;
                fs::remove_all(dir, ignored);
            }
        });
    });
    scratch_dirs().push_back(pattern);
    return pattern;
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
