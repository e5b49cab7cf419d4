// Signing in as a user does it: the global bar's button opens the backend's sign-in
// address, the browser's callback reaches the running program through a second start,
// the code is exchanged, the account shows in the global bar and the token sits in the
// keychain; signing out forgets it whatever the backend answers.

#include "norla/single_instance.h"
#include "norla/url_loop.h"

#include "gui/credentials.h"
#include "gui/test/test_app.h"
#include "kit/actions.h"
#include "kit/root.h"
#include "shell/workspace_view.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "workspace/actions/actions.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/sign_in/sign_in.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace norla {
namespace {

using namespace std::chrono_literals;
namespace world = test_support::world;

class SignInTest : public ::testing::Test {
protected:
    SignInTest()
    {
        // HOME and the XDG folders are private before anything computes a path under them.
        git_test::isolate_git_environment();
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (scratch.path() / "data").c_str(), 1);
        ::setenv("API_BASE_URL", backend.base_url().c_str(), 1);
        ::unsetenv("NORLA_PROFILE");
        workspace::register_actions();
        t.app().set_credential_store(keychain);
    }
    ~SignInTest() override { ::unsetenv("API_BASE_URL"); }

    gui::test::TestWindow open()
    {
        auto window = t.open_window<kit::Root>(
            [](gui::Window& window, gui::App& app) {
                kit::init(app);
                workspace::install_workspace_view_globals(app);
                return kit::Root::create(workspace::WorkspaceView::create(window, app), window, app);
            },
            { 1200, 700 });
        t.run_until_parked();
        window.draw();
        return window;
    }

    // A second start of the program with `urls` on its command line.
    void second_start(std::vector<std::string> urls)
    {
        auto outcome = SingleInstance::acquire(scratch.path(), urls, std::make_shared<UrlChannel>());
        ASSERT_TRUE(outcome && std::holds_alternative<SingleInstance::Forwarded>(*outcome));
        t.run_until_parked(); // the URL loop's turn, woken by the forwarded batch
    }

    std::size_t requests_to(std::string_view path) const { return backend.requests_to(path).size(); }
    workspace::AuthState auth() { return workspace::AuthStateStore::get(t); }

    test_support::ScratchDir scratch;
    test_support::FakeBackend backend;
    std::shared_ptr<gui::MemoryCredentialStore> keychain = std::make_shared<gui::MemoryCredentialStore>();
    gui::test::TestApp t;
};

TEST_F(SignInTest, SignsInThroughTheBrowserAndASecondStartThenSignsOutWhateverTheBackendAnswers)
{
    auto window = open();
    // An empty keychain: signed out without asking the backend for an account.
    EXPECT_TRUE(std::holds_alternative<workspace::AuthUnauthenticated>(auth()));
    EXPECT_EQ(requests_to("/users/me"), 0u);
    ASSERT_TRUE(window.find("workspace-global-sign-in"));

    auto channel = std::make_shared<UrlChannel>();
    auto first = SingleInstance::acquire(scratch.path(), {}, channel);
    ASSERT_TRUE(first && std::holds_alternative<std::unique_ptr<SingleInstance>>(*first));
    int brought_forward = 0;
    start_url_loop(t, channel, [&](gui::App&) { ++brought_forward; });

    // A callback nobody here asked for is dropped.
    second_start({ "norla://auth/callback?code=planted" });
    EXPECT_EQ(brought_forward, 1);
    EXPECT_EQ(requests_to("/auth/exchange"), 0u);

    window.simulate_click("workspace-global-sign-in");
    t.run_until_parked();
    ASSERT_EQ(t.platform().opened_urls, (std::vector<std::string> { backend.base_url() + "/auth/desktop/start" }));
    // Where no browser opened, the window shows where to sign in and how to finish by hand.
    window.draw();
    ASSERT_TRUE(window.find("sign-in-address"));
    EXPECT_EQ(window.find("sign-in-address")->text, backend.base_url() + "/auth/desktop/start");
    ASSERT_TRUE(window.find("sign-in-manual"));
    EXPECT_NE(window.find("sign-in-manual")->text.find("norla 'norla://auth/callback?code="), std::string::npos);
    window.simulate_click("sign-in-address-copy");
    EXPECT_EQ(t.app().clipboard().read_text(), backend.base_url() + "/auth/desktop/start");
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", "sign-in-address"));

    second_start({ "norla://auth/callback?code=from-the-browser" });
    ASSERT_EQ(requests_to("/auth/exchange"), 1u);
    EXPECT_EQ(backend.requests_to("/auth/exchange")[0].body, R"({"code":"from-the-browser"})");
    auto state = auth();
    auto* signed_in = std::get_if<workspace::AuthAuthenticated>(&state);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->user.github_login, world::kLogin);
    const auto& entry = keychain->entries().at("norla_auth");
    EXPECT_EQ(entry.user, "bearer");
    EXPECT_EQ(std::string(entry.secret.begin(), entry.secret.end()), world::kToken);
    // The account request carried the new token; the unread count came once.
    EXPECT_EQ(backend.requests_to("/users/me").back().header("Authorization"), "Bearer " + std::string(world::kToken));
    EXPECT_EQ(requests_to("/github/notifications"), 1u);
    EXPECT_GT(workspace::NotificationCountStore::get(t), 0u);
    window.draw();
    EXPECT_FALSE(window.find("workspace-global-sign-in"));
    ASSERT_TRUE(window.find("workspace-auth-menu"));
    EXPECT_FALSE(window.find("sign-in-address"));

    // The same code again, after the sign-in completed, is a replay.
    second_start({ "norla://auth/callback?code=from-the-browser" });
    EXPECT_EQ(requests_to("/auth/exchange"), 1u);

    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", "signed-in-global-bar"));

    // Signing out while the backend fails still forgets the token everywhere.
    backend.respond("POST", "/api/auth/sign-out", 500, R"({"error":"boom"})");
    window.simulate_click("workspace-auth-menu");
    window.draw();
    std::string last;
    for (int i = 0; auto item = window.find("menu-item-" + std::to_string(i)); ++i)
        last = "menu-item-" + std::to_string(i);
    ASSERT_EQ(window.find(last)->text, "Sign out");
    window.simulate_click(last);
    t.run_until_parked();
    EXPECT_EQ(requests_to("/api/auth/sign-out"), 1u);
    EXPECT_TRUE(std::holds_alternative<workspace::AuthUnauthenticated>(auth()));
    EXPECT_TRUE(keychain->entries().empty());
    EXPECT_FALSE(workspace::WorkspaceApi::get(t).bearer_token());
    window.draw();
    EXPECT_TRUE(window.find("workspace-global-sign-in"));
}

