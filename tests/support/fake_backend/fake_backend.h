#pragma once

// A fake of the backend service for tests and for trying the application by hand: every
// endpoint the client calls, answered from one consistent example world (repository
// acme/widgets with pull request #42 and issue #17, a second repository acme/gadgets,
// signed-in user mira-dev), or from a generated large one. It records every request, a
// test can replace the answer of any one method and target, and hold an answer back.
//
// Every endpoint but the code exchange and the update check wants an Authorization header
// (any bearer token) and answers 401 {"error":"unauthorized"} without one. Things the world
// does not hold answer 404 {"error":"Not Found"}. Writes are answered as the service would
// (a new comment echoes its body); by default they change nothing, so the world is the
// same for every request and tests never see each other's writes. A backend made with
// `Writes::kept` keeps them, so the next read shows them.

#include "tests/support/fake_http_server.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// `method` on `target` (a path, optionally with "?" and the raw query as the client sends
// it) with `body` and a bearer token, as the server would record it.
RecordedRequest request(std::string_view method, std::string_view target, std::string_view body = {});
// What the world answers to `request(method, target, body)`.
CannedResponse answer(std::string_view method, std::string_view target, std::string_view body = {});
// The same for a request as the server recorded it.
CannedResponse answer(const RecordedRequest& request);

class World;

// Which world a backend serves.
enum class Size {
    // The hand-written example world above.
    fixed,
    // Generated at start, the same every time: for benchmarks and trying big answers by hand.
    large,
};

// Whether writes (comments, reviews, merges, labels, people, descriptions) change the world.
enum class Writes { ignored, kept };

// The generated large world: repository acme/atlas holds pull request #1 of kFiles files
// (kChangedLines changed lines), kCommits commits and kTimeline conversation entries
// (issue comments, reviews and review comments), a tree of kTreeFiles files at "main",
// kListed open, closed and merged pull requests (#1 to #1000) and kListed issues (#1001
// to #2000), and kNames branches, labels and users; kNotifications notifications fall on
// kRepositories repositories (acme/atlas and acme/repo-01 to acme/repo-99, each of the
// others with pull requests #1 to #5 and issues #6 to #10). Signed in as kLogin.
namespace large {
inline constexpr std::string_view kOwner = "acme";
inline constexpr std::string_view kRepo = "atlas";
inline constexpr std::uint64_t kPullRequest = 1;
inline constexpr std::size_t kFiles = 300;
inline constexpr std::size_t kChangedLines = 20'000;
inline constexpr std::size_t kCommits = 500;
inline constexpr std::size_t kIssueComments = 1'000;
inline constexpr std::size_t kReviews = 400;
inline constexpr std::size_t kReviewComments = 600;
inline constexpr std::size_t kTimeline = kIssueComments + kReviews + kReviewComments;
inline constexpr std::size_t kTreeFiles = 100'000;
inline constexpr std::size_t kListed = 1'000;
inline constexpr std::size_t kNotifications = 1'000;
inline constexpr std::size_t kRepositories = 100;
inline constexpr std::size_t kNames = 5'000;
} // namespace large

} // namespace world

struct FakeBackendOptions {
    world::Size world = world::Size::fixed;
    world::Writes writes = world::Writes::ignored;
    // The head commit acme/widgets#42 names (fixed world): a local clone's HEAD, to try
    // the page's local-clone features by hand.
    std::optional<std::string> pull_request_head;
    // Numbered entries added to the labels, requested reviewers and assignees of
    // acme/widgets#42 and to the labels of issue #17 (fixed world): answers of many, to
    // try the rows that show them. A million of one kind stays under the client's cap.
    // `title`: the title of #42, in its details, its list item and its notification,
    // made that many bytes long, its own words repeated (10 MB stays under the cap).
    struct Inflated {
        std::size_t labels = 0;
        std::size_t reviewers = 0;
        std::size_t assignees = 0;
        std::size_t issue_labels = 0;
        std::size_t title = 0;
    };
    Inflated inflated;
    // When set, a file "a/" × this many levels + "deep.txt" (fixed world): one more added
    // file of acme/widgets#42 and a file of every commit of acme/widgets, to try a path
    // deeper than the file trees show.
    std::size_t deep_path_levels = 0;
};

class FakeBackend {
public:
    // The fixed world, writes ignored, on a free loopback port.
    FakeBackend();
    // On `port` of 127.0.0.1; throws when it is taken.
    explicit FakeBackend(int port);
    explicit FakeBackend(FakeBackendOptions options, int port = 0);
    ~FakeBackend();

    int port() const { return server_.port(); }
    // "http://127.0.0.1:PORT", the value for API_BASE_URL.
    std::string base_url() const { return server_.base_url(); }

    // What this backend's own world answers to a GET of `target` (a path, with "?" and the
    // raw query when it has one), whatever `respond` replaced: for answers edited from it.
    CannedResponse world_answer(std::string_view target) const;

    // From now on answers `method` on `target` (a path, or a path with "?" and an exact raw
    // query) with `status` and `body` (JSON; empty sends no body), instead of the world.
    void respond(std::string method, std::string target, int status, std::string body = {});

    // Holds back the answer to the next `method` request on `path` (any query); see HeldAnswer.
    HeldAnswer hold(std::string method, std::string path) { return server_.hold(std::move(method), std::move(path)); }
    HeldAnswer hold(std::function<bool(const RecordedRequest&)> matches) { return server_.hold(std::move(matches)); }

    // Every request so far (method, path, query, headers, body), in arrival order; a copy,
    // safe to read from any thread.
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    std::vector<RecordedRequest> requests_to(std::string_view path) const { return server_.requests_to(path); }
    void clear_requests() { server_.clear_requests(); }

    FakeHttpServer& server() { return server_; }

private:
    std::shared_ptr<world::World> world_;
    FakeHttpServer server_;
};

} // namespace test_support
