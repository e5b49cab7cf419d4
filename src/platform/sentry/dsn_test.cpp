#include "platform/sentry/dsn.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::sentry;

TEST(Dsn, ParsesKeysHostPortPathAndProject)
{
    auto dsn = parse_dsn("https://abc:shh@errors.example.org:8443/prefix/sub/42");
    ASSERT_TRUE(dsn) << dsn.error().to_string();
    EXPECT_EQ(dsn->public_key, "abc");
    EXPECT_EQ(dsn->secret_key, "shh");
    EXPECT_EQ(dsn->host, "errors.example.org");
    EXPECT_EQ(dsn->port, 8443);
    EXPECT_EQ(dsn->path, "/prefix/sub");
    EXPECT_EQ(dsn->project_id, "42");
    EXPECT_EQ(envelope_url(*dsn), "https://errors.example.org:8443/prefix/sub/api/42/envelope/");
    EXPECT_EQ(
        auth_header(*dsn, "c/1"), "Sentry sentry_version=7, sentry_client=c/1, sentry_key=abc, sentry_secret=shh");

    auto plain = parse_dsn("http://key@127.0.0.1/7");
    ASSERT_TRUE(plain);
    EXPECT_EQ(envelope_url(*plain), "http://127.0.0.1/api/7/envelope/");
    EXPECT_EQ(auth_header(*plain, "c/1"), "Sentry sentry_version=7, sentry_client=c/1, sentry_key=key");
}

TEST(Dsn, RejectsMalformedKeys)
{
    const char* bad[] = {
        "",
        "not a dsn",
        "ftp://key@host/1",
        "https://host/1",
        "https://@host/1",
        "https://key@host",
        "https://key@host/",
        "https://key@:80/1",
        "https://key@host:port/1",
        "https://key@host:99999/1",
        "https://key@host/1?x=y",
    };
    for (const char* text : bad) {
        auto dsn = parse_dsn(text);
        ASSERT_FALSE(dsn) << text;
        EXPECT_TRUE(dsn.error().to_string().starts_with("invalid dsn: ")) << text;
    }
}

} // namespace
