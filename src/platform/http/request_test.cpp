/*
 * Checks form encoding, appending pairs to a URL and the text of a status code, each with a table
 * of inputs and exact expected strings.
 */
#include "platform/http/request.h"
#include "platform/http/status.h"

#include <gtest/gtest.h>

using namespace platform::http;

TEST(FormEncode, EscapesEverythingButUnreservedAndTurnsSpaceIntoPlus)
{
    struct Case {
        std::vector<QueryPair> pairs;
        std::string expected;
    };
    // Unlike path segments, form encoding escapes "~" and leaves "*" alone. Repeated keys stay
    // separate and in order, and an empty value keeps its "=".
    const Case cases[] = {
        { {}, "" },
        { { { "q", "a b" } }, "q=a+b" },
        { { { "user", "@me" }, { "path", "docs/a b.md" } }, "user=%40me&path=docs%2Fa+b.md" },
        { { { "label", "x" }, { "label", "y" } }, "label=x&label=y" },
        { { { "k&=", "v+%#?" } }, "k%26%3D=v%2B%25%23%3F" },
        { { { "ok", "AZaz09*-._~" } }, "ok=AZaz09*-._%7E" },
        { { { "utf8", "é" }, { "empty", "" } }, "utf8=%C3%A9&empty=" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(form_encode(c.pairs), c.expected);
}

TEST(UrlWithQuery, AppendsToAnyExistingQueryBeforeTheFragment)
{
    const std::vector<QueryPair> pairs { { "a", "1" } };
    struct Case {
        std::string url, expected;
    };
    // A URL without a query gains "?", one with a query gains "&", and one ending in a bare "?"
    // needs neither.
    const Case cases[] = {
        { "http://h/p", "http://h/p?a=1" },
        { "http://h/p?x=2", "http://h/p?x=2&a=1" },
        { "http://h/p?", "http://h/p?a=1" },
        { "http://h/p#top", "http://h/p?a=1#top" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(url_with_query(c.url, pairs), c.expected);
    // With no pairs the URL comes back before a separator is considered, so "?x" gains no "&".
    EXPECT_EQ(url_with_query("http://h/p?x", {}), "http://h/p?x");
}

TEST(StatusText, UsesTheStandardPhraseOrUnknown)
{
    struct Case {
        std::uint16_t status;
        std::string expected;
    };
    // Codes without a standard phrase still show their number before the placeholder.
    const Case cases[] = {
        { 200, "200 OK" },
        { 404, "404 Not Found" },
        { 409, "409 Conflict" },
        { 422, "422 Unprocessable Entity" },
        { 599, "599 <unknown status code>" },
        { 0, "0 <unknown status code>" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(status_text(c.status), c.expected);
}
