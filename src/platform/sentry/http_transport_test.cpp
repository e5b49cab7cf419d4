#include "platform/sentry/client.h"

#include "tests/support/fake_http_server.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::sentry;
using namespace std::chrono_literals;

TEST(HttpTransport, PostsEnvelopesToTheDsnAddressWithTheServiceHeaders)
{
    test_support::FakeHttpServer server;
    server.respond_json("POST", "/api/3/envelope/", "{}");
    {
        ClientOptions options;
        options.dsn = parse_dsn("http://pub@127.0.0.1:" + std::to_string(server.port()) + "/3").value();
        auto guard = init(std::move(options));
        ASSERT_TRUE(capture_error(Error("sent over http")));
    } // dropping the guard flushes

    auto requests = server.requests_to("/api/3/envelope/");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-sentry-envelope");
    EXPECT_EQ(requests[0].header("X-Sentry-Auth"),
        "Sentry sentry_version=7, sentry_client=norla-sentry/0.2.0, sentry_key=pub");
    EXPECT_NE(requests[0].body.find("\"sent over http\""), std::string::npos);
}

TEST(HttpTransport, AnUnreachableServiceNeitherBlocksNorFailsTheCaller)
{
    ClientOptions options;
    options.dsn = parse_dsn("http://pub@127.0.0.1:" + std::to_string(test_support::unused_port()) + "/3").value();
    auto guard = init(std::move(options));
    EXPECT_TRUE(capture_error(Error("nowhere to go")));
    EXPECT_TRUE(flush(10s));
}

} // namespace
