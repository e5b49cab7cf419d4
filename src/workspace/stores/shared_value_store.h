#pragma once

// A process-wide value that several pages share, held as a global of the UI framework,
// read as a copy and replaced whole. Copies of a store share one value, so background
// code may keep a copy. When the lock was left poisoned, readers get the store's
// fall-back value and writers leave the old value in place. Setting notifies no one:
// writers refresh what shows the value themselves.

#include "gui/app.h"
#include "workspace/core/guarded.h"

#include <memory>
#include <utility>

namespace workspace {

template<typename T> class SharedValueStore {
public:
    explicit SharedValueStore(T initial = T {}, T fallback = T {})
        : state_(std::make_shared<Guarded<T>>(std::move(initial)))
        , fallback_(std::move(fallback))
    {
    }

    // Installs a store holding `initial` as the global.
    static void install(gui::App& app, T initial = T {}) { app.set_global(SharedValueStore(std::move(initial))); }

    [[nodiscard]] static T get(gui::App& app) { return app.global<SharedValueStore>().value(); }
    static void set(gui::App& app, T value) { app.global<SharedValueStore>().replace(std::move(value)); }

    // As `get` and `set`, for a copy of the store held outside the main thread.
    [[nodiscard]] T value() const
    {
        return state_->with_lock([](T& value) { return value; }).value_or(fallback_);
    }
    void replace(T value)
    {
        state_->with_lock([&](T& current) { current = std::move(value); });
    }

    [[nodiscard]] Guarded<T>& shared_state() const { return *state_; }

private:
    std::shared_ptr<Guarded<T>> state_;
    T fallback_;
};

} // namespace workspace
