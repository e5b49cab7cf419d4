/*
 * Runs the HTTP client against small servers on the loopback interface and checks both what the
 * client reports and what reached the wire. Tests of ordinary exchanges register canned routes on
 * a fake server, send a request, then compare the response with the server's log of requests.
 * Tests of stalled, oversized or endless answers use a raw socket server that writes bytes from
 * its own thread to a single connection. A failure before the response head is complete shows as a
 * failed `send`; a later one leaves the status readable and shows in `Response::body`. Error texts
 * are compared in full, so rewording one in the client means changing it here too.
 */
#include "platform/http/client.h"

#include "tests/support/fake_http_server.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace platform::http;
using test_support::CannedResponse;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;

namespace {

using namespace std::chrono_literals;

// The default argument sets the user agent that the header test looks for. A caller passing its
// own options replaces the whole struct, so it sends no user agent unless it sets one.
Client make_client(ClientOptions options = { .user_agent = "norla-test/1" })
{
    return Client::create(std::move(options)).value();
}

Request get(std::string url)
{
    return Request { Method::Get, std::move(url) };
}

class HttpClientTest : public testing::Test {
protected:
    // Declared before `client`, so it is destroyed after it and outlives the client's open
    // connections. GoogleTest builds a new fixture for every test, so routes, logged requests and
    // cookies do not carry over.
    FakeHttpServer server;
    Client client = make_client();
};

// Form encoding turns the space into `+`, `@` into `%40` and `/` into `%2F`, and leaves the dot
// alone. The repeated `label` key must stay as two pairs, in the order they were added.
TEST_F(HttpClientTest, SendsQueryPairsFormEncodedInOrder)
{
    server.respond_json("GET", "/search", "{}");
    auto request = get(server.url("/search"));
    request.add_query("q", "a b").add_query("author", "@me").add_query("path", "src/main.cpp");
    request.add_query("label", "x").add_query("label", "y");

    ASSERT_TRUE(client.send(request));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/search");
    EXPECT_EQ(log[0].query, "q=a+b&author=%40me&path=src%2Fmain.cpp&label=x&label=y");
}

// Tells an absent body from an empty one: a GET without a body carries no Content-Length, while a
// PUT without one must announce a length of 0.
TEST_F(HttpClientTest, SendsHeadersAndBodyOnlyWhereGiven)
{
    server.respond_status("GET", "/r", 200);
    server.respond_status("POST", "/r", 200);
    server.respond_status("PUT", "/r", 200);
    server.respond_status("DELETE", "/r", 200);
    struct Case {
        Method method;
        std::optional<std::string> json;
        std::optional<std::string> content_type;
        std::optional<std::string> content_length;
    };
    const std::string json = R"({"title":"caf\u00e9 \"x\"","n":1})";
    // `{"labels":["bug"]}` is 18 bytes long, which gives the length expected for the DELETE.
    const Case cases[] = {
        { Method::Get, std::nullopt, std::nullopt, std::nullopt },
        { Method::Post, json, "application/json", std::to_string(json.size()) },
        { Method::Put, std::nullopt, std::nullopt, "0" },
        { Method::Delete, R"({"labels":["bug"]})", "application/json", "18" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(method_name(c.method));
        // Empties the log but keeps the routes registered above the loop, so the size check below
        // counts this case's request alone.
        server.clear_requests();
        Request request { c.method, server.url("/r") };
        request.add_header("Authorization", "Bearer tok");
        if (c.json)
            request.set_json_body(*c.json);

        ASSERT_TRUE(client.send(request));
        auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        const auto& seen = log[0];
        EXPECT_EQ(seen.method, method_name(c.method));
        EXPECT_EQ(seen.header("User-Agent"), "norla-test/1");
        EXPECT_EQ(seen.header("Accept"), "*/*");
        EXPECT_EQ(seen.header("Authorization"), "Bearer tok");
        // libcurl can add `Expect: 100-continue` to a request with a body on its own; none may
        // reach the server.
        EXPECT_EQ(seen.header("Expect"), std::nullopt);
        // Both sides are optionals, so an expected `nullopt` means the header is missing, not that
        // it is present with an empty value.
        EXPECT_EQ(seen.header("Content-Type"), c.content_type);
        EXPECT_EQ(seen.header("Content-Length"), c.content_length);
        EXPECT_EQ(seen.body, c.json.value_or(""));
    }
}

