#pragma once

// A process-wide value that several pages share, read as a copy and replaced whole.
// Copies of a store share one value. When the lock was left poisoned, readers get the
// store's fall-back value and writers leave the old value in place. Setting notifies no
// one: writers refresh what shows the value themselves.

#include "workspace/core/guarded.h"

#include <memory>
#include <utility>

namespace workspace {

template <typename T>
class SharedValueStore {
public:
    explicit SharedValueStore(T initial = T {}, T fallback = T {})
        : state_(std::make_shared<Guarded<T>>(std::move(initial)))
        , fallback_(std::move(fallback))
    {
    }

    [[nodiscard]] T get() const { return state_->with_lock([](T& value) { return value; }).value_or(fallback_); }

    void set(T value)
    {
        state_->with_lock([&](T& current) { current = std::move(value); });
    }

    [[nodiscard]] Guarded<T>& shared_state() const { return *state_; }

private:
    std::shared_ptr<Guarded<T>> state_;
    T fallback_;
};

} // namespace workspace
