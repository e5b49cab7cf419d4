#pragma once

// The transport that posts envelopes to the crash-reporting service over HTTP(S).

#include "platform/sentry/transport.h"

#include <memory>

namespace platform::sentry {

[[nodiscard]] std::shared_ptr<Transport> make_http_transport();

} // namespace platform::sentry
