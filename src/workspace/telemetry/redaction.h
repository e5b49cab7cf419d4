#pragma once

// The before-send hook of error reporting: values that may hold credentials are replaced
// by "[REDACTED]" before an event leaves the process. It never drops an event.

#include "platform/sentry/event.h"

#include <optional>
#include <string_view>

namespace workspace::sentry_context {

inline constexpr std::string_view kRedacted = "[REDACTED]";

// Replaces, in `event`:
// - of its request: the query string and cookies always; the value of the headers named
//   cookie, x-api-key, set-cookie, x-auth-token, authorization (trimmed, any ASCII case);
//   the whole body when it mentions token, secret, password or authorization (any case);
//   the query, fragment and user info of its URL;
// - every extra and breadcrumb data value, at any depth, whose trimmed key contains token,
//   secret, password or authorization in any ASCII case.
// Everything else is sent as it is. Returns the event.
[[nodiscard]] std::optional<platform::sentry::Event> redact_sensitive_event_data(platform::sentry::Event event);

} // namespace workspace::sentry_context
