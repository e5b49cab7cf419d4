#pragma once

// An unbounded channel with many senders and one receiver. Sending after the receiver is
// gone drops the value. Any thread.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace terminal {

template<typename T> class Channel {
    struct State {
        std::mutex mutex;
        std::deque<T> values;
        bool receiver_gone = false;
        std::function<void()> on_first_value;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> state)
            : state_(std::move(state))
        {
        }
        // False when the receiver is gone (the value is dropped).
        bool send(T value) const
        {
            std::lock_guard lock(state_->mutex);
            if (state_->receiver_gone)
                return false;
            state_->values.push_back(std::move(value));
            // Under the lock, so that it never runs once the receiver is gone.
            if (state_->values.size() == 1 && state_->on_first_value)
                state_->on_first_value();
            return true;
        }

    private:
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<State> state)
            : state_(std::move(state))
        {
        }
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&&) noexcept = default;
        ~Receiver()
        {
            if (!state_)
                return;
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            state_->values.clear();
            state_->on_first_value = nullptr;
        }

        // Called, on the sender's thread and with the channel locked, whenever a value
        // arrives in an empty channel: a receiver that drains the channel at each call
        // hears of every new value without polling. It must not touch the channel.
        void set_on_first_value(std::function<void()> notify)
        {
            std::lock_guard lock(state_->mutex);
            state_->on_first_value = std::move(notify);
        }

        // The oldest value, or nothing when the channel is empty. Never blocks.
        std::optional<T> try_receive()
        {
            std::lock_guard lock(state_->mutex);
            if (state_->values.empty())
                return std::nullopt;
            T value = std::move(state_->values.front());
            state_->values.pop_front();
            return value;
        }

    private:
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make()
    {
        auto state = std::make_shared<State>();
        return { Sender(state), Receiver(state) };
    }
};

} // namespace terminal
