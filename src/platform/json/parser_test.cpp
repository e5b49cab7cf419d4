/*
 * Checks the parser from outside, through its public calls. Tables of good and bad texts run
 * through skip_document, which needs both a complete value and nothing after it. Two further tests
 * drive the calls by hand, one to pin the full text of an error with its location, the other to
 * compare decoded string bytes.
 */
#include "platform/json/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::json::Parser;

// Skips one value and checks that nothing follows it.
Result<void> skip_document(std::string_view text)
{
    Parser parser(text);
    TRY(parser.skip_value());
    // Some bad texts fail only here: for "01", skip_value accepts the "0" and finish finds the
    // "1".
    return parser.finish();
}

TEST(JsonParser, AcceptsWellFormedDocuments)
{
    // Escapes in raw literals reach the parser as written, while those in ordinary literals are
    // already turned into the bytes themselves, so both ways of spelling a character are covered.
    const char* cases[] = {
        "null",
        " true ",
        "\t\r\n[]\n",
        "{}",
        R"({"a":[1,-0,0.5,-2e-3,1E+9,{"b":null}],"c":"x"})",
        R"("\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00")",
        "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\"",
        "[[[[[[[[[[]]]]]]]]]]",
    };
    for (const char* text : cases)
        EXPECT_TRUE(skip_document(text).has_value()) << text;
}

TEST(JsonParser, RejectsMalformedDocuments)
{
    struct Case {
        std::string text;
        std::string message;
    };
    // Messages are fragments, matched anywhere in the error, because the real text goes on with a
    // location. The last case opens 200 arrays and fails at the 129th.
    const Case cases[] = {
        { "", "unexpected end of input" },
        { "[1,2", "unexpected end of input" },
        { "[1,]", "trailing comma in array" },
        { R"({"a":1,})", "trailing comma in object" },
        { R"({"a" 1})", "expected ':'" },
        { R"({a:1})", "expected key string" },
        { "[1 2]", "expected ',' or ']'" },
        { "01", "trailing characters" },
        { "1.", "invalid number" },
        { ".5", "expected a value" },
        { "+1", "expected a value" },
        { "-", "invalid number" },
        { "1e", "invalid number" },
        { "NaN", "expected a value" },
        { "nul", "invalid literal" },
        { "True", "expected a value" },
        { "\"abc", "unterminated string" },
        { "\"a\nb\"", "control character in string" },
        { R"("\x")", "invalid escape" },
        { R"("\u12zz")", "invalid \\u escape" },
        { R"("\ud83d")", "lone high surrogate" },
        { R"("\ude00")", "lone low surrogate" },
        { "\"\xc3\"", "invalid UTF-8" },
        { "\"\xc0\xaf\"", "invalid UTF-8" }, // overlong "/"
        { "\"\xed\xa0\x80\"", "invalid UTF-8" }, // encoded surrogate
        { "\"\xf4\x90\x80\x80\"", "invalid UTF-8" }, // past U+10FFFF
        { "\xef\xbb\xbf{}", "expected a value" }, // byte order mark
        { std::string(200, '[') + std::string(200, ']'), "nesting deeper than 128 levels" },
    };
    for (const Case& c : cases) {
        auto result = skip_document(c.text);
        // Must stop the test here, since the next line asks for an error that a successful result
        // does not hold.
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_NE(result.error().to_string().find(c.message), std::string::npos)
            << c.text << " gave: " << result.error().to_string();
    }
}

TEST(JsonParser, ErrorNamesPathLineAndColumn)
{
    // On the second line the brace is column 3, "name" with its quotes fills 4 to 9, the colon is
    // 10, the space 11 and the 1 is column 12. Each next_key or next_element call adds its part of
    // the expected path.
    Parser parser("{\"labels\": [\n  {\"name\": 1}]}");
    ASSERT_TRUE(parser.begin_object().has_value());
    ASSERT_TRUE(parser.next_key().has_value());
    ASSERT_TRUE(parser.begin_array().has_value());
    ASSERT_TRUE(parser.next_element().value());
    ASSERT_TRUE(parser.begin_object().has_value());
    ASSERT_TRUE(parser.next_key().has_value());
    auto text = parser.read_string();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().to_string(), "expected string, found number at labels[0].name, line 2 column 12");
}

TEST(JsonParser, DecodesEscapesIntoUtf8)
{
    Parser parser(R"("a\u00e9\ud83d\ude00\"\n")");
    EXPECT_EQ(parser.read_string().value(), "a\xc3\xa9\xf0\x9f\x98\x80\"\n");
}

} // namespace
