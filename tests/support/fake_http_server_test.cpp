/*
 * Drives the test HTTP server from outside, over real loopback connections. The first two tests
 * register routes or send requests through an httplib client, then compare the responses with the
 * routes, or the server's log with what was sent. Each test builds a server of its own, so no
 * route or recorded request carries over. The burst test goes below HTTP: it opens raw sockets and
 * reads the kernel's TCP counters, which ties it to Linux.
 */
#include "tests/support/fake_http_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

using test_support::CannedResponse;
using test_support::FakeHttpServer;
using test_support::RecordedRequest;

TEST(FakeHttpServer, RoutesByMethodPathAndQuery)
{
    FakeHttpServer server;
    server.respond_json("GET", "/items", R"({"all":true})");
    server.respond_json("GET", "/items?page=2", R"({"page":2})");
    server.respond_status("DELETE", "/items", 204);
    server.route("POST", "/echo", [](const RecordedRequest& request) { return CannedResponse { 201, request.body }; });

    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        std::string method, target;
        int status;
        std::string body;
    };
    // "?page=3" has no route of its own, so it falls back to the bare "/items" and gets
    // {"all":true}, while "?page=2" gets its exact route. PUT shares the path with two routes but
    // matches neither method, and without a fallback set that means 404.
    const Case cases[] = {
        { "GET", "/items", 200, R"({"all":true})" },
        { "GET", "/items?page=2", 200, R"({"page":2})" },
        { "GET", "/items?page=3", 200, R"({"all":true})" },
        { "DELETE", "/items", 204, "" },
        { "POST", "/echo", 201, "ping" },
        { "PUT", "/items", 404, R"({"error":"no route"})" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        // A case holds no request body: POST sends "ping", which /echo returns as the expected
        // body. A method other than the three named goes out as PUT, so a case with a new method
        // needs a branch here.
        httplib::Result result = c.method == "GET" ? client.Get(c.target.c_str())
            : c.method == "DELETE"                 ? client.Delete(c.target.c_str())
            : c.method == "POST"                   ? client.Post(c.target.c_str(), "ping", "text/plain")
                                                   : client.Put(c.target.c_str(), "", "text/plain");
        // A result without a response must not be dereferenced, so this ends the test instead of
        // going on.
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->body, c.body);
    }
}

TEST(FakeHttpServer, RecordsEveryRequestRaw)
{
    FakeHttpServer server;
    httplib::Client client("127.0.0.1", server.port());
    client.Post("/a%20b?x=1&y=%40", { { "X-Trace", "t1" } }, R"({"k":1})", "application/json");
    client.Get("/other");

    auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/a%20b");
    EXPECT_EQ(log[0].query, "x=1&y=%40");
    EXPECT_EQ(log[0].header("x-trace"), "t1");
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    // The client sent no header of this name; one added on the server's side must not pass for a
    // sent one.
    EXPECT_FALSE(log[0].header("REMOTE_ADDR"));
    EXPECT_EQ(log[0].body, R"({"k":1})");
    EXPECT_EQ(log[1].query, "");
    EXPECT_EQ(server.requests_to("/other").size(), 1u);

    server.clear_requests();
    EXPECT_TRUE(server.requests().empty());
}

// A page opens about ten connections at once, more when its kept-alive ones have closed.
// A short accept queue drops the handshakes it cannot hold, and the client sends them
// again only after a second: every connection of a burst is taken at its first try.
TEST(FakeHttpServer, TakesABurstOfConnectionsAtTheFirstTry)
{
    FakeHttpServer server;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    constexpr int kConnections = 64;
    std::vector<int> sockets;
    for (int i = 0; i < kConnections; ++i) {
        // Non-blocking, so that connect returns at once and the handshakes overlap; blocking calls
        // would finish them one by one and make no burst.
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(connected == 0 || errno == EINPROGRESS);
    }
    int retried = 0;
    for (int fd : sockets) {
        // A dropped handshake is sent again after a second, so this waits long enough.
        pollfd entry { fd, POLLOUT, 0 };
        EXPECT_EQ(::poll(&entry, 1, 10'000), 1);
        tcp_info info {};
        socklen_t length = sizeof info;
        ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length), 0);
        // Nothing but the handshake was sent on this socket, so a retransmission means a repeated
        // handshake. A connection counts once, however often it retried.
        retried += info.tcpi_total_retrans > 0 ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(retried, 0) << "connections whose handshake had to be sent again";
}
