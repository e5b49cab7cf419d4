#pragma once

// A value shared between threads behind a mutex, with poisoning: when an access ends by
// an exception while holding the lock, the value may be half-changed, so every later
// access is refused and callers fall back to their defaults instead of seeing it.

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace workspace {

template<typename T> class Guarded {
public:
    explicit Guarded(T value = T {})
        : value_(std::move(value))
    {
    }

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Runs `access(value)` under the lock. Returns its result (or true for a void access),
    // or none (false) without running it when the guard is poisoned. An exception thrown
    // by `access` poisons the guard and propagates.
    template<typename F> auto with_lock(F&& access)
    {
        using R = std::invoke_result_t<F, T&>;
        std::lock_guard lock(mutex_);
        if constexpr (std::is_void_v<R>) {
            if (poisoned_)
                return false;
            run(std::forward<F>(access));
            return true;
        } else {
            if (poisoned_)
                return std::optional<R> {};
            return std::optional<R> { run(std::forward<F>(access)) };
        }
    }

    // As `with_lock`, but gives up at once, returning none, when another holder has the lock:
    // for paths that must never wait (a crash handler).
    template<typename F> auto try_with_lock(F&& access) -> std::optional<std::invoke_result_t<F, T&>>
    {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock() || poisoned_)
            return std::nullopt;
        return run(std::forward<F>(access));
    }

    [[nodiscard]] bool is_poisoned() const
    {
        std::lock_guard lock(mutex_);
        return poisoned_;
    }

private:
    template<typename F> decltype(auto) run(F&& access)
    {
        try {
            return std::forward<F>(access)(value_);
        } catch (...) {
            poisoned_ = true;
            throw;
        }
    }

    mutable std::mutex mutex_;
    bool poisoned_ = false;
    T value_;
};

} // namespace workspace
