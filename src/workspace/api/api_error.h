#pragma once

// How backend calls fail. Every operation returns `ApiResult<T>`: its error is an ordinary
// `Error` (its text is what the user sees: "unauthorized", "unexpected status: 404 Not
// Found", the HTTP client's or the JSON reader's message), and under the ApiError mapping it
// also carries the `ApiError` the service answered with, so that a caller can tell statuses
// apart (a merge refused with 405 or 409).

#include "platform/base/error.h"
#include "platform/json/record.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace workspace::api {

// A failure status with the service's message. Its display text is the message alone.
struct ApiError {
    std::optional<std::uint16_t> status; // always set by the client
    std::string message;

    bool operator==(const ApiError&) const = default;
};

// The debug form: `ApiError { status: 422, message: "text" }`.
[[nodiscard]] std::string debug_string(const ApiError& error);

// The service's error body; other keys are ignored.
struct ApiErrorResponse {
    std::string error;

    bool operator==(const ApiErrorResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(ApiErrorResponse);

class ApiCallError : public Error {
public:
    ApiCallError() = default;
    // Any failure that is not an `ApiError`; implicit so that `TRY` passes errors through.
    ApiCallError(Error error)
        : Error(std::move(error))
    {
    }
    // An `ApiError`, whose message becomes the display text.
    explicit ApiCallError(ApiError api_error)
        : Error(api_error.message)
        , api_error_(std::move(api_error))
    {
    }

    // Present only when the call failed under the ApiError mapping.
    [[nodiscard]] const std::optional<ApiError>& api_error() const { return api_error_; }

    bool operator==(const ApiCallError&) const = default;

private:
    std::optional<ApiError> api_error_;
};

template<typename T> using ApiResult = std::expected<T, ApiCallError>;

} // namespace workspace::api
