#pragma once

// A fake of the backend service for tests and for trying the application by hand: every
// endpoint the client calls, answered from one consistent example world (repository
// acme/widgets with pull request #42 and issue #17, a second repository acme/gadgets,
// signed-in user mira-dev). It records every request, and a test can replace the answer
// of any one method and target.
//
// Every endpoint but the code exchange and the update check wants an Authorization header
// (any bearer token) and answers 401 {"error":"unauthorized"} without one. Things the world
// does not hold answer 404 {"error":"Not Found"}. Writes are answered as the service would
// (a new comment echoes its body) but change nothing: the world is the same for every
// request, so tests and threads never see each other's writes.

#include "tests/support/fake_http_server.h"

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

namespace world {

inline constexpr std::string_view kToken = "nrl_test_4f2c9a7e51d84b0b9c3e";
inline constexpr std::string_view kLogin = "mira-dev";
// Commits of pull request #42: the merge base, the tip of main, the first commit and head.
inline constexpr std::string_view kMergeBaseSha = "8615991036fa0a8ab9d8afb6f0ba8867bd5e2def";
inline constexpr std::string_view kBaseSha = "1822562e6f0f2444bd907e99197d5656c194d113";
inline constexpr std::string_view kFirstCommitSha = "2f22765d04931a078909145ca628d2264c852d7d";
inline constexpr std::string_view kHeadSha = "1a954628a960aaef81d7b2d4521929579f3541e6";

// What the world answers to `method` on `target` (a path, optionally with "?" and the raw
// query as the client sends it) with `body`, a bearer token given.
CannedResponse answer(std::string_view method, std::string_view target, std::string_view body = {});
// The same for a request as the server recorded it.
CannedResponse answer(const RecordedRequest& request);

} // namespace world

class FakeBackend {
public:
    // On a free loopback port.
    FakeBackend();
    // On `port` of 127.0.0.1; throws when it is taken.
    explicit FakeBackend(int port);

    int port() const { return server_.port(); }
    // "http://127.0.0.1:PORT", the value for API_BASE_URL.
    std::string base_url() const { return server_.base_url(); }

    // From now on answers `method` on `target` (a path, or a path with "?" and an exact raw
    // query) with `status` and `body` (JSON; empty sends no body), instead of the world.
    void respond(std::string method, std::string target, int status, std::string body = {});

    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    std::vector<RecordedRequest> requests_to(std::string_view path) const { return server_.requests_to(path); }
    void clear_requests() { server_.clear_requests(); }

    FakeHttpServer& server() { return server_; }

private:
    FakeHttpServer server_;
};

} // namespace test_support