// An error status is still a successful `send`: 404 and 500 come back as responses with their
// bodies. The reason text is looked up from the number, so 599, which has no standard phrase,
// gives the placeholder.
TEST_F(HttpClientTest, ReportsStatusStandardReasonHeadersAndBody)
{
    struct Case {
        int status;
        std::string body;
        std::string reason;
    };
    const Case cases[] = {
        { 200, R"({"ok":true})", "OK" },
        { 204, "", "No Content" },
        { 404, R"({"error":"gone"})", "Not Found" },
        { 422, "<html>bad</html>", "Unprocessable Entity" },
        { 500, "", "Internal Server Error" },
        { 599, "", "<unknown status code>" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Registered again for each case; the status check relies on the newer route replacing the
        // older one. Capturing `c` by reference works because the request is answered within the
        // same round of the loop.
        server.route("GET", "/status", [&](const RecordedRequest&) {
            return CannedResponse { c.status, c.body, "application/json", { { "X-Request-Id", "r-1" } } };
        });
        auto response = client.send(get(server.url("/status")));
        ASSERT_TRUE(response) << response.error().to_string();
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->reason(), c.reason);
        // Enough for this table, whose lowest status is 200; it is not a general definition of
        // success.
        EXPECT_EQ(response->is_success(), c.status < 300);
        // The server sends `X-Request-Id`, so this lookup also shows that header names are matched
        // without regard to case.
        EXPECT_EQ(response->header("x-request-id"), "r-1");
        EXPECT_EQ(response->header("X-Missing"), std::nullopt);
        ASSERT_TRUE(response->body);
        EXPECT_EQ(*response->body, c.body);
    }
}

// The first redirect gives a bare path and the second a full URL. Both resolve to the same scheme,
// host and port, so the credentials have to survive both hops.
TEST_F(HttpClientTest, SameOriginRedirectsKeepCredentials)
{
    server.respond_redirect("GET", "/start", "/middle", 302);
    server.respond_redirect("GET", "/middle", server.url("/end"), 307);
    server.respond_json("GET", "/end", R"({"done":true})");
    auto request = get(server.url("/start"));
    request.add_header("Authorization", "Bearer tok").add_header("Cookie", "pref=1");

    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().to_string();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, R"({"done":true})");
    auto end = server.requests_to("/end");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(end[0].header("Cookie"), "pref=1");
}

// The chain goes from `server` to `other` and back. Credentials are dropped at the first change of
// origin and must not return when the last hop reaches the original server again, while the
// ordinary `X-Trace` header travels all the way.
TEST_F(HttpClientTest, RedirectToAnotherOriginDropsCredentials)
{
    FakeHttpServer other;
    server.respond_redirect("GET", "/start", other.url("/landing"));
    other.respond_redirect("GET", "/landing", server.url("/back"));
    server.respond_json("GET", "/back", "{}");
    auto request = get(server.url("/start"));
    request.add_header("Authorization", "Bearer tok").add_header("Cookie", "pref=1").add_header("X-Trace", "t");

    auto response = client.send(request);
    ASSERT_TRUE(response) << response.error().to_string();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(server.requests_to("/start").at(0).header("Authorization"), "Bearer tok");
    // The braced list holds copies of the two logged requests. `at(0)` throws if a hop was never
    // made, so a broken chain cannot pass as an empty loop.
    for (const auto& seen : { other.requests_to("/landing").at(0), server.requests_to("/back").at(0) }) {
        SCOPED_TRACE(seen.path);
        EXPECT_EQ(seen.header("Authorization"), std::nullopt);
        EXPECT_EQ(seen.header("Cookie"), std::nullopt);
        EXPECT_EQ(seen.header("X-Trace"), "t");
    }
}

