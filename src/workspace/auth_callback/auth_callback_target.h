#pragma once

// The process-wide way to the sign-in flow, which the sign-in service (workspace/sign_in)
// runs for the life of the application: the global bar's sign-in button and sign-out
// entry, the GitHub home page's sign-in prompt and the URL loop's callback codes all go
// through here. The service registers its hooks (bound to a weak reference of itself)
// when it is installed; without them, or once it is gone, every call does nothing.
//
// A code is handed on only while a sign-in started here is pending: anyone can open a
// norla:// link, so an unasked-for code must never sign the user in to someone else's
// account. A framework global; UI thread only.

#include "workspace/auth_callback/pending_sign_in.h"

#include "gui/app.h"

#include <functional>
#include <string>

namespace workspace::auth_callback {

struct AuthCallbackTarget {
    struct SignInHooks {
        // Each returns false when the service is gone.
        std::function<bool(gui::App&)> start_sign_in;
        std::function<bool(gui::App&, const std::string& code)> handle_auth_code;
        std::function<bool(gui::App&)> sign_out;
    };

    PendingSignIn pending;
    SignInHooks service;

    // Installs the service's hooks (replacing earlier ones).
    static void register_sign_in(gui::App& app, SignInHooks hooks);
    // Opens the sign-in in the browser through the service and marks a sign-in as pending.
    static void start_sign_in(gui::App& app);
    // Hands `code` to the service when a sign-in is pending; returns whether it did.
    static bool handle_auth_code(gui::App& app, const std::string& code);
    // The service's code exchange has finished, well or not; later callbacks are ignored.
    static void complete_sign_in(gui::App& app);
    // Signs out through the service.
    static void sign_out(gui::App& app);

private:
    static AuthCallbackTarget& ensure(gui::App& app);
};

} // namespace workspace::auth_callback
