/*
 * Checks that a sign-in counts as pending only within its time window, and that callback codes
 * reach the service only in that window. The first test passes hand-made time points to
 * PendingSignIn; the second uses the static AuthCallbackTarget calls on a test app whose clock it
 * advances. Its steps share one app and one call list, so each step depends on the state the
 * earlier ones left.
 */
#include "workspace/auth_callback/auth_callback_target.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace workspace::auth_callback {
namespace {

using namespace std::chrono_literals;

TEST(PendingSignIn, IsPendingFromStartUntilCompletedOrTenMinutesPassed)
{
    const PendingSignIn::Clock::time_point t0 { 1h };
    PendingSignIn sign_in;
    EXPECT_FALSE(sign_in.is_pending(t0)); // never started

    sign_in.start(t0);
    EXPECT_TRUE(sign_in.is_pending(t0));
    EXPECT_TRUE(sign_in.is_pending(t0 + 9min + 59s));
    // The window is half-open: exactly 10 minutes after the start is already too late.
    EXPECT_FALSE(sign_in.is_pending(t0 + 10min));
    EXPECT_FALSE(sign_in.is_pending(t0 - 1s));

    // Starting again opens a new window; completing closes it at once.
    sign_in.start(t0 + 20min);
    EXPECT_TRUE(sign_in.is_pending(t0 + 25min));
    sign_in.complete();
    EXPECT_FALSE(sign_in.is_pending(t0 + 25min));
}

TEST(AuthCallbackTarget, HandsCodesOnOnlyWhileASignInStartedHereIsPending)
{
    gui::test::TestApp t;
    std::vector<std::string> calls;
    bool service_alive = true;
    // `name` is captured by value because the parameter is gone once `hook` returns;
    // `service_alive` is captured by reference, so changing it later affects hooks already
    // registered.
    auto hook = [&](std::string name) {
        return [&, name](gui::App&) {
            calls.push_back(name);
            return service_alive;
        };
    };
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "early")); // no service, nothing pending
    AuthCallbackTarget::start_sign_in(t); // no service: nothing becomes pending
    AuthCallbackTarget::register_sign_in(t,
        { .start_sign_in = hook("start"),
            .handle_auth_code =
                [&](gui::App&, const std::string& code) {
                    calls.push_back("code " + code);
                    return service_alive;
                },
            .sign_out = hook("sign out") });
    // The handler exists now, so this refusal comes from the pending state alone.
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "early"));
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "unasked"));

    AuthCallbackTarget::start_sign_in(t);
    t.advance_clock(5min);
    EXPECT_TRUE(AuthCallbackTarget::handle_auth_code(t, "first"));
    // Handing a code on does not end the pending state; `complete_sign_in` below does.
    EXPECT_TRUE(AuthCallbackTarget::handle_auth_code(t, "second")); // replaces the first exchange
    AuthCallbackTarget::complete_sign_in(t);
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "replayed"));

    AuthCallbackTarget::start_sign_in(t);
    t.advance_clock(10min);
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "late"));

    // Signing out abandons a sign-in that waits for its browser.
    AuthCallbackTarget::start_sign_in(t);
    AuthCallbackTarget::sign_out(t);
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "after sign-out"));

    // A service that is gone leaves nothing pending.
    service_alive = false;
    AuthCallbackTarget::start_sign_in(t);
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "orphan"));
    // Refused codes leave no entry, since the pending check comes before the hook call.
    EXPECT_EQ(calls,
        (std::vector<std::string> { "start", "code first", "code second", "start", "start", "sign out", "start" }));
}

} // namespace
} // namespace workspace::auth_callback
