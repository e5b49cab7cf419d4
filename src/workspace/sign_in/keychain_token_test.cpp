// The sign-in token in a real Secret Service: the program runs itself again on a private
// session bus with a keyring daemon of its own, unlocked, so the machine's keyring is
// never touched. There the sign-in service stores the token of a sign-in, a service
// installed later (the next start) reads it back and signs in, and signing out deletes it.

#include "workspace/sign_in/sign_in.h"

#include "gui/div.h"
#include "gui/platform/keychain.h"
#include "gui/test/test_app.h"
#include "kit/actions.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace workspace::sign_in {
namespace {

namespace world = test_support::world;
using auth_callback::AuthCallbackTarget;

// Starts the keyring daemon on the bus dbus-run-session made, then runs the test again;
// when the daemon cannot start, the reason goes along and the test skips with it.
constexpr const char* kSession = R"sh(
mkdir -p "$HOME/run" && chmod 700 "$HOME/run"
export XDG_RUNTIME_DIR="$HOME/run" NORLA_KEYRING_SESSION=1
if ! printf 'norla-test' | gnome-keyring-daemon --unlock --components=secrets >"$HOME/daemon.log" 2>&1; then
    export NORLA_KEYRING_UNAVAILABLE="gnome-keyring-daemon did not start: $(head -c 300 "$HOME/daemon.log")"
fi
exec "$0" --gtest_filter='KeychainToken.*'
)sh";

template<typename Done> bool pump_until(gui::test::TestApp& t, Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        t.run_until_parked();
    }
    return done();
}

TEST(KeychainToken, StoredReadBackAndDeletedInARealSecretService)
{
    gui::test::TestApp t;
    if (!std::getenv("NORLA_KEYRING_SESSION")) {
        test_support::ScratchDir home;
        QProcess session;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", QString::fromStdString(home.path().string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home.path() / "data").string()));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.path() / "config").string()));
        session.setProcessEnvironment(env);
        session.setProcessChannelMode(QProcess::MergedChannels);
        session.start("dbus-run-session",
            { "--", "sh", "-c", kSession,
                QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()) });
        if (!session.waitForStarted(10000))
            GTEST_SKIP() << "dbus-run-session cannot start: " << session.errorString().toStdString();
        ASSERT_TRUE(session.waitForFinished(50000)) << "the keyring session did not end";
        std::string output = session.readAll().toStdString();
        if (auto skipped = output.find("gnome-keyring-daemon did not start"); skipped != std::string::npos)
            GTEST_SKIP() << output.substr(skipped, output.find('\n', skipped) - skipped);
        EXPECT_EQ(session.exitCode(), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    if (const char* reason = std::getenv("NORLA_KEYRING_UNAVAILABLE"))
        GTEST_SKIP() << reason;

    // In the private session.
    ::unsetenv("NORLA_PROFILE");
    test_support::FakeBackend backend;
    kit::init(t);
    t.app().set_credential_store(gui::create_keychain_store());
    auto client = api::ApiClient::with_base_url(backend.base_url());
    ASSERT_TRUE(client);
    t.app().set_global(WorkspaceApi { *client });
    AuthStateStore::install(t);
    NotificationCountStore::install(t, 0);
    // A window for the warning shown when the keyring refuses the token.
    [[maybe_unused]] auto window = kit::test::open_kit_window(
        t, [](gui::Window&, gui::App&) -> gui::AnyElement { return gui::div().size_full(); });
    SignIn::install(t);
    auto state_is = [&]<typename S>(S) { return std::holds_alternative<S>(AuthStateStore::get(t)); };
    // Nothing stored yet: signed out.
    ASSERT_TRUE(pump_until(t, [&] { return state_is(AuthUnauthenticated {}); }));

    AuthCallbackTarget::start_sign_in(t);
    ASSERT_TRUE(AuthCallbackTarget::handle_auth_code(t, "from-the-browser"));
    ASSERT_TRUE(pump_until(t, [&] { return state_is(AuthAuthenticated {}); }));

    // What the keyring holds, asked through a store of its own.
    auto keychain = gui::create_keychain_store();
    std::optional<Result<std::optional<gui::Credentials>>> read;
    auto reading = keychain->read_credentials("norla_auth").then([&](auto result) { read = std::move(result); });
    ASSERT_TRUE(pump_until(t, [&] { return read.has_value(); }));
    ASSERT_TRUE(*read && **read) << (*read ? "no entry" : read->error().to_string());
    EXPECT_EQ((**read)->user, "bearer");
    EXPECT_EQ(std::string((**read)->secret.begin(), (**read)->secret.end()), world::kToken);

    // A service installed later (the next start) signs in with it.
    AuthStateStore::set(t, AuthUnknown {});
    client->clear_bearer_token();
    SignIn::install(t);
    ASSERT_TRUE(pump_until(t, [&] { return state_is(AuthAuthenticated {}); }));
    EXPECT_EQ(backend.requests_to("/users/me").back().header("Authorization"), "Bearer " + std::string(world::kToken));

    // Signing out deletes it, even though the backend fails.
    backend.respond("POST", "/api/auth/sign-out", 500, R"({"error":"boom"})");
    AuthCallbackTarget::sign_out(t);
    ASSERT_TRUE(pump_until(t, [&] { return state_is(AuthUnauthenticated {}); }));
    read.reset();
    reading = keychain->read_credentials("norla_auth").then([&](auto result) { read = std::move(result); });
    ASSERT_TRUE(pump_until(t, [&] { return read.has_value(); }));
    ASSERT_TRUE(*read) << read->error().to_string();
    EXPECT_FALSE(**read);
}

} // namespace
} // namespace workspace::sign_in
