#pragma once

// The service's wire form: an event as JSON, and the envelope that carries it.

#include "platform/sentry/event.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace platform::sentry {

// The event's JSON payload.
[[nodiscard]] nlohmann::json event_to_json(const Event& event);

// An envelope of one event: a header line with the event id and the time of sending, an
// item header line with the payload's type and byte length, and the payload.
[[nodiscard]] std::string make_event_envelope(const Event& event, std::chrono::system_clock::time_point sent_at);

// RFC 3339 in UTC with milliseconds ("2026-01-02T03:04:05.678Z").
[[nodiscard]] std::string format_timestamp(std::chrono::system_clock::time_point time);

// A new random event identifier: 32 lower-case hexadecimal digits.
[[nodiscard]] std::string new_event_id();

} // namespace platform::sentry
