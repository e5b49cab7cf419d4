#pragma once

// `Subscription`: keeps a callback registered while it lives. Store it in a field of the
// subscriber; dropping it unregisters. Safe to drop after the app is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gui {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe)
        : unsubscribe_(std::move(unsubscribe))
    {
    }
    Subscription(Subscription&& other) noexcept
        : unsubscribe_(std::exchange(other.unsubscribe_, nullptr))
    {
    }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            unsubscribe_ = std::exchange(other.unsubscribe_, nullptr);
        }
        return *this;
    }
    ~Subscription() { reset(); }

    // Keeps the callback for the life of what it observes.
    void detach() { unsubscribe_ = nullptr; }
    void reset()
    {
        if (auto unsubscribe = std::exchange(unsubscribe_, nullptr))
            unsubscribe();
    }

private:
    std::function<void()> unsubscribe_;
};

namespace detail {

// Callbacks grouped by key. Firing takes a snapshot, so callbacks may add or remove
// subscriptions while they run; a removed callback is never called afterwards.
template<typename Key, typename Callback> class SubscriberSet {
public:
    struct Entry {
        Callback callback;
        bool active = true;
    };

    Subscription insert(const Key& key, Callback callback)
    {
        auto entry = std::make_shared<Entry>(Entry { std::move(callback) });
        state_->map[key].push_back(entry);
        std::weak_ptr<State> weak_state = state_;
        return Subscription([weak_state, key, weak_entry = std::weak_ptr<Entry>(entry)] {
            auto entry = weak_entry.lock();
            if (entry)
                entry->active = false;
            auto state = weak_state.lock();
            if (!state)
                return;
            auto found = state->map.find(key);
            if (found == state->map.end())
                return;
            std::erase_if(found->second, [&](const auto& e) { return e == entry || !e->active; });
            if (found->second.empty())
                state->map.erase(found);
        });
    }

    std::vector<std::shared_ptr<Entry>> snapshot(const Key& key) const
    {
        auto found = state_->map.find(key);
        if (found == state_->map.end())
            return {};
        return found->second;
    }

    bool empty(const Key& key) const { return !state_->map.contains(key); }
    void clear() { state_->map.clear(); }

private:
    struct State {
        std::unordered_map<Key, std::vector<std::shared_ptr<Entry>>> map;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace detail
} // namespace gui
