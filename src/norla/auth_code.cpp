/*
 * Picks the sign-in code out of a callback URL by slicing views of it, copying only the code
 * returned.
 */
#include "norla/auth_code.h"

#include "workspace/core/app_profile.h"

namespace norla {

std::string_view url_scheme()
{
    using workspace::app_profile::AppProfile;
    return workspace::app_profile::current() == AppProfile::Dev ? "norla-dev" : "norla";
}

std::optional<std::string> extract_auth_code(std::string_view url)
{
    const std::string prefix = std::string(url_scheme()) + "://";
    if (!url.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = url.substr(prefix.size());
    const std::size_t question = rest.find('?');
    // The text before "?" must match exactly, so "auth/callback/" is refused.
    if (question == std::string_view::npos || rest.substr(0, question) != "auth/callback")
        return std::nullopt;

    std::string_view query = rest.substr(question + 1);
    while (true) {
        const std::size_t amp = query.find('&');
        // For the last parameter `amp` is `npos`, and `substr` takes all that is left.
        std::string_view parameter = query.substr(0, amp);
        const std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos)
            return std::nullopt;
        std::string_view value = parameter.substr(equals + 1);
        // An empty code is passed over: "code=&code=abc" gives "abc".
        if (parameter.substr(0, equals) == "code" && !value.empty())
            return std::string(value);
        if (amp == std::string_view::npos)
            return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

} // namespace norla
