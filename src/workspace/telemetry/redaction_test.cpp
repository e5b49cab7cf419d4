/*
 * Feeds literal events and texts to the two redaction functions and checks what comes back. The
 * event tests look at data keys first, then at the request and at events that must pass unchanged.
 * The free-text tests use a table of short texts and one very long input. No reporting client is
 * started, so the rules are tested on their own.
 */
#include "workspace/telemetry/redaction.h"

#include <gtest/gtest.h>

namespace {

using namespace workspace::sentry_context;
using platform::sentry::Event;
using platform::sentry::Request;

TEST(Redaction, ExtrasAndBreadcrumbDataBySensitiveKeyAtAnyDepth)
{
    struct Case {
        std::string key;
        bool redacted;
    };
    // A key matches when it contains one of the words, so shorter relatives such as "pass" and
    // "auth" fall outside. "operation" has to stay readable, since error reports carry a field of
    // that name.
    const Case cases[] = {
        { "token", true },
        { "githubToken", true },
        { "token_count", true }, // merely counts tokens: still redacted
        { " ClientSecret ", true },
        { "PASSWORD", true },
        { "authorizationHeader", true },
        { "pass", false },
        { "auth", false },
        { "operation", false },
    };
    for (const auto& c : cases) {
        Event event;
        // An object in the extra and a number in the breadcrumb show that a sensitive key replaces
        // its value whatever the type.
        event.extra[c.key] = nlohmann::json { { "nested", 1 } };
        event.breadcrumbs.push_back({ .data = { { c.key, 42 } } });
        auto out = redact_sensitive_event_data(event);
        ASSERT_TRUE(out);
        nlohmann::json expected_extra = c.redacted ? nlohmann::json(kRedacted) : nlohmann::json { { "nested", 1 } };
        nlohmann::json expected_crumb = c.redacted ? nlohmann::json(kRedacted) : nlohmann::json(42);
        EXPECT_EQ(out->extra.at(c.key), expected_extra) << c.key;
        EXPECT_EQ(out->breadcrumbs[0].data.at(c.key), expected_crumb) << c.key;
    }

    Event nested;
    // The additional braces around "password" make "list" an array holding one object, so the walk
    // has to pass through arrays as well as objects.
    nested.extra["response"]
        = { { "headers", { { "X-Auth-Token", "abc" }, { "etag", "1" } } }, { "list", { { { "password", "p" } } } } };
    auto out = redact_sensitive_event_data(nested);
    EXPECT_EQ(out->extra["response"]["headers"]["X-Auth-Token"], kRedacted);
    EXPECT_EQ(out->extra["response"]["headers"]["etag"], "1");
    EXPECT_EQ(out->extra["response"]["list"][0]["password"], kRedacted);
}

TEST(Redaction, RequestHeadersQueryCookiesBodyAndUrl)
{
    Request request;
    request.url = "https://me:pw@api.example.test/v1/items?access=abc#frag";
    request.query_string = "page=2";
    request.cookies = "theme=dark";
    // Headers match on the complete trimmed name, unlike data keys: "Proxy-Authorization" contains
    // a listed name yet keeps its value.
    request.headers = {
        { " Authorization ", "Bearer x" },
        { "COOKIE", "a=b" },
        { "x-api-key", "k" },
        { "Proxy-Authorization", "kept" },
        { "Accept", "application/json" },
    };
    request.body = "{\"Secret\":1}";
    Event event;
    event.request = request;

    auto out = redact_sensitive_event_data(event);
    const Request& r = *out->request;
    EXPECT_EQ(r.url, "https://[REDACTED]@api.example.test/v1/items");
    EXPECT_EQ(r.query_string, kRedacted);
    EXPECT_EQ(r.cookies, kRedacted);
    EXPECT_EQ(r.headers[0].second, kRedacted);
    EXPECT_EQ(r.headers[0].first, " Authorization "); // names are never changed
    EXPECT_EQ(r.headers[1].second, kRedacted);
    EXPECT_EQ(r.headers[2].second, kRedacted);
    EXPECT_EQ(r.headers[3].second, "kept");
    EXPECT_EQ(r.headers[4].second, "application/json");
    EXPECT_EQ(r.body, kRedacted);

    // Query string and cookies are left out here; equality with the input shows that redaction
    // does not fill them in.
    Event harmless;
    harmless.request = Request { .url = "https://h/p", .body = "nothing to hide" };
    harmless.message = "token in a message is sent as is";
    EXPECT_EQ(redact_sensitive_event_data(harmless), harmless);
    Event empty;
    EXPECT_EQ(redact_sensitive_event_data(empty), empty);
}

} // namespace

namespace {

TEST(Redaction, FreeTextValuesAfterSensitiveKeysSchemesAndUrls)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Quotes, separators and the scheme word stay. The quoted 'q w' is one value despite its
    // space, "Tokenizer::next()" survives although a colon follows a matching word, and a bare
    // "token" has no value to hide.
    const Case cases[] = {
        { "request failed: token=nrl_abc123 at step 2", "request failed: token=[REDACTED] at step 2" },
        { "Password: hunter2", "Password: [REDACTED]" },
        { R"(body {"apiToken":"s3cr3t","page":2})", R"(body {"apiToken":"[REDACTED]","page":2})" },
        { "Authorization: Bearer eyJhbGciOi.x", "Authorization: Bearer [REDACTED]" },
        { "sent Bearer abc.def to the server", "sent Bearer [REDACTED] to the server" },
        { "GET https://me:pw@api.example.test/v1?sig=xyz#f failed",
            "GET https://[REDACTED]@api.example.test/v1 failed" },
        { "client_secret = 'q w'", "client_secret = '[REDACTED]'" },
        { "at Tokenizer::next() in parse_token(x)", "at Tokenizer::next() in parse_token(x)" },
        { "index 7 out of range for length 3", "index 7 out of range for length 3" },
        { "token", "token" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(redact_sensitive_text(c.text), c.expected) << c.text;
}

TEST(Redaction, AnEndlessRunOfSchemeWordsKeepsThemAndRedactsTheValue)
{
    // 500,000 words of seven characters put 3.5 million characters between key and value; one
    // nested call per word could exhaust the stack.
    std::string schemes;
    for (int i = 0; i < 500'000; ++i)
        schemes += "Bearer ";
    EXPECT_EQ(redact_sensitive_text("token=" + schemes + "abc"), "token=" + schemes + "[REDACTED]");
}

} // namespace
