#pragma once

// What came back for a request: the final response after redirects.

#include "platform/base/error.h"
#include "platform/http/request.h"
#include "platform/http/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

struct Response {
    std::uint16_t status = 0;
    // In the order received; names as the server spelled them.
    std::vector<Header> headers;
    // The whole body, or the error that stopped reading it (time-out, broken connection, a
    // body larger than the request's `max_body_size`, a body sink's error). The status and headers are valid either
    // way. Empty when a body sink took the body.
    Result<std::string> body;

    bool operator==(const Response&) const = default;

    // The standard reason phrase of the status, never the server's.
    std::string_view reason() const { return reason_phrase(status); }
    bool is_success() const { return status >= 200 && status <= 299; }
    // The first header of that name (compared ignoring ASCII case).
    std::optional<std::string_view> header(std::string_view name) const;
};

// ASCII case-insensitive comparison, as header names are compared.
bool header_name_equals(std::string_view a, std::string_view b);

} // namespace platform::http
