/*
 * Feeds JSON texts to `read<T>` and compares the outcome with an expected struct or with a
 * fragment of the error message. The records in `fixture` mix required, optional, defaulted,
 * nested, list and enumeration fields, so one struct can show how the rules meet. Item texts
 * mostly grow from one minimal valid item: a helper appends members or replaces a piece, and the
 * test varies that detail alone. The expected value is built separately in C++, and the two must
 * be changed together.
 */
#include "platform/json/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fixture {

// Reading casts the index of the matched text to the enumeration, so the order here must follow
// the texts: "closed" is text 1 and becomes `Closed`.
enum class State { Open, Closed };
NORLA_JSON_ENUM_DECLARE(State);
NORLA_JSON_ENUM(State, "open", "closed")

enum class Method { Merge, Squash, Rebase };
NORLA_JSON_ENUM_DECLARE(Method);
// Being the object-form variant, this enumeration also reads `{"squash":null}`, while `State`
// takes the plain text only; the enumeration test runs both over the same values.
NORLA_JSON_ENUM_OR_OBJECT(Method, "merge", "squash", "rebase")

struct Repo {
    std::string owner;
    std::string repo;
    bool operator==(const Repo&) const = default;
};
// The declaration has to sit in the namespace of the struct: the `Record` concept calls
// `norla_json_record` unqualified and finds it through the argument's type.
NORLA_JSON_RECORD_DECLARE(Repo);
NORLA_JSON_RECORD(Repo, { "owner", &Self::owner }, { "repo", &Self::repo })

