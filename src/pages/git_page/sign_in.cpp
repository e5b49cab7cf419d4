// Signing in to the backend, keeping the token in the desktop's keychain across runs and
// signing out. The browser does the sign-in itself; the backend hands the code back
// through the URL scheme, and the shell passes it on only while a sign-in started here is
// pending.

#include "pages/git_page/sign_in.h"
#include "pages/git_page/git_page.h"

#include "gui/credentials.h"
#include "kit/root.h"
#include "platform/unicode/utf8.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/core/app_profile.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::git_page {

using auth_callback::AuthCallbackTarget;

std::string keychain_entry_name()
{
    return app_profile::current() == app_profile::AppProfile::Dev ? std::string(kKeychainEntryDev)
                                                                  : std::string(kKeychainEntry);
}

namespace {

bool is_signed_in(gui::App& app)
{
    return app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
}

// The unread count and the launcher badge, once per sign-in. It belongs to the
// application, not the page, so it completes even when the page goes.
void fetch_initial_notifications(api::ApiClient client)
{
    gui::spawn_blocking([client = std::move(client)] { return client.fetch_github_notifications(); })
        .then([](auto result) {
            if (!result)
                return;
            std::size_t unread = 0;
            for (const auto& notification : *result)
                unread += notification.unread ? 1 : 0;
            gui::App& app = gui::App::current();
            if (app.has_global<NotificationCountStore>())
                NotificationCountStore::set(app, unread);
            dock_badge::set_dock_badge(unread);
            app.refresh_windows();
        })
        .detach();
}

} // namespace

void GitPage::install_sign_in(gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    if (auto* workspace_api = app.try_global<WorkspaceApi>())
        api_ = workspace_api->client;
    auto weak = cx.weak_entity();
    AuthCallbackTarget::register_git_page(app,
        {
            .start_sign_in =
                [weak](gui::App& app) {
                    return weak.update(app, [](GitPage& page, auto& cx) { page.start_github_sign_in(cx); }).has_value();
                },
            .handle_auth_code =
                [weak](gui::App& app, const std::string& code) {
                    return weak.update(app, [&](GitPage& page, auto& cx) { page.handle_auth_code(code, cx); })
                        .has_value();
                },
            .sign_out =
                [weak](gui::App& app) {
                    return weak.update(app, [](GitPage& page, auto& cx) { page.logout(cx); }).has_value();
                },
        });
    load_bearer_from_keychain(cx);
}

void GitPage::load_bearer_from_keychain(gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    auth_task_ = app.credentials()
                     .read_credentials(keychain_entry_name())
                     .then(cx.weak_entity(), [](GitPage& page, auto read, gui::Context<GitPage>& cx) {
                         // The user name stored with the token plays no part.
                         if (page.api_ && read && *read) {
                             std::string token((*read)->secret.begin(), (*read)->secret.end());
                             if (!token.empty() && platform::unicode::is_valid_utf8(token)) {
                                 page.api_->set_bearer_token(std::move(token));
                                 page.refresh_auth_state(cx);
                                 return;
                             }
                         }
                         page.set_auth_state(AuthUnauthenticated {}, cx);
                     });
}

void GitPage::start_github_sign_in(gui::Context<GitPage>& cx)
{
    if (!api_)
        return;
    // The address is only built, nothing is sent; the browser does the rest.
    auth_task_ = gui::spawn_blocking([client = *api_] {
        return client.sign_in_with_github();
    }).then(cx.weak_entity(), [](GitPage&, std::string address, gui::Context<GitPage>& cx) {
        cx.app().open_url(address);
    });
}

void GitPage::handle_auth_code(std::string code, gui::Context<GitPage>& cx)
{
    if (!api_)
        return;
    auth_task_ = gui::spawn_blocking([client = *api_, code = std::move(code)] {
        return client.exchange_code_for_token(code);
    }).then(cx.weak_entity(), [](GitPage& page, auto exchanged, gui::Context<GitPage>& cx) {
        AuthCallbackTarget::complete_sign_in(cx);
        if (!exchanged) {
            page.set_auth_state(AuthUnauthenticated {}, cx);
            return;
        }
        std::string token = std::move(*exchanged);
        std::vector<std::uint8_t> secret(token.begin(), token.end());
        // The token goes on the client once the keychain has answered, so the
        // account is fetched with what the next start will find.
        page.auth_task_ = cx.app()
                              .credentials()
                              .write_credentials(keychain_entry_name(), std::string(kKeychainUser), std::move(secret))
                              .then(cx.weak_entity(),
                                  [token = std::move(token)](GitPage& page, auto written, gui::Context<GitPage>& cx) {
                                      if (!written)
                                          page.warn_token_not_kept(written.error().to_string(), cx);
                                      page.api_->set_bearer_token(token);
                                      page.refresh_auth_state(cx);
                                  });
    });
}

void GitPage::warn_token_not_kept(const std::string& reason, gui::Context<GitPage>& cx)
{
    gui::Window* window = this->window(cx);
    if (!window)
        return;
    kit::Notification notification;
    notification.type = kit::NotificationType::Warning;
    notification.title = "Sign-in not remembered";
    notification.message = "The sign-in could not be kept in the system keyring (" + reason
        + "). You stay signed in until Norla quits; nothing was stored elsewhere.";
    notification.identity = "git-sign-in-not-remembered";
    notification.autohide = false;
    kit::push_notification(*window, cx, std::move(notification));
}

void GitPage::refresh_auth_state(gui::Context<GitPage>& cx)
{
    if (!api_)
        return;
    auth_task_ = gui::spawn_blocking([client = *api_] {
        return client.fetch_me();
    }).then(cx.weak_entity(), [](GitPage& page, auto me, gui::Context<GitPage>& cx) {
        // The token stays on the client and in the keychain either way: an
        // offline start tries it again next time.
        if (me && *me)
            page.set_auth_state(AuthAuthenticated { std::move(**me) }, cx);
        else
            page.set_auth_state(AuthUnauthenticated {}, cx);
    });
}

void GitPage::logout(gui::Context<GitPage>& cx)
{
    if (!api_) {
        set_auth_state(AuthUnauthenticated {}, cx);
        return;
    }
    // The client empties the token slot of every copy whatever the backend answers.
    auth_task_ = gui::spawn_blocking([client = *api_]() mutable {
        (void)client.sign_out();
    }).then([] {
          return gui::App::current().credentials().delete_credentials(keychain_entry_name());
      }).then(cx.weak_entity(), [](GitPage& page, auto, gui::Context<GitPage>& cx) {
        page.set_auth_state(AuthUnauthenticated {}, cx);
    });
}

void GitPage::set_auth_state(AuthState state, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    const bool was_signed_in = is_signed_in(app);
    auth_state_ = state;
    if (app.has_global<AuthStateStore>())
        AuthStateStore::set(app, std::move(state));
    if (!was_signed_in && is_signed_in(app) && api_)
        fetch_initial_notifications(*api_);
    refresh_branch_pr_lookup(cx);
    app.refresh_windows();
    cx.notify();
}

} // namespace workspace::git_page
