#include "norla/url_loop.h"

#include "workspace/auth_callback/auth_callback_target.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace norla {
namespace {

using workspace::auth_callback::AuthCallbackTarget;

TEST(UrlLoop, HandsCallbackCodesOnInBatchOrderEvery200Milliseconds)
{
    unsetenv("NORLA_PROFILE");
    gui::test::TestApp t;
    std::vector<std::string> codes;
    AuthCallbackTarget::register_sign_in(t,
        { .start_sign_in = [](gui::App&) { return true; },
            .handle_auth_code =
                [&](gui::App&, const std::string& code) {
                    codes.push_back(code);
                    return true;
                },
            .sign_out = {} });
    AuthCallbackTarget::start_sign_in(t);
    int activations = 0;
    auto channel = std::make_shared<UrlChannel>();

    // Sent before the loop runs (while the program starts): kept until the first tick.
    channel->send(
        { { "norla://auth/callback?code=a", "https://example.com/", "norla://auth/callback?code=b" }, false });
    start_url_loop(t, channel, [&](gui::App&) { ++activations; });
    t.advance_clock(std::chrono::milliseconds(199));
    EXPECT_TRUE(codes.empty());
    t.advance_clock(std::chrono::milliseconds(1));
    EXPECT_EQ(codes, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(activations, 0);

    // The loop goes on; a forwarded batch also brings the window forward.
    channel->send({ { "norla://auth/callback?code=c" }, true });
    channel->send({ {}, true });
    t.advance_clock(std::chrono::milliseconds(200));
    EXPECT_EQ(codes, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(activations, 2);

    // Without a pending sign-in the codes go nowhere.
    AuthCallbackTarget::complete_sign_in(t);
    channel->send({ { "norla://auth/callback?code=d" }, true });
    t.advance_clock(std::chrono::milliseconds(200));
    EXPECT_EQ(codes.size(), 3u);
}

} // namespace
} // namespace norla
