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
    std::vector<std::string> exchanged;
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "early")); // no handler, nothing pending

    AuthCallbackTarget::set_handler(t, [&](gui::App&, const std::string& code) { exchanged.push_back(code); });
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "unasked"));

    AuthCallbackTarget::start_sign_in(t);
    t.advance_clock(5min);
    EXPECT_TRUE(AuthCallbackTarget::handle_auth_code(t, "first"));
    EXPECT_TRUE(AuthCallbackTarget::handle_auth_code(t, "second"));
    AuthCallbackTarget::complete_sign_in(t);
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "replayed"));

    AuthCallbackTarget::start_sign_in(t);
    t.advance_clock(10min);
    EXPECT_FALSE(AuthCallbackTarget::handle_auth_code(t, "late"));
    EXPECT_EQ(exchanged, (std::vector<std::string> { "first", "second" }));
}

} // namespace
} // namespace workspace::auth_callback
