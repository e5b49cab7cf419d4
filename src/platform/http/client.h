#pragma once

// A blocking HTTP(S) client over libcurl.
//
// Copies share their open connections and one in-memory cookie store: a request reuses a
// connection an earlier one left open (up to eight sets of them are kept), and cookies a
// server sets are sent back on later requests through any copy, live as long as the last
// copy, and never touch the disk. Every copy may be used from any thread, several at once.

#include "platform/base/error.h"
#include "platform/http/request.h"
#include "platform/http/response.h"

#include <chrono>
#include <memory>
#include <string>

namespace platform::http {

struct ClientOptions {
    // Sent as "User-Agent" on every request; empty sends none.
    std::string user_agent;
    // Connecting, sending and waiting for the response head, across all redirects.
    std::chrono::milliseconds response_timeout = std::chrono::seconds(30);
    // Reading a whole body once its head has arrived; zero means no limit.
    std::chrono::milliseconds body_timeout = std::chrono::seconds(30);
    // Longest wait for the next piece of a body; zero means no limit. For long downloads,
    // which use it instead of `body_timeout`.
    std::chrono::milliseconds stall_timeout { 0 };
    // Redirects followed in a row; one more fails the request.
    int max_redirects = 10;
};

class Client {
public:
    // Does not fail: libcurl is set up by the first request, which fails when it cannot be.
    static Result<Client> create(ClientOptions options = {});

    // Sends `request` and waits for the final response. Redirects (301, 302, 303, 307,
    // 308) are followed; 303, and 301/302 after a POST, continue as a GET without body.
    // Credentials (Authorization and Cookie headers given in the request) are dropped
    // once a redirect leaves the request's origin (scheme, host and port).
    //
    // Fails, with nothing sent, when libcurl cannot be set up, on an unusable URL or a
    // header that may not be sent; and when no final response head arrives (connection
    // failure, time-out, too many redirects). Once the head is in, the result is a
    // response, and a body that breaks off shows as the error in `Response::body`.
    Result<Response> send(const Request& request) const;

    const ClientOptions& options() const;

private:
    struct Shared;
    explicit Client(std::shared_ptr<Shared> shared)
        : shared_(std::move(shared))
    {
    }

    std::shared_ptr<Shared> shared_;
};

} // namespace platform::http
