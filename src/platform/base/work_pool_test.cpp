#include "platform/base/work_pool.h"

#include "platform/base/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// Which threads ran a call's parts, and how often each part ran.
struct Record {
    explicit Record(std::size_t parts)
        : runs(parts)
    {
    }

    void run(std::size_t part)
    {
        ++runs[part];
        const std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    }

    bool each_ran_once() const
    {
        for (const auto& count : runs)
            if (count != 1)
                return false;
        return true;
    }

    std::vector<std::atomic<int>> runs;
    std::mutex mutex;
    std::set<std::thread::id> threads;
};

TEST(RunParts, WithoutAPoolRunsEveryPartOnTheCallingThread)
{
    Record record(10);
    run_parts(PartsPool::Compute, 10, 4, [&](std::size_t i) { record.run(i); });
    EXPECT_TRUE(record.each_ran_once());
    EXPECT_EQ(record.threads, std::set { std::this_thread::get_id() });
    run_parts(PartsPool::Compute, 0, 4, [](std::size_t) { FAIL() << "no part to run"; });
}

// Parts that take a while, on a pool of two threads: the calling thread and the pool's
// threads share them, and no thread besides them runs one, however many parts there are.
TEST(RunParts, SharesThePartsWithThePoolAndNoOtherThread)
{
    ThreadPool pool(2);
    const UsePartsPool use(PartsPool::Compute, pool);
    Record record(48);
    run_parts(PartsPool::Compute, 48, 48, [&](std::size_t i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        record.run(i);
    });
    EXPECT_TRUE(record.each_ran_once());
    EXPECT_TRUE(record.threads.contains(std::this_thread::get_id()));
    EXPECT_LE(record.threads.size(), 3u) << "parts ran on threads outside the pool";
    // Parts of the other kind stay on the calling thread: no blocking pool is installed.
    Record blocking(4);
    run_parts(PartsPool::Blocking, 4, 4, [&](std::size_t i) { blocking.run(i); });
    EXPECT_EQ(blocking.threads, std::set { std::this_thread::get_id() });
}

// A call never waits for a job to start: made on the only thread of its pool, or while
// every thread of the pool is busy until the call returns, it runs its parts itself. A
// call that posted its parts and waited for them would wait for ever.
TEST(RunParts, EndsOnThePoolsOwnThreadAndOnABusyPool)
{
    {
        Record record(8);
        std::promise<std::thread::id> ran_on;
        ThreadPool pool(1);
        const UsePartsPool use(PartsPool::Compute, pool);
        pool.post([&] {
            run_parts(PartsPool::Compute, 8, 8, [&](std::size_t i) { record.run(i); });
            ran_on.set_value(std::this_thread::get_id());
        });
        const std::thread::id pool_thread = ran_on.get_future().get();
        EXPECT_TRUE(record.each_ran_once());
        EXPECT_EQ(record.threads, std::set { pool_thread });
    }
    {
        std::latch released(1);
        std::latch busy(2);
        ThreadPool pool(2);
        const UsePartsPool use(PartsPool::Blocking, pool);
        for (int i = 0; i < 2; ++i)
            pool.post([&] {
                busy.count_down();
                released.wait();
            });
        busy.wait();
        Record record(8);
        run_parts(PartsPool::Blocking, 8, 8, [&](std::size_t i) { record.run(i); });
        released.count_down();
        EXPECT_TRUE(record.each_ran_once());
        EXPECT_EQ(record.threads, std::set { std::this_thread::get_id() });
    }
}

// A part that throws leaves the others to run, and the call throws once all returned.
TEST(RunParts, AThrowingPartLetsTheOthersRun)
{
    ThreadPool pool(2);
    const UsePartsPool use(PartsPool::Compute, pool);
    Record record(16);
    EXPECT_THROW(run_parts(PartsPool::Compute, 16, 4,
                     [&](std::size_t i) {
                         record.run(i);
                         if (i % 5 == 0)
                             throw std::runtime_error("part " + std::to_string(i));
                     }),
        std::runtime_error);
    EXPECT_TRUE(record.each_ran_once());
}

// A part that runs parts of its own on the same small pool ends too.
TEST(RunParts, NestedCallsOnASmallPoolEnd)
{
    ThreadPool pool(2);
    const UsePartsPool use(PartsPool::Compute, pool);
    std::atomic<int> inner { 0 };
    run_parts(PartsPool::Compute, 6, 6,
        [&](std::size_t) { run_parts(PartsPool::Compute, 6, 6, [&](std::size_t) { ++inner; }); });
    EXPECT_EQ(inner, 36);
}

} // namespace
} // namespace platform
