#pragma once

// The process-wide way to the sign-in flow, which the Git page owns for the life of the
// main window: the global bar's sign-in button and sign-out entry, the GitHub home page's
// sign-in prompt and the URL loop's callback codes all go through here, so that no page
// holds another. The page registers its hooks (bound to a weak reference of itself) when
// it is created; without them, or once the page is gone, every call does nothing.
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
    struct GitPageHooks {
        // Each returns false when the page is gone.
        std::function<bool(gui::App&)> start_sign_in;
        std::function<bool(gui::App&, const std::string& code)> handle_auth_code;
        std::function<bool(gui::App&)> sign_out;
    };

    PendingSignIn pending;
    GitPageHooks page;

    // Installs the page's hooks (replacing earlier ones).
    static void register_git_page(gui::App& app, GitPageHooks hooks);
    // Opens the sign-in in the browser through the page and marks a sign-in as pending.
    static void start_sign_in(gui::App& app);
    // Hands `code` to the page when a sign-in is pending; returns whether it did.
    static bool handle_auth_code(gui::App& app, const std::string& code);
    // The page's code exchange has finished, well or not; later callbacks are ignored.
    static void complete_sign_in(gui::App& app);
    // Signs out through the page.
    static void sign_out(gui::App& app);

private:
    static AuthCallbackTarget& ensure(gui::App& app);
};

} // namespace workspace::auth_callback
