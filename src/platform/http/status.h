#pragma once

// HTTP status codes as the user reads them: "404 Not Found".

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::http {

// The standard reason phrase of `status` ("Not Found"), or "<unknown status code>" for a
// code that has none. The server's own phrase is never used, so texts stay stable.
std::string_view reason_phrase(std::uint16_t status);

// The code, one blank and its standard reason phrase: "422 Unprocessable Entity".
std::string status_text(std::uint16_t status);

} // namespace platform::http
