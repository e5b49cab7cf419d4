// The program started with a broken libgit2 in its place (found first through
// LD_LIBRARY_PATH, as the loader finds it) and a repository to restore, whose first read
// is the start's first git call. It used to end there, through a panic or the loader's
// SIGBUS, and write a crash report at every start. Now it says which library could not be
// loaded and why, and stays up; a second start does the same and finds no crash to offer.
// The libraries the start's sign-in check loads (libcurl for its request, libsecret for
// the keychain's read) are checked the same way: a truncated copy ended the program inside
// the loader.

#include "deferred/libgit2_deferred.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"
#include "workspace/config/config_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A started program: its standard error read until a line appears, then ended.
class Started {
public:
    Started(const std::vector<std::string>& environment)
    {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
            return;
        std::vector<char*> env;
        for (const std::string& entry : environment)
            env.push_back(const_cast<char*>(entry.c_str()));
        env.push_back(nullptr);
        char* argv[] = { const_cast<char*>(NORLA_PROGRAM), nullptr };
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(pipe_fds[1], STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::execve(NORLA_PROGRAM, argv, env.data());
            ::_exit(127);
        }
        ::close(pipe_fds[1]);
        stderr_fd_ = pipe_fds[0];
    }
    ~Started()
    {
        stop();
        if (stderr_fd_ >= 0)
            ::close(stderr_fd_);
    }

    // Reads standard error until it holds `text`, the program ends or `timeout` passes.
    bool wait_for(const std::string& text, std::chrono::seconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (errors_.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd { stderr_fd_, POLLIN, 0 };
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(stderr_fd_, buffer, sizeof buffer);
            if (n <= 0)
                return false; // it ended
            errors_.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    bool running()
    {
        int status = 0;
        if (pid_ <= 0)
            return false;
        if (::waitpid(pid_, &status, WNOHANG) == 0)
            return true;
        status_ = status;
        pid_ = -1;
        return false;
    }

    // SIGTERM, then its end.
    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
        pid_ = -1;
    }

    const std::string& errors() const { return errors_; }
    // How it ended, as `waitpid` said; meaningful once it has.
    int status() const { return status_; }

private:
    pid_t pid_ = -1;
    int stderr_fd_ = -1;
    std::string errors_;
    int status_ = 0;
};

std::string describe(int status)
{
    if (WIFSIGNALED(status))
        return "killed by signal " + std::to_string(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

class BrokenLibraryStart : public ::testing::Test {
protected:
    BrokenLibraryStart()
    {
        for (const char* folder : { "home", "config", "data", "cache", "runtime", "lib" })
            fs::create_directories(root / folder);
        fs::permissions(root / "runtime", fs::perms::owner_all);
        // The repository the start restores: its data folders as the program's.
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::unsetenv("NORLA_PROFILE");
        workspace::config::ConfigStore::persist_recent_repository(repo.path());
    }
    ~BrokenLibraryStart() override { ::unsetenv("XDG_CONFIG_HOME"); }

    std::vector<std::string> environment() const
    {
        return {
            "PATH=/usr/bin:/bin",
            "HOME=" + (root / "home").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            "LD_LIBRARY_PATH=" + (root / "lib").string(),
            // Loopback, refused: the sign-in check never leaves the machine.
            "API_BASE_URL=http://127.0.0.1:9",
        };
    }

    std::vector<fs::path> crash_files() const
    {
        std::vector<fs::path> files;
        const fs::path folder = root / "data" / "norla" / "crash-reports";
        if (fs::is_directory(folder))
            for (const auto& entry : fs::directory_iterator(folder))
                files.push_back(entry.path());
        return files;
    }

    test_support::ScratchDir scratch;
    fs::path root = scratch.path();
    git_test::ScratchRepo repo;
};

struct BrokenCopy {
    const char* name;
    std::function<std::string()> bytes;
    std::string reason;
};

TEST_F(BrokenLibraryStart, TheStartSaysWhichLibraryCouldNotBeLoadedAndStaysUp)
{
    const platform::deferred::Library& libgit2 = platform::deferred::libgit2_deferred;
    if (libgit2.linked)
        GTEST_SKIP() << "libgit2 is linked with the program on this machine";
    const fs::path installed = fs::path(libgit2.build_folder) / libgit2.soname;
    const std::vector<BrokenCopy> copies {
        { "NotAnElfFile", [] { return std::string("not a library\n"); }, "not an ELF file" },
        // The loader raised SIGBUS on this one.
        { "TruncatedLibrary", [&] { return read_bytes(installed).substr(0, 600000); },
            "truncated: the file has 600000 bytes, its segments reach byte " },
        { "ALibraryWithoutItsFunctions", [] { return read_bytes(NORLA_LOAD_TEST_LIBRARY); },
            "it has no function git_" },
    };
    const fs::path copy_path = root / "lib" / libgit2.soname;
    const std::string expected = std::string("could not load ") + libgit2.soname + " from " + copy_path.string() + ": ";
    for (const BrokenCopy& copy : copies) {
        SCOPED_TRACE(copy.name);
        write_bytes(copy_path, copy.bytes());
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            Started program(environment());
            ASSERT_TRUE(program.wait_for(expected + copy.reason, std::chrono::seconds(60))) << program.errors();
            // Time for a crash that would follow the message.
            ::usleep(500 * 1000);
            EXPECT_TRUE(program.running()) << describe(program.status()) << "\n" << program.errors();
            program.stop();
            EXPECT_FALSE(WIFSIGNALED(program.status()) && WTERMSIG(program.status()) != SIGTERM) << describe(
                program.status()) << "\n" << program.errors();
            EXPECT_EQ(program.errors().find("panicked"), std::string::npos) << program.errors();
            EXPECT_EQ(crash_files(), std::vector<fs::path> {});
        }
    }
}

TEST_F(BrokenLibraryStart, ATruncatedLibraryOfTheSignInCheckIsReportedAndTheStartStaysUp)
{
    for (const char* soname : { "libcurl.so.4", "libsecret-1.so.0" }) {
        SCOPED_TRACE(soname);
        const platform::deferred::Library library { .soname = soname };
        const std::optional<fs::path> installed = platform::deferred::find_library_file(library);
        ASSERT_TRUE(installed) << "the test needs the installed library";
        const fs::path copy_path = root / "lib" / soname;
        write_bytes(copy_path, read_bytes(*installed).substr(0, 100000));

        Started program(environment());
        const std::string expected = std::string("could not load ") + soname + " from " + copy_path.string()
            + ": truncated: the file has 100000 bytes, its segments reach byte ";
        ASSERT_TRUE(program.wait_for(expected, std::chrono::seconds(60))) << program.errors();
        ::usleep(500 * 1000);
        EXPECT_TRUE(program.running()) << describe(program.status()) << "\n" << program.errors();
        program.stop();
        EXPECT_EQ(program.errors().find("panicked"), std::string::npos) << program.errors();
        EXPECT_EQ(crash_files(), std::vector<fs::path> {});
        fs::remove(copy_path);
    }
}

} // namespace
