/*
 * Turns roles and sign-in states into fixed words and picks the login to show for a user.
 */
#include "workspace/core/auth_state.h"

#include "workspace/core/unicode_text.h"

namespace workspace {

std::string_view user_role_name(UserRole role)
{
    return role == UserRole::Admin ? "admin" : "user";
}

std::optional<std::string> signed_in_github_login(const User& user)
{
    if (user.github_login)
        return user.github_login;
    // Trimming only decides whether the name is blank; the name is returned with its spaces
    // intact.
    if (!trim_unicode_whitespace(user.name).empty())
        return user.name;
    return std::nullopt;
}

std::string_view auth_state_name(const AuthState& state)
{
    if (std::holds_alternative<AuthAuthenticated>(state))
        return "authenticated";
    if (std::holds_alternative<AuthUnauthenticated>(state))
        return "unauthenticated";
    return "unknown";
}

} // namespace workspace
