/*
 * Runs SingleInstance against real lock files and Unix sockets in scratch directories. Typically
 * one acquire call takes the folder's lock, later calls on the same folder find it held and
 * forward, and the first one's channel is then drained to see what arrived. Both roles fit in one
 * process because flock belongs to the open file description and every acquire opens the lock file
 * anew. Draining needs no wait after a successful forward, as the server queues the batch before
 * it sends the acknowledgement. Other tests write the wire form by hand, or start this binary
 * again as a second process.
 */
#include "norla/single_instance.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace norla {
namespace {

namespace fs = std::filesystem;

// Gives null when acquire fails or forwards instead, so callers assert on the result before going
// on. The returned pointer keeps the server thread and the lock alive; dropping it ends both.
std::unique_ptr<SingleInstance> become_first(
    const fs::path& folder, std::shared_ptr<UrlChannel> channel, std::vector<std::string> urls = {})
{
    auto outcome = SingleInstance::acquire(folder, urls, std::move(channel));
    EXPECT_TRUE(outcome) << outcome.error().to_string();
    if (!outcome || !std::holds_alternative<std::unique_ptr<SingleInstance>>(*outcome))
        return nullptr;
    return std::move(std::get<std::unique_ptr<SingleInstance>>(*outcome));
}

// Stops at the first empty read and never waits, so a batch must already be queued when this is
// called.
std::vector<UrlBatch> drain(UrlChannel& channel)
{
    std::vector<UrlBatch> batches;
    while (auto batch = channel.try_receive())
        batches.push_back(std::move(*batch));
    return batches;
}

// Uses lstat so that a link reports its own mode, not its target's. A path that cannot be
// inspected gives 0, from the zeroed struct.
mode_t mode_of(const fs::path& path)
{
    struct stat info { };
    ::lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

TEST(SingleInstanceFolder, IsAPrivateFolderUnderTheRuntimeDirOrTheTemporaryFolder)
{
    test_support::ScratchDir scratch;
    setenv("XDG_RUNTIME_DIR", scratch.path().c_str(), 1);
    auto folder = SingleInstance::socket_folder("norla.dev");
    ASSERT_TRUE(folder) << folder.error().to_string();
    EXPECT_EQ(*folder, scratch / "norla.dev");
    EXPECT_EQ(mode_of(*folder), 0700u);
    EXPECT_TRUE(SingleInstance::socket_folder("norla.dev")); // again: it is ours

    // Folders others could enter, or links, are refused.
    fs::create_directory(scratch / "open");
    ::chmod((scratch / "open").c_str(), 0755);
    // 0755 & 077 leaves 055: the group and other bits alone cause the refusal, since this user
    // owns the folder.
    EXPECT_FALSE(SingleInstance::socket_folder("open"));
    fs::create_directory(scratch / "target");
    ::chmod((scratch / "target").c_str(), 0700);
    fs::create_directory_symlink(scratch / "target", scratch / "link");
    // The target would pass by itself. mkdir reports EEXIST for the link, which is tolerated, and
    // then lstat sees a link rather than a directory.
    EXPECT_FALSE(SingleInstance::socket_folder("link"));

    // With no runtime folder the name gets the user id appended, because the temporary folder may
    // be shared between users.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", scratch.path().c_str(), 1);
    folder = SingleInstance::socket_folder("norla");
    // Unset before the assertion, which returns early on failure and would leave the variable set
    // for later tests.
    unsetenv("TMPDIR");
    ASSERT_TRUE(folder) << folder.error().to_string();
    EXPECT_EQ(*folder, scratch / ("norla-" + std::to_string(::getuid())));
    EXPECT_EQ(mode_of(*folder), 0700u);
}

TEST(SingleInstance, ASecondInstanceForwardsItsUrlsToTheFirst)
{
    test_support::ScratchDir scratch;
    auto first_channel = std::make_shared<UrlChannel>();
    auto first = become_first(scratch.path(), first_channel, { "norla://auth/callback?code=own" });
    ASSERT_TRUE(first);
    EXPECT_EQ(mode_of(scratch / "instance.sock") & 077, 0u);

    auto second_channel = std::make_shared<UrlChannel>();
    const std::vector<std::string> urls = { "norla://auth/callback?code=a", "norla://auth/callback?code=b" };
    auto outcome = SingleInstance::acquire(scratch.path(), urls, second_channel);
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(*outcome));
    // The forwarding start returns once the first has the batch.
    auto batches = drain(*first_channel);
    // The first start queues its own URLs before its server thread exists, so they come ahead of
    // anything forwarded.
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].urls, (std::vector<std::string> { "norla://auth/callback?code=own" }));
    EXPECT_FALSE(batches[0].forwarded);
    EXPECT_EQ(batches[1].urls, urls);
    EXPECT_TRUE(batches[1].forwarded);
    EXPECT_TRUE(drain(*second_channel).empty());

    // A start without URLs still reaches the first (which comes to the front).
    ASSERT_TRUE(SingleInstance::acquire(scratch.path(), {}, second_channel));
    batches = drain(*first_channel);
    // An empty list is still a message: four bytes holding a count of 0, which decodes to a batch
    // without URLs.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_TRUE(batches[0].urls.empty());
    EXPECT_TRUE(batches[0].forwarded);

    // Once the first has gone, the next start runs on its own.
    first.reset();
    EXPECT_FALSE(fs::exists(scratch / "instance.sock"));
    // The destructor closed the lock descriptor, which frees the flock, so this acquire takes the
    // lock instead of forwarding.
    EXPECT_TRUE(become_first(scratch.path(), second_channel));
}

