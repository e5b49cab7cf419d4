#pragma once

// `Task<T>`: the result of work that finishes later. Continuations added with `then` run
// on the main thread. Dropping (or overwriting) a task cancels it: its continuations never
// run, and work that has not started yet is skipped; work already running finishes and
// its answer is discarded. `detach()` lets a task run to the end without an owner.
//
// Results reach UI state through `then(weak_entity, fn)`, which updates the entity only
// if it still exists, so late answers of a closed page are dropped quietly.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "gui/clock.h"
#include "gui/executor.h"

namespace gui {

class App;
template<typename T> class WeakEntity;
template<typename T> class Context;
template<typename T> class Task;

namespace detail {

template<typename T> using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template<typename T> struct IsTask : std::false_type {
};
template<typename T> struct IsTask<Task<T>> : std::true_type {
    using Value = T;
};

struct TaskStateBase {
    virtual ~TaskStateBase() = default;
    std::atomic<bool> cancelled = false;
    std::mutex mutex;
    // Ownership runs forwards (producer -> state -> continuation -> next state); these
    // back links only let a cancel reach the work that feeds this task.
    std::weak_ptr<TaskStateBase> upstream; // the task whose result feeds this one
    std::weak_ptr<TaskStateBase> inner; // a task returned by a continuation

    void cancel()
    {
        cancelled = true;
        std::shared_ptr<TaskStateBase> up, in;
        {
            std::lock_guard lock(mutex);
            up = upstream.lock();
            in = inner.lock();
            drop_continuation();
        }
        if (up)
            up->cancel();
        if (in)
            in->cancel();
    }
    virtual void drop_continuation() = 0;
};

template<typename T> struct TaskState final : TaskStateBase, std::enable_shared_from_this<TaskState<T>> {
    std::optional<Stored<T>> value;
    std::function<void(Stored<T>)> continuation;

    void drop_continuation() override { continuation = nullptr; }

    // Any thread. Hands the value to the continuation on the main thread.
    void complete(Stored<T> result)
    {
        std::function<void(Stored<T>)> next;
        {
            std::lock_guard lock(mutex);
            if (cancelled)
                return;
            if (!continuation) {
                value = std::move(result);
                return;
            }
            next = std::move(continuation);
        }
        post(std::move(next), std::move(result));
    }

    // Main thread. Continuations always run on a later turn, never inline.
    void set_continuation(std::function<void(Stored<T>)> next)
    {
        std::optional<Stored<T>> ready;
        {
            std::lock_guard lock(mutex);
            if (!value) {
                continuation = std::move(next);
                return;
            }
            ready = std::move(value);
            value.reset();
        }
        post(std::move(next), std::move(*ready));
    }

    void post(std::function<void(Stored<T>)> next, Stored<T> result)
    {
        auto* dispatcher = Dispatcher::current();
        if (!dispatcher)
            return;
        dispatcher->post_foreground(
            [self = this->shared_from_this(), next = std::move(next), result = std::move(result)]() mutable {
                if (!self->cancelled)
                    next(std::move(result));
            });
    }
};

App& current_app();

template<typename F, typename T> decltype(auto) invoke_with(F& f, Stored<T>&& value)
{
    if constexpr (std::is_void_v<T>)
        return f();
    else
        return f(std::move(value));
}

template<typename F, typename T>
using ThenResult = std::conditional_t<std::is_void_v<T>, std::invoke_result<F>, std::invoke_result<F, T>>::type;

} // namespace detail

template<typename T> class [[nodiscard]] Task {
public:
    using Value = T;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state)
        : state_(std::move(state))
    {
    }
    Task(Task&&) noexcept = default;
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~Task() { cancel(); }

    // True when this task owns work (not default-constructed, detached or moved from).
    bool is_active() const { return state_ != nullptr; }

    void cancel()
    {
        if (auto state = std::move(state_))
            state->cancel();
    }

    // Lets the work and its continuations run without an owner.
    void detach() && { state_.reset(); }

