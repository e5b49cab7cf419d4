#pragma once

// An HTTP server on 127.0.0.1 for tests: answers canned responses by method and path,
// and records every request it receives. Starts on a free port when constructed and
// stops when destroyed; routes may be added or replaced while it runs. Each connection is
// served on a thread of its own, so an answer a test holds back delays no other request.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

struct RecordedRequest {
    std::string method;
    // As sent, not percent-decoded.
    std::string path;
    // The raw query without "?"; empty when there was none.
    std::string query;
    // As the server library hands them over: values are percent-decoded and headers
    // with an empty value are missing, so assert on values without "%".
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ignoring case), if sent.
    std::optional<std::string> header(std::string_view name) const;
};

struct CannedResponse {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

// One answer a test keeps back: the first request that matches after the hold was made
// waits until the test releases it (or the hold is destroyed, or kHoldLimit passes, so a
// failing test never hangs). The answer is made when the request arrives, as a slow
// network would deliver an answer made earlier; `release(response)` sends another one.
// Movable; every member may be called from any thread.
class HeldAnswer {
public:
    // The longest a request is held: longer than any client's time-out, shorter than a test's.
    static constexpr std::chrono::seconds kHoldLimit { 60 };

    struct State;
    explicit HeldAnswer(std::shared_ptr<State> state);
    HeldAnswer(HeldAnswer&&) noexcept;
    HeldAnswer& operator=(HeldAnswer&&) noexcept;
    ~HeldAnswer();

    // Whether a matching request arrived, waiting for it at most `timeout`.
    bool wait_until_requested(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool requested() const;
    // The held request, once it arrived.
    std::optional<RecordedRequest> request() const;
    // Lets the held request go with the answer made when it arrived. Later calls do nothing.
    void release();
    // Lets it go with `response` instead.
    void release(CannedResponse response);

private:
    std::shared_ptr<State> state_;
};

class FakeHttpServer {
public:
    using Handler = std::function<CannedResponse(const RecordedRequest&)>;

    FakeHttpServer();
    // Listens on `port` of 127.0.0.1 (0 picks a free one); throws when it is taken.
    explicit FakeHttpServer(int port);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT", without a trailing "/".
    std::string base_url() const;
    // base_url() followed by `path_and_query` (which starts with "/").
    std::string url(std::string_view path_and_query) const;

    // Answers `method` on `target` through `handler`. `target` is a path, optionally with
    // "?query": then only that exact raw query matches, and it takes precedence over the
    // route of the bare path. A route for the same method and target replaces the old one.
    // Unrouted requests go to the fallback, else get 404 with {"error":"no route"}.
    void route(std::string method, std::string target, Handler handler);
    // Answers every request that no route matches (routes thus override it).
    void set_fallback(Handler handler);
    // Shorthands: a fixed JSON body, or a bare status with an empty body.
    void respond_json(std::string method, std::string target, std::string json, int status = 200);
    void respond_status(std::string method, std::string target, int status);
    // A redirect with `status` to `location`.
    void respond_redirect(std::string method, std::string target, std::string location, int status = 302);

    // Holds back the answer to the next `method` request on `path` (the query is ignored).
    HeldAnswer hold(std::string method, std::string path);
    // Holds back the answer to the next request `matches` accepts.
    HeldAnswer hold(std::function<bool(const RecordedRequest&)> matches);

    // Every request received so far, in arrival order (including held ones).
    std::vector<RecordedRequest> requests() const;
    // Requests to one path (any query), in arrival order.
    std::vector<RecordedRequest> requests_to(std::string_view path) const;
    void clear_requests();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// A server that accepts connections into its backlog and never answers: for time-outs.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    int port() const { return port_; }
    std::string base_url() const;

private:
    int socket_ = -1;
    int port_ = 0;
};

// A loopback port with nothing listening on it (connections are refused).
int unused_port();

} // namespace test_support
