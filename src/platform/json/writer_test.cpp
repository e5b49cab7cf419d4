#include "platform/json/record.h"
#include "platform/json/writer.h"

#include <gtest/gtest.h>

namespace fixture_write {

enum class Sort { UpdatedDesc, CreatedAsc };
NORLA_JSON_ENUM_DECLARE(Sort);
NORLA_JSON_ENUM(Sort, "updated_desc", "created_asc")

struct Filters {
    std::vector<std::string> repos;
    bool include_drafts = true;
    std::optional<std::string> base;
    Sort sort = Sort::UpdatedDesc;
    bool operator==(const Filters&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Filters);
// clang-format off
NORLA_JSON_RECORD(Filters,
    { "repos", &Self::repos, json::defaulted },
    { "include_drafts", &Self::include_drafts, json::defaulted },
    { "base", &Self::base, json::write_null },
    { "sort", &Self::sort, json::defaulted })
// clang-format on

struct Comment {
    std::string body;
    std::uint64_t line = 0;
    std::optional<std::int64_t> start_line;
    std::optional<std::string> start_side;
    std::optional<Filters> filters;
    bool operator==(const Comment&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Comment);
// clang-format off
NORLA_JSON_RECORD(Comment,
    { "body", &Self::body },
    { "line", &Self::line },
    { "startLine", &Self::start_line },
    { "startSide", &Self::start_side },
    { "filters", &Self::filters })
// clang-format on

struct Empty {
    bool operator==(const Empty&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Empty);
NORLA_JSON_RECORD(Empty)

} // namespace fixture_write

namespace {

using namespace fixture_write;
using platform::json::read;
using platform::json::write;

TEST(JsonWriter, WritesCompactRecordsWithKeysInTableOrder)
{
    struct Case {
        Comment comment;
        std::string json;
    };
    const Case cases[] = {
        { { "Looks good", 13, {}, {}, {} }, R"({"body":"Looks good","line":13})" },
        { { "", 9, -2, "LEFT", {} }, R"({"body":"","line":9,"startLine":-2,"startSide":"LEFT"})" },
        { { "a", 1, {}, {}, Filters {} },
            R"({"body":"a","line":1,"filters":{"repos":[],"include_drafts":true,"base":null,"sort":"updated_desc"}})" },
        { { "a", 1, {}, {}, Filters { { "acme/w", "o/r" }, false, "main", Sort::CreatedAsc } },
            R"({"body":"a","line":1,"filters":{"repos":["acme/w","o/r"],"include_drafts":false,"base":"main",)"
            R"("sort":"created_asc"}})" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write(c.comment), c.json);
        // What is written reads back to the same value.
        EXPECT_EQ(read<Comment>(c.json).value(), c.comment) << c.json;
    }
    EXPECT_EQ(write(Empty {}), "{}");
    EXPECT_EQ(write(std::vector<std::string> { "x" }), R"(["x"])");
}

TEST(JsonWriter, EscapesOnlyQuotesBackslashesAndControlCharacters)
{
    Comment comment { "\"q\" \\ / \b\f\n\r\t \x01\x1f \x7f caf\xc3\xa9 \xf0\x9f\x98\x80", 0, {}, {}, {} };
    EXPECT_EQ(write(comment),
        "{\"body\":\"\\\"q\\\" \\\\ / \\b\\f\\n\\r\\t \\u0001\\u001f \x7f caf\xc3\xa9 \xf0\x9f\x98\x80\",\"line\":0}");
    EXPECT_EQ(read<Comment>(write(comment)).value(), comment);
}

TEST(JsonWriter, WritesBytesThatAreNotUtf8AsReplacementCharacters)
{
    struct Case {
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        { "code\xff", "code\xEF\xBF\xBD" },
        { "\xe2\x82 cut", "\xEF\xBF\xBD cut" },
        { "\xc0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD" }, // an overlong NUL stays out
        { "\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" }, // a surrogate
        { "ok \xc3\xa9\x80", "ok \xc3\xa9\xEF\xBF\xBD" },
    };
    for (const auto& c : cases) {
        Comment comment { c.text, 0, {}, {}, {} };
        const auto json = write(comment);
        EXPECT_EQ(json, "{\"body\":\"" + c.written + "\",\"line\":0}") << testing::PrintToString(c.text);
        // What the writer produces, a strict reader takes.
        auto back = read<Comment>(json);
        ASSERT_TRUE(back) << back.error().to_string();
        EXPECT_EQ(back->body, c.written);
    }
}

TEST(JsonWriter, SeparatesNestedValues)
{
    platform::json::Writer writer;
    writer.begin_object();
    writer.key("a");
    writer.begin_array();
    writer.u64(18446744073709551615u);
    writer.i64(INT64_MIN);
    writer.begin_object();
    writer.end_object();
    writer.null();
    writer.end_array();
    writer.key("b");
    writer.boolean(false);
    writer.end_object();
    EXPECT_EQ(writer.take(), R"({"a":[18446744073709551615,-9223372036854775808,{},null],"b":false})");
}

} // namespace