TEST(SingleInstance, ASocketLeftBehindByACrashIsReplaced)
{
    test_support::ScratchDir scratch;
    // A plain file is enough here: bind fails on any existing name, and acquire removes it once it
    // holds the lock.
    std::ofstream(scratch / "instance.sock") << "stale";
    auto channel = std::make_shared<UrlChannel>();
    auto first = become_first(scratch.path(), channel);
    ASSERT_TRUE(first);
    ASSERT_TRUE(SingleInstance::acquire(scratch.path(), { "x" }, std::make_shared<UrlChannel>()));
    EXPECT_EQ(drain(*channel).size(), 1u);
}

TEST(SingleInstance, OversizedOrTruncatedMessagesAreDropped)
{
    test_support::ScratchDir scratch;
    auto channel = std::make_shared<UrlChannel>();
    auto first = become_first(scratch.path(), channel);
    ASSERT_TRUE(first);
    // Returns whether the server acknowledged the bytes. Shutting down the write side lets the
    // server see end of stream at once, so a truncated message is dropped without waiting for its
    // deadline.
    auto send_raw = [&](const std::string& bytes) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (scratch / "instance.sock").c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char ack = 0;
        ssize_t n = ::recv(fd, &ack, 1, 0);
        ::close(fd);
        return n == 1;
    };
    // Above the limit of 64 URLs, so the count alone makes the message invalid.
    std::uint32_t many = 100000;
    EXPECT_FALSE(send_raw(std::string(reinterpret_cast<const char*>(&many), 4)));
    // One URL of 10 bytes is announced but only 5 follow, so the message stays incomplete until
    // the stream ends.
    std::uint32_t one[2] = { 1, 10 };
    EXPECT_FALSE(send_raw(std::string(reinterpret_cast<const char*>(one), 8) + "short"));
    EXPECT_TRUE(drain(*channel).empty());
    // The instance still serves well-formed starts afterwards.
    ASSERT_TRUE(SingleInstance::acquire(scratch.path(), { "y" }, std::make_shared<UrlChannel>()));
    EXPECT_EQ(drain(*channel).size(), 1u);
}

int connect_to(const fs::path& socket)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

