#pragma once

// Git operations on one repository run one at a time, in the order they were asked for,
// whichever page asks. Two operations that touch the same index or refs at once (a
// commit while a pull merges, a restore while a stage writes the index) would fail on
// index.lock or interleave; queuing them keeps each one's outcome meaningful. Different
// repositories do not wait for each other.
//
// Queued work always runs and always frees the queue, even when the task handed back is
// dropped: dropping it only discards the result. UI thread, except the work itself, which
// runs on the blocking pool.

#include "gui/app.h"
#include "gui/executor.h"
#include "gui/task.h"

#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

namespace workspace {

class RepoOperationQueue {
public:
    // Runs `work()` on the blocking pool after every operation queued earlier for `repo`
    // has finished; the task finishes with its result.
    template<typename F> static auto enqueue(gui::App& app, const std::filesystem::path& repo, F work)
    {
        using R = std::invoke_result_t<F>;
        gui::Promise<R> result;
        auto lanes = of(app);
        const std::string key = lane_key(repo);
        auto shared_work = std::make_shared<F>(std::move(work));
        lanes->submit(key, [result, shared_work, lanes, key] {
            gui::Dispatcher::current()->post_blocking([result, shared_work, lanes, key] {
                if constexpr (std::is_void_v<R>) {
                    (*shared_work)();
                    result.complete();
                } else {
                    result.complete((*shared_work)());
                }
                // After the result, so its continuation runs before the next operation
                // starts and can queue follow-up work behind the ones already waiting.
                if (auto* dispatcher = gui::Dispatcher::current())
                    dispatcher->post_foreground([lanes, key] { lanes->finish(key); });
            });
        });
        return result.task();
    }

    // How many operations are queued or running for `repo`.
    static std::size_t pending(gui::App& app, const std::filesystem::path& repo);

    // The queue's key of a repository path: lexically normal, without a trailing
    // separator, so "a/b/" and "a/./b" share one queue.
    static std::string lane_key(const std::filesystem::path& repo);

    class Lanes {
    public:
        void submit(const std::string& key, std::function<void()> start);
        void finish(const std::string& key);
        std::size_t pending(const std::string& key) const;

    private:
        struct Lane {
            std::deque<std::function<void()>> waiting;
            bool running = false;
        };
        std::map<std::string, Lane> lanes_;
    };

private:
    static std::shared_ptr<Lanes> of(gui::App& app);
    std::shared_ptr<Lanes> lanes_ = std::make_shared<Lanes>();
};

} // namespace workspace