// The check runs before a URL is requested, both for the first one and for redirect targets. That
// is why `/end` appears in `seen` but not in the server's log.
TEST_F(HttpClientTest, UrlCheckSeesTheRequestAndEveryRedirectAndCanStopOne)
{
    server.respond_redirect("GET", "/start", "/middle", 302);
    server.respond_redirect("GET", "/middle", "/end", 302);
    server.respond_json("GET", "/end", "{}");
    std::vector<std::string> seen;
    auto request = get(server.url("/start"));
    request.url_check = [&](std::string_view url) -> platform::Result<void> {
        seen.emplace_back(url);
        if (url.ends_with("/end"))
            return platform::fail("not allowed");
        return {};
    };
    auto response = client.send(request);
    ASSERT_FALSE(response);
    // The error names the URL the caller asked for, not the refused target; the `redirect:` part
    // tells this case from a refusal of the first URL, as below.
    EXPECT_EQ(response.error().to_string(), "GET " + server.url("/start") + ": redirect: not allowed");
    EXPECT_EQ(seen, (std::vector<std::string> { server.url("/start"), server.url("/middle"), server.url("/end") }));
    EXPECT_TRUE(server.requests_to("/end").empty());

    request.url_check = [](std::string_view) -> platform::Result<void> { return platform::fail("refused"); };
    EXPECT_EQ(client.send(request).error().to_string(), "GET " + server.url("/start") + ": refused");
    // The one logged request is from the first `send`; the second was refused before anything went
    // out.
    EXPECT_EQ(server.requests_to("/start").size(), 1u);
}

// `/done` answers both GET and POST, so a wrongly chosen method shows up as a mismatch in the log
// rather than as a missing route. When the body is dropped its Content-Type must go too.
TEST_F(HttpClientTest, RedirectAfterPostContinuesAsGetExceptFor307And308)
{
    server.route("GET", "/done", [](const RecordedRequest&) { return CannedResponse { 200, "got" }; });
    server.route("POST", "/done", [](const RecordedRequest& r) { return CannedResponse { 200, "posted " + r.body }; });
    struct Case {
        int status;
        std::string final_method;
        std::string final_body;
    };
    const Case cases[] = {
        { 301, "GET", "" },
        { 302, "GET", "" },
        { 303, "GET", "" },
        { 307, "POST", "{}" },
        { 308, "POST", "{}" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.clear_requests();
        server.respond_redirect("POST", "/submit", "/done", c.status);
        Request request { Method::Post, server.url("/submit") };
        request.set_json_body("{}");

        auto response = client.send(request);
        ASSERT_TRUE(response) << response.error().to_string();
        auto done = server.requests_to("/done");
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].method, c.final_method);
        EXPECT_EQ(done[0].body, c.final_body);
        EXPECT_EQ(done[0].header("Content-Type").has_value(), c.final_method == "POST");
    }
}

// A chain of N hops redirects from `/0` up to `/N`. With 10 hops, `/chain10/0` to `/chain10/9`
// redirect and `/chain10/10` answers, which just fits the default `max_redirects` of 10. In the
// longer chain `/chain11/10` redirects once more and the request fails.
TEST_F(HttpClientTest, FollowsTenRedirectsButNotEleven)
{
    for (int hops : { 10, 11 }) {
        std::string prefix = fmt::format("/chain{}/", hops);
        for (int i = 0; i < hops; ++i)
            server.respond_redirect("GET", prefix + std::to_string(i), prefix + std::to_string(i + 1));
        server.respond_json("GET", prefix + std::to_string(hops), "{}");
    }
    auto ten = client.send(get(server.url("/chain10/0")));
    ASSERT_TRUE(ten) << ten.error().to_string();
    EXPECT_EQ(ten->status, 200);

    auto eleven = client.send(get(server.url("/chain11/0")));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(
        eleven.error().to_string(), fmt::format("GET {}: too many redirects (more than 10)", server.url("/chain11/0")));
}

