#pragma once

// An HTTP server on 127.0.0.1 for tests: answers canned responses by method and path,
// and records every request it receives. Starts on a free port when constructed and
// stops when destroyed; routes may be added or replaced while it runs.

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

    // Every request received so far, in arrival order.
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
