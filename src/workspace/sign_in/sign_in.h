#pragma once

// Signing in to the backend for the whole application: the token kept in the desktop's
// keychain across runs (read once at start), the browser sign-in, the exchange of the
// callback code for a token, the account fetch and signing out. The outcome is the
// `AuthStateStore` global, which every page reads and observes; the global bar's sign-in
// button and sign-out entry, the GitHub home page's prompt and the URL loop's codes reach
// the service through `auth_callback::AuthCallbackTarget`. One entity for the life of the
// application, held as a framework global. UI thread only.

#include "gui/app.h"
#include "gui/task.h"
#include "workspace/api/api_client.h"
#include "workspace/core/auth_state.h"

#include <optional>
#include <string>
#include <string_view>

namespace workspace::sign_in {

// Where the token lives between runs: one entry of the desktop's keychain, the development
// profile's apart from the installed application's.
inline constexpr std::string_view kKeychainEntry = "norla_auth";
inline constexpr std::string_view kKeychainEntryDev = "norla_auth.dev";
inline constexpr std::string_view kKeychainUser = "bearer";
// The notification that shows the sign-in address while a sign-in waits for its code.
inline constexpr std::string_view kSignInAddressNotification = "sign-in-address";

// The entry of the current profile, computed at each use.
[[nodiscard]] std::string keychain_entry_name();

class SignIn {
public:
    // Creates the service (replacing one installed before), registers it with
    // `AuthCallbackTarget` and reads the keychain. It signs in through the backend client
    // of `WorkspaceApi`; without one it settles on signed out.
    static gui::Entity<SignIn> install(gui::App& app);

    // One sign-in task runs at a time: starting any of these cancels the one before.
    // Opens the backend's sign-in address in the browser.
    void start_github_sign_in(gui::Context<SignIn>& cx);
    // Exchanges a callback code for a token, keeps it in the keychain and fetches the account.
    void handle_auth_code(std::string code, gui::Context<SignIn>& cx);
    // Signs out at the backend and forgets the token locally whatever the backend answers.
    void logout(gui::Context<SignIn>& cx);
    // Fetches the account with the client's token.
    void refresh_auth_state(gui::Context<SignIn>& cx);
    // Publishes `state` in `AuthStateStore`; a new sign-in also fetches the unread
    // notification count.
    void set_auth_state(AuthState state, gui::Context<SignIn>& cx);

private:
    explicit SignIn(std::optional<api::ApiClient> api)
        : api_(std::move(api))
    {
    }
    void load_bearer_from_keychain(gui::Context<SignIn>& cx);
    void warn_token_not_kept(const std::string& reason, gui::App& app);
    void show_sign_in_address(const std::string& address, gui::App& app);

    // The service's copy of the backend client (copies share the token).
    std::optional<api::ApiClient> api_;
    gui::Task<void> task_;
};

} // namespace workspace::sign_in