TEST_F(SignInTest, ATokenInTheKeychainSignsInAtStart)
{
    const std::string token(world::kToken);
    (void)keychain->write_credentials("norla_auth", "bearer", std::vector<std::uint8_t>(token.begin(), token.end()));
    // The development profile keeps its own entry, which this profile never reads.
    (void)keychain->write_credentials("norla_auth.dev", "bearer", { 'x' });
    t.run_until_parked();

    (void)open();
    auto state = auth();
    auto* signed_in = std::get_if<workspace::AuthAuthenticated>(&state);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->user.github_login, world::kLogin);
    ASSERT_EQ(requests_to("/users/me"), 1u);
    EXPECT_EQ(backend.requests_to("/users/me")[0].header("Authorization"), "Bearer " + token);
}

TEST_F(SignInTest, ARefusedAccountRequestAtStartSignsOutButKeepsTheTokenForTheNextStart)
{
    (void)keychain->write_credentials("norla_auth", "bearer", { 't', 'o', 'k' });
    t.run_until_parked();
    backend.respond("GET", "/users/me", 503, R"({"error":"down"})");

    (void)open();
    EXPECT_TRUE(std::holds_alternative<workspace::AuthUnauthenticated>(auth()));
    EXPECT_TRUE(keychain->entries().contains("norla_auth"));
    EXPECT_EQ(workspace::WorkspaceApi::get(t).bearer_token(), "tok");
}

TEST_F(SignInTest, WithoutASecretServiceTheSignInLastsThisRunAndTheUserIsTold)
{
    const std::string reason = "secret service: org.freedesktop.DBus.Error.ServiceUnknown: The name "
                               "org.freedesktop.secrets was not provided by any .service files";
    keychain->set_failure(reason);
    auto window = open();
    EXPECT_TRUE(std::holds_alternative<workspace::AuthUnauthenticated>(auth()));

    workspace::auth_callback::AuthCallbackTarget::start_sign_in(t);
    ASSERT_TRUE(workspace::auth_callback::AuthCallbackTarget::handle_auth_code(t, "code"));
    t.run_until_parked();
    EXPECT_TRUE(std::holds_alternative<workspace::AuthAuthenticated>(auth()));
    EXPECT_TRUE(keychain->entries().empty());
    auto notifications = kit::root_of(window.window(), t)->read(t).notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, "Sign-in not remembered");
    // What it means in one sentence; the keyring's own words only on request.
    EXPECT_EQ(notifications[0].message.find("DBus"), std::string::npos) << notifications[0].message;
    EXPECT_NE(notifications[0].message.find("sign in again"), std::string::npos) << notifications[0].message;
    window.draw();
    EXPECT_FALSE(window.find("sign-in-keyring-reason"));
    window.simulate_click("sign-in-keyring-details");
    window.draw();
    ASSERT_TRUE(window.find("sign-in-keyring-reason"));
    EXPECT_EQ(window.find("sign-in-keyring-reason")->text, reason);
    EXPECT_TRUE(window.find("sign-in-keyring-reason-copy"));
    window.simulate_click("sign-in-keyring-details");
    window.draw();
    EXPECT_FALSE(window.find("sign-in-keyring-reason"));
}

} // namespace
} // namespace norla
