#include "norla/url_loop.h"

#include "workspace/auth_callback/auth_callback_target.h"

#include "gui/test/test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace norla {
namespace {

using workspace::auth_callback::AuthCallbackTarget;

TEST(UrlLoop, HandsCallbackCodesOnInBatchOrderAsTheyArrive)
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

    // Sent before the loop runs (while the program starts): kept until its first turn.
    channel->send(
        { { "norla://auth/callback?code=a", "https://example.com/", "norla://auth/callback?code=b" }, false });
    start_url_loop(t, channel, [&](gui::App&) { ++activations; });
    EXPECT_TRUE(codes.empty());
    t.run_until_parked();
    EXPECT_EQ(codes, (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(t.clock().pending_timers(), 0u) << "no batch, nothing scheduled";

    // The loop goes on; a batch sent from another thread (as the instance socket's reader
    // sends them) wakes it, and a forwarded batch also brings the window forward.
    std::thread([&] {
        channel->send({ { "norla://auth/callback?code=c" }, true });
        channel->send({ {}, true });
    }).join();
    t.run_until_parked();
    EXPECT_EQ(codes, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(activations, 2);

    // Without a pending sign-in the codes go nowhere.
    AuthCallbackTarget::complete_sign_in(t);
    channel->send({ { "norla://auth/callback?code=d" }, true });
    t.run_until_parked();
    EXPECT_EQ(codes.size(), 3u);
}

} // namespace
} // namespace norla
