#pragma once

// The parallel parts of one call (the pieces of a long Markdown text, the folders of a
// status scan) run on the process's pools, not on threads started for the call: the
// application installs its pools here, and `run_parts` shares a call's parts between the
// calling thread and jobs of the pool it names. A call made on a pool's own thread, or
// while all its threads are busy, still ends: the calling thread takes parts itself and
// never waits for a job to start.

#include <cstddef>
#include <functional>

namespace platform {

// Runs jobs on threads of its own. A job may run late, or never when the pool stops first.
// Posting is thread-safe.
class WorkPool {
public:
    virtual ~WorkPool() = default;
    virtual void post(std::function<void()> job) = 0;
    // How many jobs it runs at once at most.
    [[nodiscard]] virtual std::size_t thread_count() const = 0;
};

// The pool a call's parts run on: CPU work, or work that waits on the file system, which
// must not hold up CPU work.
enum class PartsPool { Compute, Blocking };

// While alive, the parts `run_parts` gives to `kind` run on `pool`; the one installed
// before comes back when it ends, and from then on no part is posted to `pool` any more.
// Installs of one kind nest: each ends before the one made before it. Any thread.
class UsePartsPool {
public:
    UsePartsPool(PartsPool kind, WorkPool& pool);
    ~UsePartsPool();
    UsePartsPool(const UsePartsPool&) = delete;
    UsePartsPool& operator=(const UsePartsPool&) = delete;

private:
    PartsPool kind_;
    WorkPool* pool_;
    WorkPool* previous_;
};

// Runs `part(i)` once for each i below `count` and returns when every part has returned:
// on the calling thread and on up to `max_threads - 1` jobs of the `kind` pool (with none
// installed, all on the calling thread). The calling thread takes parts until none is
// left, then waits only for the parts other threads have begun. Parts run side by side in
// any order and must not wait for one another. When parts throw, the others still run and
// the call throws the first exception once all have returned. Any thread.
void run_parts(
    PartsPool kind, std::size_t count, std::size_t max_threads, const std::function<void(std::size_t)>& part);

} // namespace platform