// The cookie arrives on the redirect itself, not on the final response, so the client must store
// it in the middle of the chain for `/home` to receive it.
TEST_F(HttpClientTest, CookiesAreSharedByCopiesButNotBetweenClients)
{
    server.route("POST", "/login", [](const RecordedRequest&) {
        return CannedResponse { 302, {}, {},
            { { "Set-Cookie", "session=abc; Path=/; HttpOnly" }, { "Location", "/home" } } };
    });
    server.respond_status("GET", "/home", 200);
    server.respond_status("GET", "/check", 200);

    ASSERT_TRUE(client.send(Request { Method::Post, server.url("/login") }));
    EXPECT_EQ(server.requests_to("/home").at(0).header("Cookie"), "session=abc");

    Client copy = client;
    ASSERT_TRUE(copy.send(get(server.url("/check"))));
    Client stranger = make_client();
    ASSERT_TRUE(stranger.send(get(server.url("/check"))));
    // The sends ran one after the other, so entry 0 is from the copy and entry 1 from the
    // separately created client.
    auto checks = server.requests_to("/check");
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].header("Cookie"), "session=abc");
    EXPECT_EQ(checks[1].header("Cookie"), std::nullopt);
}

// A line break inside a value would end the header line and let the rest pass as a header of its
// own, so such a request has to fail before anything is sent.
TEST_F(HttpClientTest, RefusesHeadersThatCouldBreakTheRequestAndSendsNothing)
{
    struct Case {
        std::string name, value, error;
    };
    const std::string bad_value = "the value of header \"Authorization\" holds a control character";
    // The value with a zero byte needs its explicit length: 8 characters of `Bearer a`, the zero
    // and `b` make 10. Built from the pointer alone, the string would stop at the zero and be a
    // valid value.
    const Case cases[] = {
        { "Authorization", "Bearer a\r\nX-Injected: 1", bad_value },
        { "Authorization", "Bearer a\nb", bad_value },
        { "Authorization", std::string("Bearer a\0b", 10), bad_value },
        { "Authorization", "Bearer \x01", bad_value },
        { "Authorization", "Bearer tok\x7f", bad_value },
        { "Bad Name", "v", "invalid header name" },
        { "", "v", "invalid header name" },
    };
    for (const auto& c : cases) {
        // The URL carries a query but the expected error shows only `/x`: the query is kept out of
        // the message.
        auto request = get(server.url("/x?secret=1"));
        request.add_header(c.name, c.value);
        auto response = client.send(request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().to_string(), fmt::format("GET {}: {}", server.url("/x"), c.error));
    }
    // Checked once after the loop, so it covers all the refused cases together.
    EXPECT_TRUE(server.requests().empty());

    // Tab is the control character that is accepted within a header value. The path has no route
    // here, but whatever status comes back still counts as a response.
    auto with_tab = get(server.url("/x"));
    with_tab.add_header("Authorization", "Bearer a\tb");
    EXPECT_TRUE(client.send(with_tab));
}

// With an empty URL the error has no URL to name and begins with the bare method. The ftp URL is
// well formed, so it is reported by its scheme rather than as invalid.
TEST_F(HttpClientTest, RefusesUnusableUrls)
{
    struct Case {
        std::string url, error;
    };
    const Case cases[] = {
        { "", "GET: empty url" },
        { "/users/me", "GET /users/me: invalid url" },
        { "http://", "GET http://: invalid url" },
        { "ftp://127.0.0.1/file", "GET ftp://127.0.0.1/file: unsupported url scheme \"ftp\"" },
    };
    for (const auto& c : cases) {
        auto response = client.send(get(c.url));
        ASSERT_FALSE(response) << c.url;
        EXPECT_EQ(response.error().to_string(), c.error);
    }
}

