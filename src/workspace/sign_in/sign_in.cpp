// The browser does the sign-in itself; the backend hands the code back through the URL
// scheme, and the shell passes it on only while a sign-in started here is pending.

#include "workspace/sign_in/sign_in.h"

#include "gui/credentials.h"
#include "kit/button.h"
#include "kit/copy_button.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "platform/unicode/utf8.h"
#include "workspace/auth_callback/auth_callback_target.h"
#include "workspace/core/app_profile.h"
#include "workspace/status_bar/status_bar.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::sign_in {

using auth_callback::AuthCallbackTarget;

std::string keychain_entry_name()
{
    return app_profile::current() == app_profile::AppProfile::Dev ? std::string(kKeychainEntryDev)
                                                                  : std::string(kKeychainEntry);
}

namespace {

// The service for the life of the application.
struct SignInGlobal {
    gui::Entity<SignIn> service;
};

bool is_signed_in(gui::App& app)
{
    return app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
}

// The unread count and the launcher badge, once per sign-in.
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

gui::Entity<SignIn> SignIn::install(gui::App& app)
{
    std::optional<api::ApiClient> api;
    if (auto* workspace_api = app.try_global<WorkspaceApi>())
        api = workspace_api->client;
    auto service = app.new_entity<SignIn>([&](gui::Context<SignIn>&) { return SignIn(std::move(api)); });
    app.set_global(SignInGlobal { service });
    auto weak = service.downgrade();
    AuthCallbackTarget::register_sign_in(app,
        {
            .start_sign_in =
                [weak](gui::App& app) {
                    return weak.update(app, [](SignIn& s, auto& cx) { s.start_github_sign_in(cx); }).has_value();
                },
            .handle_auth_code =
                [weak](gui::App& app, const std::string& code) {
                    return weak.update(app, [&](SignIn& s, auto& cx) { s.handle_auth_code(code, cx); }).has_value();
                },
            .sign_out
            = [weak](gui::App& app) { return weak.update(app, [](SignIn& s, auto& cx) { s.logout(cx); }).has_value(); },
        });
    service.update(app, [](SignIn& s, gui::Context<SignIn>& cx) { s.load_bearer_from_keychain(cx); });
    return service;
}

void SignIn::load_bearer_from_keychain(gui::Context<SignIn>& cx)
{
    gui::App& app = cx;
    task_ = app.credentials()
                .read_credentials(keychain_entry_name())
                .then(cx.weak_entity(), [](SignIn& s, auto read, gui::Context<SignIn>& cx) {
                    // The user name stored with the token plays no part.
                    if (s.api_ && read && *read) {
                        std::string token((*read)->secret.begin(), (*read)->secret.end());
                        if (!token.empty() && platform::unicode::is_valid_utf8(token)) {
                            s.api_->set_bearer_token(std::move(token));
                            s.refresh_auth_state(cx);
                            return;
                        }
                    }
                    s.set_auth_state(AuthUnauthenticated {}, cx);
                });
}

void SignIn::start_github_sign_in(gui::Context<SignIn>& cx)
{
    if (!api_)
        return;
    // The address is only built, nothing is sent; the browser does the rest.
    task_ = gui::spawn_blocking([client = *api_] {
        return client.sign_in_with_github();
    }).then(cx.weak_entity(), [](SignIn& s, std::string address, gui::Context<SignIn>& cx) {
        cx.app().open_url(address);
        s.show_sign_in_address(address, cx);
    });
}

// Where no browser opened (or it cannot hand the sign-in back), the user opens the
// address elsewhere and passes the link its last page gives to the program.
void SignIn::show_sign_in_address(const std::string& address, gui::App& app)
{
    auto windows = app.windows();
    if (windows.empty())
        return;
    kit::Notification notification;
    notification.title = "Finish signing in in your browser";
    notification.message = "If no browser opened, open this address in one:";
    notification.identity = std::string(kSignInAddressNotification);
    notification.autohide = false;
    notification.content = [address](gui::Window&, gui::App& app) -> gui::AnyElement {
        const auto& colors = kit::Theme::of(app).colors;
        return gui::v_flex()
            .gap(gui::rems(0.375f))
            .pt(gui::rems(0.375f))
            .child(gui::h_flex()
                       .gap(gui::rems(0.375f))
                       .child(gui::div()
                                  .id("sign-in-address")
                                  .flex_1()
                                  .min_w(gui::px(0))
                                  .truncate()
                                  .text_size(gui::rems(0.75f))
                                  .font_family(kit::Theme::of(app).mono_font_family)
                                  .child(address))
                       .child(kit::copy_button("sign-in-address-copy", address)))
            .child(gui::div()
                       .id("sign-in-manual")
                       .text_size(gui::rems(0.75f))
                       .text_color(colors.muted_foreground)
                       .child("If the browser cannot hand the sign-in back to Norla, copy the link its last page "
                              "gives and run norla 'norla://auth/callback?code=…' with it within 10 minutes."));
    };
    kit::push_notification(*windows.front(), app, std::move(notification));
}

void SignIn::handle_auth_code(std::string code, gui::Context<SignIn>& cx)
{
    if (!api_)
        return;
    task_ = gui::spawn_blocking([client = *api_, code = std::move(code)] {
        return client.exchange_code_for_token(code);
    }).then(cx.weak_entity(), [](SignIn& s, auto exchanged, gui::Context<SignIn>& cx) {
        AuthCallbackTarget::complete_sign_in(cx);
        for (gui::Window* window : cx.app().windows())
            kit::close_notification(*window, cx, std::string(kSignInAddressNotification));
        if (!exchanged) {
            s.set_auth_state(AuthUnauthenticated {}, cx);
            return;
        }
        std::string token = std::move(*exchanged);
        std::vector<std::uint8_t> secret(token.begin(), token.end());
        // The token goes on the client once the keychain has answered, so the account is
        // fetched with what the next start will find.
        s.task_ = cx.app()
                      .credentials()
                      .write_credentials(keychain_entry_name(), std::string(kKeychainUser), std::move(secret))
                      .then(cx.weak_entity(),
                          [token = std::move(token)](SignIn& s, auto written, gui::Context<SignIn>& cx) {
                              if (!written)
                                  s.warn_token_not_kept(written.error().to_string(), cx);
                              s.api_->set_bearer_token(token);
                              s.refresh_auth_state(cx);
                          });
    });
}

void SignIn::warn_token_not_kept(const std::string& reason, gui::App& app)
{
    auto windows = app.windows();
    if (windows.empty())
        return;
    kit::Notification notification;
    notification.type = kit::NotificationType::Warning;
    notification.title = "Sign-in not remembered";
    notification.message = "The system keyring could not store your sign-in, so you will need to sign in again "
                           "the next time you start Norla.";
    notification.identity = "git-sign-in-not-remembered";
    notification.autohide = false;
    // The keyring's own words (often a D-Bus error) only on request.
    notification.content
        = [reason, open = std::make_shared<bool>(false)](gui::Window&, gui::App& app) -> gui::AnyElement {
        auto toggle = kit::button("sign-in-keyring-details")
                          .label(*open ? "Hide details" : "Show details")
                          .ghost()
                          .small()
                          .on_click([open](const gui::ClickEvent&, gui::Window& window, gui::App&) {
                              *open = !*open;
                              window.refresh();
                          });
        auto column
            = gui::v_flex().gap(gui::rems(0.375f)).pt(gui::rems(0.5f)).child(gui::h_flex().child(std::move(toggle)));
        if (*open)
            column.child(gui::h_flex()
                             .gap(gui::rems(0.375f))
                             .items_start()
                             .child(gui::div()
                                        .id("sign-in-keyring-reason")
                                        .flex_1()
                                        .min_w(gui::px(0))
                                        .text_size(gui::rems(0.75f))
                                        .text_color(kit::Theme::of(app).colors.muted_foreground)
                                        .child(reason))
                             .child(kit::copy_button("sign-in-keyring-reason-copy", reason)));
        return column;
    };
    kit::push_notification(*windows.front(), app, std::move(notification));
}

void SignIn::refresh_auth_state(gui::Context<SignIn>& cx)
{
    if (!api_)
        return;
    task_ = gui::spawn_blocking([client = *api_] {
        return client.fetch_me();
    }).then(cx.weak_entity(), [](SignIn& s, auto me, gui::Context<SignIn>& cx) {
        // The token stays on the client and in the keychain either way: an offline start
        // tries it again next time.
        if (me && *me)
            s.set_auth_state(AuthAuthenticated { std::move(**me) }, cx);
        else
            s.set_auth_state(AuthUnauthenticated {}, cx);
    });
}

void SignIn::logout(gui::Context<SignIn>& cx)
{
    if (!api_) {
        set_auth_state(AuthUnauthenticated {}, cx);
        return;
    }
    // The client empties the token slot of every copy whatever the backend answers.
    task_ = gui::spawn_blocking([client = *api_]() mutable {
        (void)client.sign_out();
    }).then([] {
          return gui::App::current().credentials().delete_credentials(keychain_entry_name());
      }).then(cx.weak_entity(), [](SignIn& s, auto, gui::Context<SignIn>& cx) {
        s.set_auth_state(AuthUnauthenticated {}, cx);
    });
}

void SignIn::set_auth_state(AuthState state, gui::Context<SignIn>& cx)
{
    gui::App& app = cx;
    const bool was_signed_in = is_signed_in(app);
    if (app.has_global<AuthStateStore>())
        AuthStateStore::set(app, std::move(state));
    if (!was_signed_in && is_signed_in(app) && api_)
        fetch_initial_notifications(*api_);
    app.refresh_windows();
}

} // namespace workspace::sign_in
