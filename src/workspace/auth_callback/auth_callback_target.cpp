#include "workspace/auth_callback/auth_callback_target.h"

namespace workspace::auth_callback {

AuthCallbackTarget& AuthCallbackTarget::ensure(gui::App& app)
{
    if (!app.has_global<AuthCallbackTarget>())
        app.set_global(AuthCallbackTarget {});
    return app.global<AuthCallbackTarget>();
}

void AuthCallbackTarget::register_sign_in(gui::App& app, SignInHooks hooks)
{
    ensure(app).service = std::move(hooks);
}

void AuthCallbackTarget::start_sign_in(gui::App& app)
{
    // Copies: a hook may register the service anew.
    auto start = ensure(app).service.start_sign_in;
    // Pending before the browser opens, so a callback can never beat it.
    ensure(app).pending.start(app.dispatcher().clock().now());
    if (!start || !start(app))
        ensure(app).pending.complete();
}

bool AuthCallbackTarget::handle_auth_code(gui::App& app, const std::string& code)
{
    auto& target = ensure(app);
    if (!target.service.handle_auth_code || !target.pending.is_pending(app.dispatcher().clock().now()))
        return false;
    auto handle = target.service.handle_auth_code;
    return handle(app, code);
}

void AuthCallbackTarget::complete_sign_in(gui::App& app)
{
    ensure(app).pending.complete();
}

void AuthCallbackTarget::sign_out(gui::App& app)
{
    auto sign_out = ensure(app).service.sign_out;
    // A sign-in still waiting for its browser is abandoned with the account.
    ensure(app).pending.complete();
    if (sign_out)
        (void)sign_out(app);
}

} // namespace workspace::auth_callback
