#pragma once

// How envelopes leave the process. The client calls its transport on its own background
// thread, one envelope at a time.

#include "platform/base/error.h"

#include <string>
#include <utility>
#include <vector>

namespace platform::sentry {

struct Envelope {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class Transport {
public:
    virtual ~Transport() = default;
    // Delivers one envelope; an error is dropped by the client (events are best effort).
    virtual Result<void> send(const Envelope& envelope) = 0;
};

} // namespace platform::sentry
