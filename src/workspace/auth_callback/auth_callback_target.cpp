#include "workspace/auth_callback/auth_callback_target.h"

namespace workspace::auth_callback {

AuthCallbackTarget& AuthCallbackTarget::ensure(gui::App& app)
{
    if (!app.has_global<AuthCallbackTarget>())
        app.set_global(AuthCallbackTarget {});
    return app.global<AuthCallbackTarget>();
}

void AuthCallbackTarget::set_handler(gui::App& app, Handler handler)
{
    ensure(app).handler = std::move(handler);
}

void AuthCallbackTarget::start_sign_in(gui::App& app)
{
    ensure(app).pending.start(app.dispatcher().clock().now());
}

void AuthCallbackTarget::complete_sign_in(gui::App& app)
{
    ensure(app).pending.complete();
}

bool AuthCallbackTarget::handle_auth_code(gui::App& app, const std::string& code)
{
    auto& target = ensure(app);
    if (!target.handler || !target.pending.is_pending(app.dispatcher().clock().now()))
        return false;
    // A copy: the handler may replace itself.
    Handler handler = target.handler;
    handler(app, code);
    return true;
}

} // namespace workspace::auth_callback
