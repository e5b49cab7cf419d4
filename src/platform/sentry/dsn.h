#pragma once

// The crash-reporting service's key (DSN): where events go and how they authenticate,
// "scheme://public_key[:secret]@host[:port][/path]/project_id".

#include "platform/base/error.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::sentry {

struct Dsn {
    std::string scheme; // "http" or "https"
    std::string public_key;
    std::optional<std::string> secret_key;
    std::string host;
    std::optional<uint16_t> port;
    std::string path; // "" or "/prefix", without a trailing "/"
    std::string project_id;

    bool operator==(const Dsn&) const = default;
};

// Parses a DSN; fails with "invalid dsn: <reason>" on anything else.
[[nodiscard]] Result<Dsn> parse_dsn(std::string_view text);

// The address events are posted to: "<scheme>://<host>[:<port>]<path>/api/<project>/envelope/".
[[nodiscard]] std::string envelope_url(const Dsn& dsn);

// The value of the X-Sentry-Auth header for a client named `client` ("name/version").
[[nodiscard]] std::string auth_header(const Dsn& dsn, std::string_view client);

} // namespace platform::sentry