// The sink receives the body of a success, leaving `Response::body` empty. An error body goes
// around the sink into the response, so the caller can still read the message. A sink that fails
// does so after the head has arrived, hence a response with status 200 and an error in its body.
TEST_F(HttpClientTest, BodySinkTakesSuccessfulBodiesAndCanStopThem)
{
    // Large enough to normally arrive in several pieces, so the sink has to append and the final
    // comparison checks that none is lost or out of order.
    const std::string big(200'000, 'x');
    server.route("GET", "/file", [&](const RecordedRequest&) {
        return CannedResponse { 200, big, "application/octet-stream" };
    });
    server.respond_json("GET", "/missing", R"({"error":"no"})", 404);

    std::string received;
    auto request = get(server.url("/file"));
    request.body_sink = [&](std::string_view chunk) -> Result<void> {
        received += chunk;
        return {};
    };
    auto streamed = client.send(request);
    ASSERT_TRUE(streamed);
    EXPECT_EQ(streamed->body, "");
    EXPECT_EQ(received, big);

    // The same request is reused with its sink still set, so an empty `received` afterwards shows
    // that the 404 body did not reach it.
    received.clear();
    request.url = server.url("/missing");
    auto missing = client.send(request);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->body, R"({"error":"no"})");
    EXPECT_EQ(received, "");

    request.url = server.url("/file");
    request.body_sink = [](std::string_view) -> Result<void> { return platform::fail("too large"); };
    auto stopped = client.send(request);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, 200);
    ASSERT_FALSE(stopped->body);
    EXPECT_EQ(stopped->body.error().to_string(),
        fmt::format("GET {}: read the response body: too large", server.url("/file")));
}

