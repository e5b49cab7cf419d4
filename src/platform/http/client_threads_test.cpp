// Copies of one client sending from many threads at once, as the blocking pool does when
// a page opens, in a program of its own whose threads share a few heaps: memory a thread
// frees is soon another thread's, so a write to freed memory shows as a crash or as the
// allocator's abort instead of passing unseen. With libcurl's connection cache shared
// between the threads (which libcurl does not support), a thread wrote a connection's
// last-used time after another had freed it, and six runs in eight ended that way.

#include "platform/http/client.h"

#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace platform::http;

// Before any thread of the fixture starts: glibc fixes its limit of heaps at the ninth.
struct FewHeaps {
    FewHeaps()
    {
        mallopt(M_ARENA_MAX, 4);
        // Large blocks are unmapped when freed, so a late write to one faults.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    }
};

class HttpClientThreadsTest : public testing::Test {
protected:
    FewHeaps few_heaps;
    test_support::FakeHttpServer server;
    Client client = Client::create().value();
};

TEST_F(HttpClientThreadsTest, CopiesSendingFromManyThreadsAtOnceAllGetTheirAnswers)
{
    constexpr int kThreads = 32;
    constexpr int kRequestsEach = 300;
    server.respond_json("GET", "/ok", R"({"ok":true})");
    std::atomic<int> answered { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([this, &answered] {
            Client copy = client;
            for (int request = 0; request < kRequestsEach; ++request) {
                auto response = copy.send(Request { Method::Get, server.url("/ok") });
                if (response && response->status == 200 && response->body && *response->body == R"({"ok":true})")
                    ++answered;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(answered, kThreads * kRequestsEach);
}

} // namespace
