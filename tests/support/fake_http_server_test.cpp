#include "tests/support/fake_http_server.h"

#include <httplib.h>

#include <gtest/gtest.h>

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
        httplib::Result result = c.method == "GET" ? client.Get(c.target.c_str())
            : c.method == "DELETE"                 ? client.Delete(c.target.c_str())
            : c.method == "POST"                   ? client.Post(c.target.c_str(), "ping", "text/plain")
                                                   : client.Put(c.target.c_str(), "", "text/plain");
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
    EXPECT_FALSE(log[0].header("REMOTE_ADDR"));
    EXPECT_EQ(log[0].body, R"({"k":1})");
    EXPECT_EQ(log[1].query, "");
    EXPECT_EQ(server.requests_to("/other").size(), 1u);

    server.clear_requests();
    EXPECT_TRUE(server.requests().empty());
}