    // Runs `f(value)` (or `f()` for void) on the main thread when this task finishes.
    // If `f` returns a task, the result waits for that task too.
    template<typename F> auto then(F f) &&
    {
        using R = detail::ThenResult<F, T>;
        if constexpr (detail::IsTask<R>::value) {
            using U = typename detail::IsTask<R>::Value;
            auto next = std::make_shared<detail::TaskState<U>>();
            next->upstream = state_;
            state_->set_continuation([f = std::move(f), next](detail::Stored<T> value) mutable {
                if (next->cancelled)
                    return;
                R inner = detail::invoke_with<F, T>(f, std::move(value));
                Task<void> forward = std::move(inner).then([next](auto&&... result) {
                    next->complete(detail::Stored<U> { std::forward<decltype(result)>(result)... });
                });
                {
                    std::lock_guard lock(next->mutex);
                    next->inner = forward.state_;
                }
                std::move(forward).detach();
            });
            state_.reset();
            return Task<U>(std::move(next));
        } else {
            auto next = std::make_shared<detail::TaskState<R>>();
            next->upstream = state_;
            state_->set_continuation([f = std::move(f), next](detail::Stored<T> value) mutable {
                if (next->cancelled)
                    return;
                if constexpr (std::is_void_v<R>) {
                    detail::invoke_with<F, T>(f, std::move(value));
                    next->complete({});
                } else {
                    next->complete(detail::invoke_with<F, T>(f, std::move(value)));
                }
            });
            state_.reset();
            return Task<R>(std::move(next));
        }
    }

    // Runs `f(entity, value, cx)` (or `f(entity, cx)` for void) inside an update of the
    // entity if it still exists; otherwise nothing happens and the task never finishes.
    template<typename E, typename F> auto then(WeakEntity<E> weak, F f) &&
    {
        return std::move(*this).then([weak = std::move(weak), f = std::move(f)](auto&&... value) mutable {
            (void)weak.update(detail::current_app(),
                [&](E& entity, Context<E>& cx) { f(entity, std::forward<decltype(value)>(value)..., cx); });
        });
    }

private:
    template<typename> friend class Task;
    std::shared_ptr<detail::TaskState<T>> state_;
};

// The producing side of a task, for work that finishes outside `spawn_*` (an event a
// watch waits for, a dialog's answer, a queue's turn): the producer keeps the promise (a
// copy shares it) and completes it once, from any thread; `task()` gives the one task it
// finishes. Completing it after that task was dropped does nothing.
template<typename T> class Promise {
public:
    Promise()
        : state_(std::make_shared<detail::TaskState<T>>())
    {
    }

    // The task this promise finishes; taken once.
    Task<T> task() const { return Task<T>(state_); }

    void complete() const requires std::is_void_v<T> { state_->complete({}); }
    void complete(detail::Stored<T> value) const requires(!std::is_void_v<T>) { state_->complete(std::move(value)); }

    // Whether the task was dropped: work not yet done for it may be skipped.
    bool cancelled() const { return state_->cancelled; }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// A task that is already finished.
template<typename T> Task<std::decay_t<T>> ready(T&& value)
{
    auto state = std::make_shared<detail::TaskState<std::decay_t<T>>>();
    state->complete(std::forward<T>(value));
    return Task<std::decay_t<T>>(std::move(state));
}
Task<void> ready();

namespace detail {
template<typename F> auto spawn_on(void (Dispatcher::*post)(std::function<void()>), F f)
{
    using R = std::invoke_result_t<F>;
    auto state = std::make_shared<TaskState<R>>();
    auto* dispatcher = Dispatcher::current();
    (dispatcher->*post)([state, f = std::move(f)]() mutable {
        if (state->cancelled)
            return;
        if constexpr (std::is_void_v<R>) {
            f();
            state->complete({});
        } else {
            state->complete(f());
        }
    });
    return Task<R>(std::move(state));
}
} // namespace detail

// Runs CPU work on the background pool.
template<typename F> auto spawn_background(F f)
{
    return detail::spawn_on(&Dispatcher::post_background, std::move(f));
}

// Runs a call that waits (network, git, files) on the blocking pool.
template<typename F> auto spawn_blocking(F f)
{
    return detail::spawn_on(&Dispatcher::post_blocking, std::move(f));
}

// Runs a picture's load (fetch and decode, or finding its address) on the image pool,
// where a hanging one never holds up the blocking pool's calls.
template<typename F> auto spawn_image_load(F f)
{
    return detail::spawn_on(&Dispatcher::post_image_load, std::move(f));
}

// Runs `f` on the main thread on a later turn.
template<typename F> auto spawn_foreground(F f)
{
    return detail::spawn_on(&Dispatcher::post_foreground, std::move(f));
}

// Finishes after `delay` on the application's clock.
Task<void> timer(Duration delay);

} // namespace gui
