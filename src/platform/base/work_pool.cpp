#include "platform/base/work_pool.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// Posting happens under the lock, so that once an install has ended no job reaches its
// pool, which may then be destroyed.
std::mutex pools_mutex;
WorkPool* pools[2] = { nullptr, nullptr };

WorkPool*& installed(PartsPool kind)
{
    return pools[kind == PartsPool::Compute ? 0 : 1];
}

// The parts of one call. Jobs hold it by shared pointer: a job that starts after the call
// returned finds no part left and touches nothing of the caller's.
struct Parts {
    const std::function<void(std::size_t)>* part = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable all_done;
    std::size_t done = 0;
    std::exception_ptr error; // the first a part threw

    // Takes and runs parts until none is left.
    void work()
    {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            std::exception_ptr thrown;
            try {
                (*part)(i);
            } catch (...) {
                thrown = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            if (thrown && !error)
                error = std::move(thrown);
            if (++done == count)
                all_done.notify_all();
        }
    }

    void wait_all()
    {
        std::unique_lock lock(mutex);
        all_done.wait(lock, [this] { return done == count; });
    }
};

// Posts up to `jobs` runs of `job` to the installed pool, no more than it has threads.
void post_jobs(PartsPool kind, std::size_t jobs, const std::function<void()>& job)
{
    const std::lock_guard lock(pools_mutex);
    WorkPool* pool = installed(kind);
    if (!pool)
        return;
    jobs = std::min(jobs, pool->thread_count());
    try {
        for (std::size_t i = 0; i < jobs; ++i)
            pool->post(job);
    } catch (const std::exception&) {
        // A pool that cannot start a thread: the calling thread takes the parts left.
    }
}

} // namespace

UsePartsPool::UsePartsPool(PartsPool kind, WorkPool& pool)
    : kind_(kind)
    , pool_(&pool)
{
    const std::lock_guard lock(pools_mutex);
    previous_ = std::exchange(installed(kind), &pool);
}

UsePartsPool::~UsePartsPool()
{
    const std::lock_guard lock(pools_mutex);
    assert(installed(kind_) == pool_ && "installs end in the reverse order of their start");
    installed(kind_) = previous_;
}

void run_parts(PartsPool kind, std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& part)
{
    if (count == 0)
        return;
    auto parts = std::make_shared<Parts>();
    parts->part = &part;
    parts->count = count;
    const std::size_t helpers = std::min(count, std::max<std::size_t>(max_threads, 1)) - 1;
    if (helpers > 0)
        post_jobs(kind, helpers, [parts] { parts->work(); });
    parts->work();
    parts->wait_all();
    if (parts->error)
        std::rethrow_exception(parts->error);
}

} // namespace platform
