// Signed in and idle, the program polls the notifications every minute on whichever of the
// blocking pool's threads is free, and after a page has opened there are 32 of them. Each
// thread had a heap of its own, which kept what the poll freed there: after the first
// eight polls of the large world's 1,000 notifications (about 480 KB), the next 24 left
// the allocator holding 10 MB more. With the program's allocator tuning they reuse what
// the first ones left. The fake backend runs as its own program, so that only this side's
// memory is counted.

#include "norla/allocator_tuning.h"

#include "gui/credentials.h"
#include "gui/executor.h"
#include "gui/test/test_app.h"
#include "kit/actions.h"
#include "kit/root.h"
#include "shell/workspace_view.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/scratch_dir.h"
#include "workspace/actions/actions.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <latch>
#include <malloc.h>
#include <regex>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace norla {
namespace {

namespace fs = std::filesystem;
namespace world = test_support::world;
using Clock = std::chrono::steady_clock;

// Before anything else of the fixture: the cap holds only for heaps made after it.
struct TunedAllocator {
    TunedAllocator() { tune_allocator(); }
};

// `norla-fake-backend --world large`, its output in a file; ended with the fixture.
class BackendProgram {
public:
    explicit BackendProgram(const fs::path& log)
        : log_(log)
    {
        const pid_t test = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // It ends with the test's process, even one that crashed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != test)
                ::_exit(1);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            char* argv[] = { const_cast<char*>(NORLA_FAKE_BACKEND_PROGRAM), const_cast<char*>("--world"),
                const_cast<char*>("large"), nullptr };
            ::execv(NORLA_FAKE_BACKEND_PROGRAM, argv);
            ::_exit(127);
        }
    }
    ~BackendProgram()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // The address it prints once it listens, or empty if it does not within a minute.
    std::string await_address() const
    {
        static const std::regex listening("fake backend listening on (http://[^ ]+)");
        for (auto deadline = Clock::now() + std::chrono::minutes(1); Clock::now() < deadline;) {
            std::ifstream in(log_);
            std::string text((std::istreambuf_iterator<char>(in)), {});
            if (std::smatch match; std::regex_search(text, match, listening))
                return match[1];
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

private:
    fs::path log_;
    pid_t pid_ = -1;
};

// What the allocator holds from the system: its heaps and the blocks it mapped on their own.
std::size_t held_by_allocator()
{
    const auto info = mallinfo2();
    return info.arena + info.hblkhd;
}

class IdleMemoryTest : public ::testing::Test {
protected:
    IdleMemoryTest()
    {
        git_test::isolate_git_environment();
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
        ::unsetenv("NORLA_PROFILE");
        workspace::register_actions();
        t.app().set_credential_store(keychain);
    }
    ~IdleMemoryTest() override { ::unsetenv("API_BASE_URL"); }

    gui::test::TestWindow open()
    {
        auto window = t.open_window<kit::Root>(
            [](gui::Window& window, gui::App& app) {
                kit::init(app);
                workspace::install_workspace_view_globals(app);
                return kit::Root::create(workspace::WorkspaceView::create(window, app), window, app);
            },
            { 1200, 700 });
        t.run_until_parked();
        return window;
    }

    // Starts every thread of the blocking pool, as the requests of a page's opening do.
    void start_every_blocking_thread()
    {
        constexpr std::ptrdiff_t kBlockingThreads = 32;
        std::latch all_running(kBlockingThreads);
        for (std::ptrdiff_t i = 0; i < kBlockingThreads; ++i)
            gui::Dispatcher::current()->post_blocking([&all_running] { all_running.arrive_and_wait(); });
        t.run_until_parked();
    }

    // A minute on, and with it the workspace view's notification poll; true when it was answered.
    bool poll()
    {
        workspace::NotificationCountStore::set(t, 0);
        t.advance_clock(workspace::WorkspaceView::kNotificationPollInterval);
        return workspace::NotificationCountStore::get(t) > 0;
    }

    TunedAllocator tuned;
    test_support::ScratchDir scratch;
    BackendProgram backend { scratch.path() / "backend.log" };
    std::shared_ptr<gui::MemoryCredentialStore> keychain = std::make_shared<gui::MemoryCredentialStore>();
    gui::test::TestApp t;
};

TEST_F(IdleMemoryTest, NotificationPollsOfTheLargeWorldLeaveTheAllocatorHoldingNoMore)
{
    const std::string address = backend.await_address();
    ASSERT_FALSE(address.empty()) << "the fake backend did not start";
    ::setenv("API_BASE_URL", address.c_str(), 1);
    const std::string token(world::kToken);
    (void)keychain->write_credentials("norla_auth", "bearer", std::vector<std::uint8_t>(token.begin(), token.end()));
    [[maybe_unused]] auto window = open(); // the workspace view polls while its window is open
    ASSERT_TRUE(std::holds_alternative<workspace::AuthAuthenticated>(workspace::AuthStateStore::get(t)));
    ASSERT_GT(workspace::NotificationCountStore::get(t), 0u) << "the first fetch at sign-in";
    start_every_blocking_thread();

    // The first polls may fill the heaps; after them the held memory stays where it is.
    constexpr int kFirstPolls = 8;
    constexpr int kLaterPolls = 24;
    int answered = 0;
    for (int i = 0; i < kFirstPolls; ++i)
        answered += poll() ? 1 : 0;
    const std::size_t after_first = held_by_allocator();
    std::string trace;
    std::size_t held = after_first;
    for (int i = 0; i < kLaterPolls; ++i) {
        answered += poll() ? 1 : 0;
        held = held_by_allocator();
        trace += " " + std::to_string(held / 1024);
    }

    EXPECT_EQ(answered, kFirstPolls + kLaterPolls);
    EXPECT_LT(held, after_first + (std::size_t { 2 } << 20))
        << "held by the allocator after " << kFirstPolls << " polls: " << after_first / 1024
        << " KiB; after each later one (KiB):" << trace;
}

} // namespace
} // namespace norla
