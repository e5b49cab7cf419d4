#pragma once

// Where sign-in codes from the URL scheme go. The sign-in flow registers its handler and
// marks the sign-in it starts as pending; codes arriving while none is pending are
// dropped. A framework global; UI thread only.

#include "workspace/auth_callback/pending_sign_in.h"

#include "gui/app.h"

#include <functional>
#include <string>

namespace workspace::auth_callback {

struct AuthCallbackTarget {
    using Handler = std::function<void(gui::App&, const std::string& code)>;

    PendingSignIn pending;
    Handler handler;

    // Installs the handler that exchanges codes (replacing an earlier one).
    static void set_handler(gui::App& app, Handler handler);
    // A sign-in was started now / has finished.
    static void start_sign_in(gui::App& app);
    static void complete_sign_in(gui::App& app);
    // Hands `code` to the handler when a sign-in is pending and a handler is installed;
    // returns whether it did.
    static bool handle_auth_code(gui::App& app, const std::string& code);

private:
    static AuthCallbackTarget& ensure(gui::App& app);
};

} // namespace workspace::auth_callback
