/*
 * These tests build chains of tasks, promises and timers, then drive them by hand on a headless
 * `App` with a manual clock. Continuations are posted to the main thread, so a chain makes no
 * visible progress until the test advances the clock or runs the app until it parks; only then are
 * the captured locals checked. Whether a chain lives depends on who holds its last task, so tests
 * either keep it in a variable or detach it. The `TimerThread` test stands apart: it uses real
 * time and guards its results with a mutex.
 */
#include "gui/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/app.h"
#include "gui/platform.h"

namespace gui {
namespace {

using namespace std::chrono_literals;

struct Page {
    std::vector<std::string> results;
    Task<void> load;
};

class TaskTest : public testing::Test {
protected:
    TaskTest()
    {
        // The `App` takes ownership of the clock, so the raw pointer is taken before the move and
        // is usable only while `app` lives.
        auto owned = std::make_unique<ManualClock>();
        clock = owned.get();
        app = std::make_unique<App>(std::make_unique<HeadlessPlatform>(), std::move(owned));
    }
    void advance(Duration by)
    {
        // Moving the clock is not enough: a finished timer only posts its continuation, which then
        // needs a turn of the main thread.
        clock->advance(by);
        app->run_until_parked();
    }
    ManualClock* clock;
    std::unique_ptr<App> app;
};

TEST_F(TaskTest, ResultsFlowThroughContinuationsOnTheMainThread)
{
    std::vector<std::string> log;
    // The value goes 20, then 21, then 21 * 2 as "42". The third step returns a task, so the last
    // one waits for that inner task and receives its string. `task` has to stay in scope, since
    // its destructor would cancel the chain.
    auto task = spawn_blocking([] {
        return 20;
    }).then([](int v) {
          return v + 1;
      }).then([](int v) {
            return spawn_background([v] { return std::to_string(v * 2); });
        }).then([&](std::string s) { log.push_back(s); });
    EXPECT_TRUE(log.empty()); // never inline
    app->run_until_parked();
    EXPECT_EQ(log, std::vector<std::string> { "42" });
}

TEST_F(TaskTest, DroppedTaskNeverRunsItsContinuation)
{
    std::atomic<int> work_runs = 0;
    bool continued = false;
    {
        // `task` dies at the end of this block, before the clock moves. Its cancel follows the
        // upstream links back to the timer, so the 10ms deadline passing later starts nothing.
        auto task = timer(10ms)
                        .then([&] {
                            return spawn_background([&] {
                                ++work_runs;
                                return 1;
                            });
                        })
                        .then([&](int) { continued = true; });
    }
    advance(20ms);
    EXPECT_FALSE(continued);
    EXPECT_EQ(work_runs, 0); // the timer's follow-up never started
}

TEST_F(TaskTest, StoringANewTaskCancelsThePreviousOne)
{
    auto page = app->new_entity(Page {});
    for (std::string label : { "first", "second" }) {
        page.update(*app, [&](Page& p, Context<Page>& cx) {
            // The second pass assigns over `load`, which cancels the first task. Both deadlines,
            // 50ms and 10ms, lie within the 100ms advanced below, so without the cancel "first"
            // would also be in the results.
            p.load = timer(label == "first" ? 50ms : 10ms).then(cx.weak_entity(), [label](Page& p, Context<Page>&) {
                p.results.push_back(label);
            });
        });
    }
    advance(100ms);
    EXPECT_EQ(page.read(*app).results, std::vector<std::string> { "second" });
}

TEST_F(TaskTest, LateResultForAReleasedEntityIsDropped)
{
    bool delivered = false;
    {
        auto page = app->new_entity(Page {});
        // Detaching keeps the chain uncancelled when the block ends, so what stops the delivery is
        // the weak entity failing to resolve, not a dropped task.
        spawn_blocking([] {
            return std::string("late");
        }).then(page.downgrade(), [&](Page&, std::string, Context<Page>&) {
              delivered = true;
          }).detach();
    }
    app->run_until_parked();
    EXPECT_FALSE(delivered);
}

TEST_F(TaskTest, TimersFireOnTheManualClockInDeadlineOrder)
{
    std::vector<int> fired;
    // An undetached temporary would be destroyed, and so cancelled, at the end of its own
    // statement.
    timer(30ms).then([&] { fired.push_back(30); }).detach();
    timer(10ms).then([&] { fired.push_back(10); }).detach();
    auto pending = timer(20ms).then([&] { fired.push_back(20); });
    advance(19ms);
    EXPECT_EQ(fired, std::vector<int> { 10 });
    // The clock now stands at exactly 20ms, which shows that a timer fires on its deadline and not
    // only after it.
    advance(1ms);
    EXPECT_EQ(fired, (std::vector<int> { 10, 20 }));
    advance(1h);
    EXPECT_EQ(fired, (std::vector<int> { 10, 20, 30 }));
}

// The timer thread behind timers that must not wake the main thread: its callbacks run
// in time order on a thread of their own, and those not due when it goes are dropped.
TEST(TimerThreadTest, FiresInTimeOrderOffTheCallingThreadAndDropsWhatIsNotDue)
{
    // Guards `fired` and `off_thread`, which the callbacks write on the timer thread.
    std::mutex mutex;
    std::condition_variable fired_all;
    std::vector<int> fired;
    bool off_thread = true;
    bool late_fired = false;
    const auto caller = std::this_thread::get_id();
    {
        TimerThread timers;
        const auto now = std::chrono::steady_clock::now();
        auto record = [&](int n) {
            return [&, n] {
                std::lock_guard lock(mutex);
                fired.push_back(n);
                off_thread = off_thread && std::this_thread::get_id() != caller;
                fired_all.notify_all();
            };
        };
        // Scheduled out of order from one shared `now`, so 10, 20, 30 can only come from sorting
        // by deadline.
        timers.schedule(now + 30ms, record(30));
        timers.schedule(now + 10ms, record(10));
        timers.schedule(now + 20ms, record(20));
        timers.schedule(now + 1h, [&] { late_fired = true; });
        // Declared after `timers`, so the lock is released before `timers` is destroyed.
        std::unique_lock lock(mutex);
        // The predicate covers callbacks that ran before the wait began as well as spurious
        // wakeups; the 10s limit turns a hang into a failure.
        ASSERT_TRUE(fired_all.wait_for(lock, 10s, [&] { return fired.size() == 3; }));
    }
    EXPECT_EQ(fired, (std::vector<int> { 10, 20, 30 }));
    EXPECT_TRUE(off_thread);
    EXPECT_FALSE(late_fired);
}

// Timers off the main thread's loop fire on the manual clock with the others, and are
// told apart from them.
TEST_F(TaskTest, TimersOffTheMainThreadFireOnTheManualClockToo)
{
    std::vector<int> fired;
    clock->schedule_off_main(20ms, [&] { fired.push_back(20); });
    timer(10ms).then([&] { fired.push_back(10); }).detach();
    // Both timers count here, but only the one made by `timer` counts as a main-thread timer
    // below.
    EXPECT_EQ(clock->pending_timers(), 2u);
    EXPECT_EQ(clock->pending_main_thread_timers(), 1u);
    advance(15ms);
    EXPECT_EQ(fired, std::vector<int> { 10 });
    advance(10ms);
    EXPECT_EQ(fired, (std::vector<int> { 10, 20 }));
    EXPECT_EQ(clock->pending_timers(), 0u);
}

TEST_F(TaskTest, DetachedChainRunsWithoutAnOwner)
{
    int result = 0;
    spawn_background([] { return 2; }).then([](int v) { return v * 3; }).then([&](int v) { result = v; }).detach();
    app->run_until_parked();
    EXPECT_EQ(result, 6);
}

// A promise finishes its task from another thread, whether completed before or after the
// continuation was added; once the task is dropped the promise says so and completing it
// runs nothing.
TEST_F(TaskTest, APromiseFinishesItsTaskFromAnyThreadUntilTheTaskIsDropped)
{
    std::vector<std::string> log;
    Promise<std::string> early;
    // Joining before `then` is called fixes the order: the value is stored in the shared state and
    // handed over once a continuation arrives. The copy captured by the thread completes the same
    // task.
    std::thread([early] { early.complete("early"); }).join();
    Promise<std::string> late;
    Task<void> first = early.task().then([&](std::string s) { log.push_back(s); });
    Task<void> second = late.task().then([&](std::string s) { log.push_back(s); });
    app->run_until_parked();
    EXPECT_EQ(log, std::vector<std::string> { "early" });
    std::thread([late] { late.complete("late"); }).join();
    app->run_until_parked();
    EXPECT_EQ(log, (std::vector<std::string> { "early", "late" }));

    Promise<void> dropped;
    bool ran = false;
    Task<void> third = dropped.task().then([&] { ran = true; });
    EXPECT_FALSE(dropped.cancelled());
    // Cancelling the last task reaches the promise's state through the upstream link, so
    // `cancelled` turns true and the later `complete` returns without posting.
    third.cancel();
    EXPECT_TRUE(dropped.cancelled());
    dropped.complete();
    app->run_until_parked();
    EXPECT_FALSE(ran);
}

} // namespace
} // namespace gui
