#include "platform/sentry/dsn.h"

#include <charconv>

namespace platform::sentry {
namespace {

Result<Dsn> invalid(std::string_view reason)
{
    return fail("invalid dsn: " + std::string(reason));
}

} // namespace

Result<Dsn> parse_dsn(std::string_view text)
{
    Dsn dsn;
    size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos)
        return invalid("missing scheme");
    dsn.scheme = std::string(text.substr(0, scheme_end));
    if (dsn.scheme != "http" && dsn.scheme != "https")
        return invalid("unsupported scheme");
    std::string_view rest = text.substr(scheme_end + 3);

    size_t at = rest.find('@');
    if (at == std::string_view::npos)
        return invalid("missing public key");
    std::string_view user_info = rest.substr(0, at);
    rest.remove_prefix(at + 1);
    size_t colon = user_info.find(':');
    dsn.public_key = std::string(user_info.substr(0, colon));
    if (colon != std::string_view::npos)
        dsn.secret_key = std::string(user_info.substr(colon + 1));
    if (dsn.public_key.empty())
        return invalid("missing public key");

    if (rest.find_first_of("?#") != std::string_view::npos)
        return invalid("unexpected query or fragment");
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return invalid("missing project id");
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);

    size_t port_colon = authority.rfind(':');
    if (port_colon != std::string_view::npos && authority.find(']', port_colon) == std::string_view::npos) {
        std::string_view port_text = authority.substr(port_colon + 1);
        uint16_t port = 0;
        auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        if (port_text.empty() || error != std::errc {} || end != port_text.data() + port_text.size())
            return invalid("bad port");
        dsn.port = port;
        authority = authority.substr(0, port_colon);
    }
    if (authority.empty())
        return invalid("missing host");
    dsn.host = std::string(authority);

    size_t last_slash = path.rfind('/');
    dsn.project_id = std::string(path.substr(last_slash + 1));
    dsn.path = std::string(path.substr(0, last_slash));
    if (dsn.project_id.empty())
        return invalid("missing project id");
    return dsn;
}

std::string envelope_url(const Dsn& dsn)
{
    std::string url = dsn.scheme + "://" + dsn.host;
    if (dsn.port)
        url += ":" + std::to_string(*dsn.port);
    return url + dsn.path + "/api/" + dsn.project_id + "/envelope/";
}

std::string auth_header(const Dsn& dsn, std::string_view client)
{
    std::string header
        = "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + dsn.public_key;
    if (dsn.secret_key)
        header += ", sentry_secret=" + *dsn.secret_key;
    return header;
}

} // namespace platform::sentry