TEST(SingleInstance, SlowPeersNeitherHoldTheServerNorOutstayTheirDeadline)
{
    using namespace std::chrono_literals;
    struct Case {
        const char* name;
        std::string bytes; // sent one at a time
        std::chrono::milliseconds interval;
    };
    // The whole message is 4 + 4 + 12 = 20 bytes. At 150 ms apiece the last leaves after about
    // 2.85 s, past the server's 2 s deadline. The stalling case stops after 6 bytes, halfway
    // through the URL length.
    std::uint32_t header[2] = { 1, 12 };
    const std::string slow_message = std::string(reinterpret_cast<const char*>(header), 8) + "norla://slow";
    const Case cases[] = {
        { "silent", "", 0ms },
        { "trickling a whole message", slow_message, 150ms },
        { "stalling mid-message", slow_message.substr(0, 6), 1ms },
    };
    for (const auto& c : cases) {
        test_support::ScratchDir scratch;
        auto channel = std::make_shared<UrlChannel>();
        auto first = become_first(scratch.path(), channel);
        ASSERT_TRUE(first);

        // The peer keeps to its pace until the server hangs up (or 5 s pass).
        std::atomic<bool> hung_up { false };
        // A jthread joins when destroyed, so a failed assertion below cannot leave it using locals
        // that are gone.
        std::jthread peer([&] {
            int fd = connect_to(scratch / "instance.sock");
            auto stop = std::chrono::steady_clock::now() + 5s;
            std::size_t sent = 0;
            while (std::chrono::steady_clock::now() < stop) {
                if (sent < c.bytes.size() && ::send(fd, &c.bytes[sent++], 1, MSG_NOSIGNAL) != 1)
                    break;
                pollfd entry { fd, POLLIN, 0 };
                char byte;
                // The poll both paces the bytes and watches for the hang-up, which shows as a recv
                // of 0.
                if (::poll(&entry, 1, int(std::max(c.interval, 1ms).count())) > 0 && ::recv(fd, &byte, 1, 0) <= 0) {
                    hung_up = true;
                    break;
                }
            }
            ::close(fd);
        });
        std::this_thread::sleep_for(100ms); // the peer is connected and accepted

        const std::vector<std::string> urls = { "norla://auth/callback?code=next" };
        auto outcome = SingleInstance::acquire(scratch.path(), urls, std::make_shared<UrlChannel>());
        ASSERT_TRUE(outcome) << c.name << ": " << outcome.error().to_string();
        EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(*outcome)) << c.name;
        auto batches = drain(*channel);
        // Forwarding succeeded while the slow peer was still connected, and that peer has added no
        // batch.
        ASSERT_EQ(batches.size(), 1u) << c.name;
        EXPECT_EQ(batches[0].urls, urls) << c.name;

        peer.join();
        EXPECT_TRUE(hung_up) << c.name;
        EXPECT_TRUE(drain(*channel).empty()) << c.name << ": a message past its deadline is dropped";
    }
}

// Run by the next test in a process of its own: a second start of the program.
TEST(SingleInstanceSecondProcess, Forward)
{
    const char* folder = std::getenv("NORLA_TEST_FORWARD_FOLDER");
    if (!folder)
        GTEST_SKIP() << "only as the second process of ForwardsFromAnotherProcess";
    auto outcome
        = SingleInstance::acquire(folder, { "norla://auth/callback?code=from-child" }, std::make_shared<UrlChannel>());
    ASSERT_TRUE(outcome) << outcome.error().to_string();
    EXPECT_TRUE(std::holds_alternative<SingleInstance::Forwarded>(*outcome));
}

TEST(SingleInstance, ForwardsFromAnotherProcess)
{
    test_support::ScratchDir scratch;
    auto channel = std::make_shared<UrlChannel>();
    auto first = become_first(scratch.path(), channel);
    ASSERT_TRUE(first);

    const std::string folder_variable = "NORLA_TEST_FORWARD_FOLDER=" + scratch.path().native();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    // The environment holds a bare pointer into folder_variable, which must therefore outlive the
    // spawn.
    env.push_back(const_cast<char*>(folder_variable.c_str()));
    env.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe");
    // Limits the child to the one forwarding test, so it does not run this test and spawn again.
    std::string filter = "--gtest_filter=SingleInstanceSecondProcess.Forward";
    char* argv[] = { program.data(), filter.data(), nullptr };
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto batches = drain(*channel);
    // A skipped child test also exits with 0, so it is this batch that proves the child forwarded.
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].urls, (std::vector<std::string> { "norla://auth/callback?code=from-child" }));
    EXPECT_TRUE(batches[0].forwarded);
}

} // namespace
} // namespace norla
