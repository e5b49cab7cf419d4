#pragma once

// Whether a sign-in started in this program is waiting for its browser callback. A code
// that arrives through the URL scheme is handed on only while one is: anyone can open a
// norla:// link, so an unasked-for code must never sign the user in to someone else's
// account.

#include <chrono>
#include <optional>

namespace workspace::auth_callback {

class PendingSignIn {
public:
    using Clock = std::chrono::steady_clock;
    // A sign-in not completed by then is considered abandoned.
    static constexpr std::chrono::minutes kLifetime { 10 };

    // The user started a sign-in in the browser (again: the window starts over).
    void start(Clock::time_point now) { started_ = now; }
    // The code exchange finished, well or not; later callbacks are ignored.
    void complete() { started_.reset(); }
    // True from `start` until `complete` or the end of the lifetime.
    bool is_pending(Clock::time_point now) const { return started_ && now >= *started_ && now - *started_ < kLifetime; }

private:
    std::optional<Clock::time_point> started_;
};

} // namespace workspace::auth_callback
