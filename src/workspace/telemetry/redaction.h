#pragma once

// The before-send hook of error reporting: values that may hold credentials are replaced
// by "[REDACTED]" before an event leaves the process. It never drops an event.

#include "platform/sentry/event.h"

#include <optional>
#include <string>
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

// Free text (a panic message, a backtrace) under the same key rule: the value after a key
// that contains token, secret, password or authorization in any ASCII case and is followed
// by "=" or ":" ("token=abc", "Password: hunter2", "\"apiToken\":\"abc\"", where a
// scheme word such as "Bearer" takes the word after it along), the word after "Bearer" or
// "Basic" anywhere, and the user info of every URL become "[REDACTED]"; the query and
// fragment of every URL are dropped. Everything else is kept.
[[nodiscard]] std::string redact_sensitive_text(std::string_view text);

} // namespace workspace::sentry_context