struct Label {
    std::string name;
    std::optional<std::string> color;
    bool operator==(const Label&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Label);
// Row order matters beyond writing: it is also the element order of the array form, so
// `["bug","fff"]` is name, then color.
NORLA_JSON_RECORD(Label, { "name", &Self::name }, { "color", &Self::color })

struct Item {
    std::uint64_t number = 0;
    std::string title;
    State state = State::Open;
    bool draft = false;
    std::optional<std::string> merged_at;
    // The initial value is not zero, so a kept default can be told apart from a member that was
    // merely zeroed.
    std::uint64_t comments_count = 7;
    std::optional<std::int64_t> line;
    std::vector<Label> labels;
    // Same type as `labels`, but marked defaulted in the table: a missing "assignees" leaves an
    // empty list, a missing "labels" rejects.
    std::vector<Label> assignees;
    Repo repository;
    std::optional<Repo> head_repository;
    std::optional<Method> default_method;
    // Comparing all members means that a test against the minimal item also proves that no
    // optional or list was filled by accident.
    bool operator==(const Item&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Item);
// clang-format off
NORLA_JSON_RECORD(Item,
    { "number", &Self::number },
    { "title", &Self::title },
    { "state", &Self::state },
    { "draft", &Self::draft },
    { "merged_at", &Self::merged_at },
    { "comments_count", &Self::comments_count, json::defaulted },
    { "line", &Self::line },
    { "labels", &Self::labels },
    { "assignees", &Self::assignees, json::defaulted },
    { "repository", &Self::repository },
    { "head_repository", &Self::head_repository },
    { "default_method", &Self::default_method })
// clang-format on

struct Envelope {
    Item item;
    bool operator==(const Envelope&) const = default;
};
NORLA_JSON_RECORD_DECLARE(Envelope);
// The key differs from the member name, and error paths use the key: a fault inside shows as
// `pullRequest.labels[0].name`, not `item.labels[0].name`.
NORLA_JSON_RECORD(Envelope, { "pullRequest", &Self::item })

} // namespace fixture

namespace {

using fixture::Item;
using platform::json::read;

// The smallest item that reads: every required key, nothing else.
constexpr std::string_view kMinimal
    = R"("number":42,"title":"Fix","state":"open","draft":false,"labels":[],"repository":{"owner":"acme","repo":"w"})";

// `extra` is one or more members without braces or a leading comma: `"x":1` gives
// `{"number":42,…,"x":1}`. It lands after the minimal members, so naming one of their keys again
// makes a duplicate.
std::string item_with(std::string_view extra)
{
    std::string text = "{" + std::string(kMinimal);
    if (!extra.empty())
        text += "," + std::string(extra);
    return text + "}";
}

// The minimal item with the first `from` replaced by `to`.
std::string minimal_with_replaced(std::string_view from, std::string_view to)
{
    std::string text = item_with("");
    // `from` must occur in the minimal item, spelled exactly as there; otherwise `find` gives
    // `npos` and `replace` throws `std::out_of_range`.
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The struct that `kMinimal` reads to. State `Open`, draft false and a comment count of 7 come
// from the member initializers, so changing those or the text calls for a change here.
Item minimal_item()
{
    Item item;
    item.number = 42;
    item.title = "Fix";
    item.repository = { "acme", "w" };
    return item;
}

// Expects `text` to fail with a message containing `fragment`.
template<typename T> void expect_rejected(std::string_view text, std::string_view fragment)
{
    auto result = read<T>(text);
    // The assertion leaves this helper when the read succeeded, because there is then no error to
    // ask for below; the calling test carries on.
    ASSERT_FALSE(result.has_value()) << text;
    // Matching a fragment lets callers leave out the path or the line and column that end the
    // message.
    EXPECT_NE(result.error().to_string().find(fragment), std::string::npos)
        << text << "\n  gave: " << result.error().to_string() << "\n  wanted: " << fragment;
}

TEST(JsonRecord, ReadsMinimalRecordWithDefaults)
{
    EXPECT_EQ(read<Item>(item_with("")).value(), minimal_item());
}

TEST(JsonRecord, OnlyWhiteSpaceMayFollowTheValue)
{
    EXPECT_TRUE(read<Item>(item_with("") + " \n\t\r").has_value());
    expect_rejected<Item>(item_with("") + " {}", "trailing characters");
    expect_rejected<Item>(item_with("") + "x", "trailing characters");
    expect_rejected<Item>(item_with("") + "}", "trailing characters");
}

TEST(JsonRecord, MatchesKeysExactlyAndSkipsUnknownOnes)
{
    // Unknown keys at every level, whatever their value, are skipped.
    auto skipped = read<Item>(item_with(R"("html_url":{"a":[1,{"b":null}],"c":"d"},"x":[[]],"y":null,"z":1.5e3)"));
    EXPECT_EQ(skipped.value(), minimal_item());
    // The unknown key comes first here, so the reader must resume correctly at the known ones
    // after skipping it. "Title" must not fill `title` either, which would leave "x" or report a
    // duplicate.
    auto nested
        = read<fixture::Envelope>(R"({"extra":true,"pullRequest":{"Title":"x",)" + std::string(kMinimal) + "}}");
    EXPECT_EQ(nested.value().item, minimal_item());

    // A key differing only in case is unknown, so the real one is missing.
    expect_rejected<fixture::Repo>(R"({"Owner":"acme","repo":"w"})", "missing key \"owner\" in struct Repo");
    // An unknown key's value must still be well-formed.
    expect_rejected<Item>(item_with(R"("x":[1,})"), "expected a value");
}

TEST(JsonRecord, RejectsAKnownKeyGivenTwice)
{
    // A key counts as given even when its value was `null`: the second "merged_at" rejects
    // although the first left the member absent.
    const std::pair<std::string, std::string> cases[] = {
        { item_with(R"("title":"Fix")"), R"(duplicate key "title" in struct Item)" },
        { item_with(R"("merged_at":null,"merged_at":null)"), R"(duplicate key "merged_at")" },
        { item_with(R"("merged_at":null,"merged_at":"2024-01-01T00:00:00Z")"), R"(duplicate key "merged_at")" },
        { R"({"pullRequest":)" + minimal_with_replaced(R"("labels":[])", R"("labels":[{"name":"a","name":"a"}])") + "}",
            R"(duplicate key "name" in struct Label at pullRequest.labels[0].name)" },
    };
    for (const auto& [text, message] : cases) {
        // The opening key picks the record type to read, so a new case for `Envelope` has to begin
        // with exactly this text.
        if (text.starts_with(R"({"pullRequest")"))
            expect_rejected<fixture::Envelope>(text, message);
        else
            expect_rejected<Item>(text, message);
    }
    // Repeats of keys the record does not know are skipped like any unknown key.
    EXPECT_TRUE(read<Item>(item_with(R"("x":1,"x":2)")).has_value());
}

TEST(JsonRecord, AppliesMissingAndNullRulesPerFieldKind)
{
    struct Case {
        std::string text;
        std::string error; // empty: reads
    };
    // A list is required like a scalar: without "labels" the item rejects even though the member
    // would start out as a valid empty list.
    const Case cases[] = {
        // Required: missing and null both reject.
        { R"({"title":"Fix","state":"open","draft":false,"labels":[],"repository":{"owner":"a","repo":"w"}})",
            R"(missing key "number" in struct Item)" },
        { minimal_with_replaced(R"("number":42)", R"("number":null)"),
            "expected unsigned integer, found null at number" },
        { R"({"number":1,"title":"Fix","state":"open","draft":false,"repository":{"owner":"a","repo":"w"}})",
            R"(missing key "labels" in struct Item)" },
        { R"({"number":1,"title":"Fix","state":"open","draft":false,"labels":[],"repository":null})",
            "expected struct Repo, found null at repository" },
        // Optional: missing and null read as absent.
        { item_with(R"("merged_at":null,"line":null,"head_repository":null,"default_method":null)"), "" },
        // Defaulted: missing keeps the default, null rejects.
        { item_with(R"("comments_count":null)"), "expected unsigned integer, found null at comments_count" },
        { item_with(R"("assignees":null)"), "expected array, found null at assignees" },
    };
    for (const Case& c : cases) {
        // An empty error marks a case that reads. It must equal the minimal item, so an explicit
        // `null` has to leave the same state as a missing key.
        if (c.error.empty())
            EXPECT_EQ(read<Item>(c.text).value(), minimal_item()) << c.text;
        else
            expect_rejected<Item>(c.text, c.error);
    }
}

TEST(JsonRecord, ReadsIntegersOnlyAsPlainInRangeNumbers)
{
    struct Case {
        std::string value;
        std::optional<std::uint64_t> as_u64;
        std::optional<std::int64_t> as_i64;
    };
    // The rows step over each limit: 18446744073709551615 is the largest unsigned value and one
    // more rejects; 9223372036854775808 is one above the signed maximum, so it reads only as
    // unsigned. "3.0" and "1e3" reject although their values are whole.
    const Case cases[] = {
        { "0", 0, 0 },
        { "-0", 0, 0 },
        { "18446744073709551615", UINT64_MAX, std::nullopt },
        { "18446744073709551616", std::nullopt, std::nullopt },
        { "9223372036854775807", INT64_MAX, INT64_MAX },
        { "9223372036854775808", 9223372036854775808u, std::nullopt },
        { "-9223372036854775808", std::nullopt, INT64_MIN },
        { "-9223372036854775809", std::nullopt, std::nullopt },
        { "-1", std::nullopt, -1 },
        { "3.0", std::nullopt, std::nullopt },
        { "1e3", std::nullopt, std::nullopt },
        { "2.5", std::nullopt, std::nullopt },
        { "\"5\"", std::nullopt, std::nullopt },
        { "true", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        // None of the expected counts is 7, the default, so a reader that skipped the key would be
        // noticed.
        auto count = read<Item>(item_with("\"comments_count\":" + c.value));
        EXPECT_EQ(count.has_value(), c.as_u64.has_value()) << c.value;
        // A disagreement was already reported above; this check only keeps both sides from being
        // dereferenced when empty.
        if (count && c.as_u64) {
            EXPECT_EQ(count->comments_count, *c.as_u64) << c.value;
        }
        auto line = read<Item>(item_with("\"line\":" + c.value));
        EXPECT_EQ(line.has_value(), c.as_i64.has_value()) << c.value;
        if (line && c.as_i64) {
            EXPECT_EQ(line->line, c.as_i64) << c.value;
        }
    }
    expect_rejected<Item>(item_with(R"("comments_count":-1)"), "found negative integer -1 at comments_count");
    expect_rejected<Item>(item_with(R"("line":1e2)"), "found floating-point number 1e2 at line");
}

TEST(JsonRecord, ReadsBooleansAndTextsStrictly)
{
    // The flag says whether the value reads, not what it reads to, which is why "false" is paired
    // with true.
    const std::pair<std::string, bool> drafts[]
        = { { "true", true }, { "false", true }, { "\"true\"", false }, { "1", false }, { "null", false } };
    for (const auto& [value, reads] : drafts) {
        std::string text = minimal_with_replaced("\"draft\":false", "\"draft\":" + value);
        EXPECT_EQ(read<Item>(text).has_value(), reads) << text;
    }
    // Texts are kept exactly as received: no trimming, escapes decoded.
    auto item = read<Item>(item_with(R"("merged_at":"  not a date\t\u00e9 ")"));
    EXPECT_EQ(item.value().merged_at, "  not a date\t\xc3\xa9 ");
    expect_rejected<Item>(item_with(R"("merged_at":5)"), "expected string, found number at merged_at");
}

TEST(JsonRecord, ReadsListsInOrderAndFailsOnOneBadElement)
{
    auto item = read<Item>(item_with(R"("assignees":[{"name":"b"},{"name":"a","color":"fff"},{"name":"c"}])"));
    // The names are deliberately unsorted, so any reordering would fail the comparison.
    const std::vector<fixture::Label> expected = { { "b", {} }, { "a", "fff" }, { "c", {} } };
    EXPECT_EQ(item.value().assignees, expected);

    // Path indexes start at zero, so the second element is reported as `assignees[1]`.
    expect_rejected<Item>(item_with(R"("assignees":[{"name":"a"},{"color":"fff"}])"),
        R"(missing key "name" in struct Label at assignees[1])");
    expect_rejected<Item>(item_with(R"("assignees":{"name":"a"})"), "expected array, found object at assignees");
    expect_rejected<std::vector<fixture::Repo>>(R"({"branches":[]})", "expected array, found object");
    EXPECT_EQ(read<std::vector<fixture::Repo>>(R"([{"owner":"a","repo":"b"}])").value().size(), 1u);
}

TEST(JsonRecord, ReadsEnumerationsByExactText)
{
    struct Case {
        std::string value;
        std::optional<fixture::State> state;
        std::optional<fixture::Method> method;
    };
    using fixture::Method;
    using fixture::State;
    const Case cases[] = {
        { R"("open")", State::Open, std::nullopt },
        { R"("closed")", State::Closed, std::nullopt },
        { R"("squash")", std::nullopt, Method::Squash },
        { R"("Open")", std::nullopt, std::nullopt },
        { R"(" merge")", std::nullopt, std::nullopt },
        { R"("MERGE")", std::nullopt, std::nullopt },
        { R"("")", std::nullopt, std::nullopt },
        { "1", std::nullopt, std::nullopt },
        // The object form is read only where the enumeration allows it.
        { R"({"rebase":null})", std::nullopt, Method::Rebase },
        { R"({"open":null})", std::nullopt, std::nullopt },
        { R"({"rebase":true})", std::nullopt, std::nullopt },
        { R"({"rebase":null,"merge":null})", std::nullopt, std::nullopt },
        { R"({"Rebase":null})", std::nullopt, std::nullopt },
        { "{}", std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        // "state" is required and text-only, so this pass rejects each object form, even
        // `{"open":null}`.
        std::string with_state = minimal_with_replaced("\"open\"", c.value);
        auto item = read<Item>(with_state);
        EXPECT_EQ(item.has_value(), c.state.has_value()) << with_state;
        if (item && c.state) {
            EXPECT_EQ(item->state, *c.state);
        }
        // The same value now goes through an optional first, which hands anything but `null` on to
        // the enumeration reader.
        auto with_method = read<Item>(item_with("\"default_method\":" + c.value));
        EXPECT_EQ(with_method.has_value(), c.method.has_value()) << c.value;
        if (with_method && c.method) {
            EXPECT_EQ(with_method->default_method, c.method);
        }
    }
    expect_rejected<Item>(item_with(R"("default_method":"Squash")"),
        R"(unknown value "Squash" for enum Method, expected one of "merge", "squash", "rebase" at default_method)");
    expect_rejected<Item>(item_with(R"("default_method":7)"), "expected enum Method, found number");
}

TEST(JsonRecord, ReadsTheArrayFormWithExactlyAllFields)
{
    EXPECT_EQ(read<fixture::Repo>(R"(["acme","w"])").value(), (fixture::Repo { "acme", "w" }));
    EXPECT_EQ(read<fixture::Label>(R"(["bug",null])").value(), (fixture::Label { "bug", {} }));
    // Elements follow the table: 3 is `comments_count`, -1 is `line`, and the nested label and
    // repository use the array form too. The last element shows an enumeration's object form
    // inside an array.
    auto item = read<Item>(R"([42,"Fix","open",false,null,3,-1,[["bug","fff"]],[],["acme","w"],null,{"merge":null}])");
    ASSERT_TRUE(item.has_value()) << item.error().to_string();
    EXPECT_EQ(item->comments_count, 3u);
    EXPECT_EQ(item->line, -1);
    EXPECT_EQ(item->labels, (std::vector<fixture::Label> { { "bug", "fff" } }));
    EXPECT_EQ(item->default_method, fixture::Method::Merge);

    expect_rejected<fixture::Repo>(R"(["acme"])", "expected struct Repo with 2 elements, found an array of 1");
    expect_rejected<fixture::Repo>(
        R"(["acme","w",{"x":1}])", "expected struct Repo with 2 elements, found an array of 3");
    // An optional cannot be left off the end: `["bug",null]` reads, `["bug"]` is one element
    // short.
    expect_rejected<fixture::Label>(R"(["bug"])", "struct Label with 2 elements");
    // In the array form a defaulted field must be there and not null.
    expect_rejected<Item>(R"([42,"Fix","open",false,null,null,-1,[],[],["acme","w"],null,null])",
        "expected unsigned integer, found null at [5]");
}

TEST(JsonRecord, WrongTypeNamesTheExpectedRecord)
{
    const std::pair<std::string, std::string> cases[] = {
        { "\"acme\"", "expected struct Repo, found string" },
        { "null", "expected struct Repo, found null" },
        { "7", "expected struct Repo, found number" },
        { "true", "expected struct Repo, found boolean" },
    };
    for (const auto& [value, message] : cases) {
        expect_rejected<fixture::Repo>(value, message);
        // The replaced piece is the whole repository object, so each value is tried at top level
        // and again as a field, where the same message gains a path.
        std::string text = minimal_with_replaced(R"({"owner":"acme","repo":"w"})", value);
        expect_rejected<Item>(text, message + " at repository");
    }
    // The number is the row count of the `Item` table; a new row changes it, as well as the array
    // texts in the test above.
    expect_rejected<fixture::Envelope>(R"({"pullRequest":[]})", "expected struct Item with 12 elements");
}

} // namespace