// The server echoes the query, and each request has its own pair of `t` and `i`, so an answer
// delivered to the wrong thread would not match.
TEST_F(HttpClientTest, CopiesWorkFromManyThreadsAtOnce)
{
    server.route("GET", "/n", [](const RecordedRequest& r) { return CannedResponse { 200, r.query }; });
    std::atomic<int> good { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // `t` is captured by value because the loop goes on changing it, and every thread holds
        // its own copy of the client. The other captures are references, which stay valid because
        // the threads are joined before the test returns.
        threads.emplace_back([&, t, copy = client] {
            for (int i = 0; i < 8; ++i) {
                auto request = get(server.url("/n"));
                request.add_query("t", std::to_string(t)).add_query("i", std::to_string(i));
                auto response = copy.send(request);
                if (response && response->body == fmt::format("t={}&i={}", t, i))
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 6 threads times 8 requests.
    EXPECT_EQ(good, 48);
}

TEST(HttpClient, FailsWhenNothingListens)
{
    auto url = fmt::format("http://127.0.0.1:{}/", test_support::unused_port());
    auto response = make_client().send(get(url));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().to_string(), fmt::format("GET {}: could not connect to the server", url));
}

// No head arrives, so the response time-out fails the whole `send` rather than only the body.
TEST(HttpClient, TimesOutWaitingForAServerThatNeverAnswers)
{
    test_support::SilentServer silent;
    auto client = make_client({ .response_timeout = 200ms });
    auto response = client.send(get(silent.base_url() + "/x"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().to_string(),
        fmt::format("GET {}/x: timed out waiting for the response (200 ms)", silent.base_url()));
}

// Accepts one connection on 127.0.0.1, reads the request head and hands the connection to
// `answer`, which writes raw bytes and may watch `done` (set when the server goes).
class RawServer {
public:
    using Answer = std::function<void(int connection, const std::atomic<bool>& done)>;

    // Port 0 lets the system pick a free port, and `getsockname` reads back which one. Listening
    // starts before the thread does, so a client may connect as soon as the constructor returns;
    // its connection waits in the queue until `serve` accepts it.
    explicit RawServer(Answer answer)
        : answer_(std::move(answer))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        ::listen(listener_, 4);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // `done_` must be set before the join, since it is what ends the wait for a connection and any
    // `answer` that watches it. An `answer` that ignores it has to finish by itself, or the join
    // blocks. The listener is closed last because the thread may use it until then.
    ~RawServer()
    {
        done_ = true;
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return fmt::format("http://127.0.0.1:{}/raw", port_); }

private:
    void serve()
    {
        pollfd waiting { listener_, POLLIN, 0 };
        // Waits in steps of 20 ms, so the thread notices `done_` soon even when no client ever
        // connects; a plain `accept` would block the destructor.
        while (!done_ && ::poll(&waiting, 1, 20) == 0) { }
        if (done_)
            return;
        // The only `accept`: a second connection would be queued by the system but get no answer.
        int connection = ::accept(listener_, nullptr, nullptr);
        std::string seen;
        char buffer[4096];
        // The head may come in several reads, so the search runs over everything collected so far.
        // Bytes past the blank line are dropped, as `seen` is not handed on.
        while (seen.find("\r\n\r\n") == std::string::npos) {
            auto n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<size_t>(n));
        }
        // The connection stays owned by this function, which closes it afterwards; an `answer`
        // must not close it or keep it.
        answer_(connection, done_);
        ::close(connection);
    }

    Answer answer_;
    int listener_ = -1;
    int port_ = 0;
    // Set by the destructor's thread and read by the server thread, hence atomic.
    std::atomic<bool> done_ { false };
    std::thread thread_;
};

// Writes all of `bytes`; false once the client has gone.
bool write_all(int connection, std::string_view bytes)
{
    while (!bytes.empty()) {
        // `send` may take only part of the bytes, so the loop goes on with the rest. Without
        // `MSG_NOSIGNAL`, writing to a connection the client has closed would raise SIGPIPE and
        // end the test process.
        auto n = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Answers with a head and the start of a body, then holds the connection open.
RawServer head_only_server()
{
    // Promises 100 bytes and sends 3. Keeping the connection open makes this a stall; closing it
    // would be a body cut short, which is a different error. The server cannot be copied or moved,
    // but returning it directly builds it in the caller's variable.
    return RawServer([](int connection, const std::atomic<bool>& done) {
        write_all(connection, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
        while (!done)
            std::this_thread::sleep_for(10ms);
    });
}

// Sends `head`, then body bytes until `body_size` are out or the client hangs up.
RawServer streaming_server(std::string head, size_t body_size)
{
    // `head` is captured by value because the lambda runs on the server's thread after this
    // function has returned.
    return RawServer([head = std::move(head), body_size](int connection, const std::atomic<bool>& done) {
        if (!write_all(connection, head))
            return;
        const std::string chunk(64 * 1024, 'x');
        // `sent` grows by a full 64 KiB each time, and the last piece is trimmed to what remains.
        // A size of 1 MiB goes out as exactly 16 chunks; a size of 100 KiB would go out as 64 and
        // then 36.
        for (size_t sent = 0; sent < body_size && !done; sent += chunk.size()) {
            if (!write_all(connection, std::string_view(chunk).substr(0, std::min(chunk.size(), body_size - sent))))
                return;
        }
    });
}

TEST(HttpClient, BodyThatStopsComingIsABodyErrorAfterAValidHead)
{
    struct Case {
        ClientOptions options;
        std::string error;
    };
    // The second case sets the body limit to zero, which turns it off, so only the stall limit can
    // end the read.
    const Case cases[] = {
        { { .body_timeout = 200ms }, "timed out reading the body (200 ms)" },
        { { .body_timeout = 0ms, .stall_timeout = 300ms }, "timed out: no data received for 300 ms" },
    };
    for (const auto& c : cases) {
        // A new server for each case, since one serves a single connection.
        auto slow = head_only_server();
        auto response = make_client(c.options).send(get(slow.url()));
        ASSERT_TRUE(response) << response.error().to_string();
        EXPECT_EQ(response->status, 200);
        ASSERT_FALSE(response->body);
        EXPECT_EQ(
            response->body.error().to_string(), fmt::format("GET {}: read the response body: {}", slow.url(), c.error));
    }
}

} // namespace

namespace {

// The limit has to hold whether the length is announced, too big for a 64-bit number or not given
// at all, and for error pages as well as successes. The last case shows that a body of exactly the
// limit is still accepted.
TEST(HttpClient, BodiesLargerThanTheRequestsLimitFailTheReadNotTheProcess)
{
    constexpr size_t kLimit = 1 << 20;
    // 2^40 bytes, or 1 TiB: far more than the client will read, so the server stops when the
    // client hangs up and `write_all` fails.
    constexpr size_t kEndless = size_t { 1 } << 40;
    struct Case {
        std::string name;
        std::string head;
        size_t body_size;
        std::string error; // empty: the whole body arrives
    };
    const Case cases[] = {
        { "announced too large", "HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n", kEndless,
            "the response body is larger than 1 MiB" },
        { "announced beyond 64 bits", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", kEndless,
            "the response body is larger than 1 MiB" },
        { "endless without length", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", kEndless,
            "the response body is larger than 1 MiB" },
        { "endless error page", "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n", kEndless,
            "the response body is larger than 1 MiB" },
        { "exactly the limit", fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\n\r\n", kLimit), kLimit, "" },
    };
    for (const auto& c : cases) {
        auto server = streaming_server(c.head, c.body_size);
        auto request = get(server.url());
        request.max_body_size = kLimit;
        auto response = make_client().send(request);
        ASSERT_TRUE(response) << c.name << ": " << response.error().to_string();
        if (c.error.empty()) {
            ASSERT_TRUE(response->body) << c.name << ": " << response->body.error().to_string();
            EXPECT_EQ(response->body->size(), kLimit) << c.name;
            continue;
        }
        ASSERT_FALSE(response->body) << c.name;
        EXPECT_EQ(response->body.error().to_string(),
            fmt::format("GET {}: read the response body: {}", server.url(), c.error))
            << c.name;
    }
}

// The blank line that ends a head is never sent, so there is no response to return and `send`
// itself fails. Each filler line is 10 + 1000 + 2 = 1012 bytes, so about 260 of them pass the 256
// KiB limit.
TEST(HttpClient, HeadThatNeverEndsFailsTheRequest)
{
    auto server = RawServer([](int connection, const std::atomic<bool>& done) {
        if (!write_all(connection, "HTTP/1.1 200 OK\r\n"))
            return;
        const std::string line = "X-Filler: " + std::string(1000, 'y') + "\r\n";
        while (!done && write_all(connection, line)) { }
    });
    auto response = make_client().send(get(server.url()));
    ASSERT_FALSE(response);
    EXPECT_EQ(
        response.error().to_string(), fmt::format("GET {}: the response head is larger than 256 KiB", server.url()));
}

// The server takes one connection only: a second request answered in time came over the
// connection the first left open, here from another thread.
TEST(HttpClient, ARequestReusesTheConnectionAnEarlierOneLeftOpenWhicheverThreadSendsIt)
{
    // The Content-Length tells the client where the body ends, so it can finish the response while
    // the connection stays open for another request. Being static, the text is usable in the
    // lambda without a capture.
    static constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    auto server = RawServer([](int connection, const std::atomic<bool>& done) {
        if (!write_all(connection, kAnswer))
            return;
        std::string seen;
        char buffer[4096];
        // `serve` has already read the first request's head, so this loop waits for the second one
        // on the same connection.
        while (!done && seen.find("\r\n\r\n") == std::string::npos) {
            // Polling first keeps `done` in view; a blocking `read` would hold up the server's
            // destructor if no second request came.
            pollfd readable { connection, POLLIN, 0 };
            if (::poll(&readable, 1, 20) <= 0)
                continue;
            auto n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                return;
            seen.append(buffer, static_cast<size_t>(n));
        }
        write_all(connection, kAnswer);
    });
    // If the client opened a new connection instead, it would wait unanswered in the listener's
    // queue, and this limit would fail the second request after 2 seconds rather than the default
    // 30.
    auto client = make_client({ .response_timeout = 2s });
    auto first = client.send(get(server.url()));
    ASSERT_TRUE(first && first->body);
    EXPECT_EQ(*first->body, "ok");

    // Holds an error until the thread assigns the real result. The immediate join below means the
    // two requests never overlap and `second` is complete before it is read.
    Result<Response> second = std::unexpected(Error("not sent"));
    std::thread([&] { second = client.send(get(server.url())); }).join();
    ASSERT_TRUE(second) << second.error().to_string();
    ASSERT_TRUE(second->body) << second->body.error().to_string();
    EXPECT_EQ(*second->body, "ok");
}

} // namespace
