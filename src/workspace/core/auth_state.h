#pragma once

// Whether, and as whom, the user is signed in.

#include "workspace/core/user.h"

#include <string_view>
#include <variant>

namespace workspace {

struct AuthUnknown {
    bool operator==(const AuthUnknown&) const = default;
};
struct AuthAuthenticated {
    User user;
    bool operator==(const AuthAuthenticated&) const = default;
};
struct AuthUnauthenticated {
    bool operator==(const AuthUnauthenticated&) const = default;
};

// `AuthUnknown` until the state has been determined.
using AuthState = std::variant<AuthUnknown, AuthAuthenticated, AuthUnauthenticated>;

// "unknown", "authenticated" or "unauthenticated".
[[nodiscard]] std::string_view auth_state_name(const AuthState& state);

} // namespace workspace
