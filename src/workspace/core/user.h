#pragma once

// The signed-in account as the backend service describes it. The backend client reads it
// from "/users/me"; the sign-in state holds it and error reporting names the user by it.

#include <optional>
#include <string>
#include <string_view>

namespace workspace {

enum class UserRole { User, Admin };

// "user" or "admin".
[[nodiscard]] std::string_view user_role_name(UserRole role);

struct User {
    std::string id;
    std::string name;
    std::string email;
    bool email_verified = false;
    std::optional<std::string> image;
    std::optional<std::string> github_login;
    UserRole role = UserRole::User;

    bool operator==(const User&) const = default;
};

// The GitHub login that names this account: `github_login` when present, else `name`
// when it is not blank (returned untrimmed), else none.
[[nodiscard]] std::optional<std::string> signed_in_github_login(const User& user);

} // namespace workspace
