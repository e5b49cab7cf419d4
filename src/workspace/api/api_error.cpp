/*
 * Maps the service's error body to its record through one key, and renders an ApiError for
 * debugging with its message quoted.
 */
#include "workspace/api/api_error.h"

#include <fmt/format.h>

namespace workspace::api {

// clang-format off
NORLA_JSON_RECORD(ApiErrorResponse,
    { "error", &Self::error })
// clang-format on

std::string debug_string(const ApiError& error)
{
    platform::json::Writer writer;
    // Written as a JSON string, so quotes and line breaks inside the message come out escaped.
    writer.string(error.message);
    std::string status = error.status ? std::to_string(*error.status) : "none";
    return fmt::format("ApiError {{ status: {}, message: {} }}", status, writer.take());
}

} // namespace workspace::api
