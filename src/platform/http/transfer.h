#pragma once

// One HTTP exchange through libcurl, without following redirects. Internal to the client.

#include "platform/base/error.h"
#include "platform/http/client.h"
#include "platform/http/request.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::http::detail {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const;
};
// A libcurl easy handle, with the connections it keeps open between exchanges.
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct Exchange {
    std::string method;
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    std::size_t max_body_size = 0;
};

struct Outcome {
    // Set once a final (non-1xx) response head has arrived.
    bool head_received = false;
    std::uint16_t status = 0;
    std::vector<Header> headers;
    std::string body;
    // Where a redirect response points, resolved against the request URL.
    std::optional<std::string> redirect_url;
    // Why the exchange stopped early; with `head_received`, the body is incomplete.
    std::optional<Error> error;
};

// Runs the exchange on `easy` (reusing a connection it kept open), attached to `share`.
// The head must arrive by `head_deadline`; the body then obeys the options' body and stall
// time-outs. The body of a 2xx response goes to `sink` when one is given. Leaves `easy`
// with its options reset, holding no pointer into the exchange.
Outcome perform_exchange(CURL* easy, const Exchange& exchange, CURLSH* share, const ClientOptions& options,
    Clock::time_point head_deadline, const BodySink* sink);

} // namespace platform::http::detail
