/*
 * Short Markdown snippets are turned into styled spans and link ranges, which are compared with
 * expected byte offsets. The build helper parses a snippet, feeds its first paragraph through a
 * SpanBuilder and writes each span as a short string, so a failed comparison shows offsets, flags
 * and link target together. The later tests call the line-splitting, indentation and link-opening
 * helpers directly, without the parser. Offsets count UTF-8 bytes, which matters wherever thin
 * spaces occur.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/spans.h"

namespace gfm_markdown_viewer {
namespace {

// The prose of a one-paragraph document: its text and a compact form of its spans
// ("[start,end)flags→link").
struct Built {
    std::string text;
    std::vector<std::string> spans;
    std::vector<LinkRange> links;
};

// The first block of the Markdown has to be a paragraph; later blocks are ignored. Flags come out
// in the fixed order b, i, s, c, so expected strings must use it too.
Built build(std::string_view markdown, std::optional<GithubIssueReferenceContext> context = std::nullopt,
    bool soft_breaks_as_newlines = false)
{
    auto blocks = parse_gfm(markdown);
    const auto* paragraph = blocks.at(0).as<Block::Paragraph>();
    SpanBuilder builder(std::move(context), soft_breaks_as_newlines);
    builder.push_inlines(paragraph->inlines, {}, nullptr);
    Built out { builder.text(), {}, link_ranges_for_spans(builder.spans()) };
    for (const auto& span : builder.spans()) {
        std::string s = "[" + std::to_string(span.start) + "," + std::to_string(span.end) + ")";
        if (span.style.bold)
            s += "b";
        if (span.style.italic)
            s += "i";
        if (span.style.strikethrough)
            s += "s";
        if (span.style.code)
            s += "c";
        if (span.link)
            s += "->" + *span.link;
        out.spans.push_back(s);
    }
    return out;
}

const GithubIssueReferenceContext kContext { "o", "r" };

TEST(SpanBuilder, IssueReferencesLinkOnlyStandaloneNumbers)
{
    struct Case {
        const char* markdown;
        std::vector<std::string> linked; // the texts of the link ranges
    };
    // A letter, "-", "/" or "_" right before the "#", or a letter or "_" right after the digits,
    // stops a number from linking; a parenthesis, space or full stop does not. Text inside an
    // existing link keeps that link as one range.
    const std::vector<Case> cases {
        { "Fixes #12.", { "#12" } },
        { "(#7) and #8", { "#7", "#8" } },
        { "C#12 a-#1 a/#2 a_#3 #12abc #12_ # #x", {} },
        { "\xC3\xA9#4 ok", {} }, // after a non-ASCII letter
        { "`#12` [see #13](https://x.io)", { "see #13" } },
    };
    for (const auto& c : cases) {
        auto built = build(c.markdown, kContext);
        std::vector<std::string> linked;
        for (const auto& link : built.links)
            linked.push_back(built.text.substr(link.start, link.end - link.start));
        EXPECT_EQ(linked, c.linked) << c.markdown;
    }
    auto fixes = build("Fixes #12.", kContext);
    EXPECT_EQ(fixes.text, "Fixes #12.");
    // "Fixes " fills bytes 0 to 5 and "#12" bytes 6 to 8, so one reference cuts the sentence into
    // three spans.
    EXPECT_EQ(fixes.spans, (std::vector<std::string> { "[0,6)", "[6,9)->https://github.com/o/r/issues/12", "[9,10)" }));
    EXPECT_TRUE(build("Fixes #12.").links.empty());
}

TEST(SpanBuilder, StylesMergeAndCodeIsSetApartByThinSpaces)
{
    EXPECT_EQ(build("a **b** c").spans, (std::vector<std::string> { "[0,2)", "[2,3)b", "[3,5)" }));
    auto code = build("x `y` z");
    EXPECT_EQ(code.text, "x \xE2\x80\x89y\xE2\x80\x89 z");
    // Each thin space is three bytes and carries the prose style, not the code flag: 2 + 3 puts y
    // at 5, and 6 + 3 + 2 ends the text at 11.
    EXPECT_EQ(code.spans, (std::vector<std::string> { "[0,5)", "[5,6)c", "[6,11)" }));
    // A soft break becomes a space unless the builder is told to keep newlines; two trailing
    // spaces make a hard break, a newline even without that setting.
    EXPECT_EQ(build("a\nb").text, "a b");
    EXPECT_EQ(build("a\nb", std::nullopt, true).text, "a\nb");
    EXPECT_EQ(build("a  \nb").text, "a\nb");
    EXPECT_EQ(build("~~*a*~~").spans, (std::vector<std::string> { "[0,1)is" }));
}

TEST(SpanBuilder, LinkRangesFollowRunsOfOneTarget)
{
    // Bold and plain parts of one link make one range; two links apart make two.
    auto split = build("[**a** b](https://x.io) c [d](https://x.io)");
    ASSERT_EQ(split.links.size(), 2u);
    EXPECT_EQ(split.text.substr(split.links[0].start, split.links[0].end), "a b");
    EXPECT_EQ(*split.links[1].url, "https://x.io");
    EXPECT_EQ(split.text.substr(split.links[1].start), "d");
}

TEST(SplitSpansPerLine, ClipsRebasesAndFillsGaps)
{
    std::string joined = "ab\ncd\n";
    auto kw = std::make_shared<const std::string>("k");
    std::vector<InlineSpan> spans { { 1, 4, nullptr, 3, { .code = true } } };
    auto lines = split_spans_per_line({ "ab", "cd", "zz" }, joined, spans, { 0, 1, 9 });
    ASSERT_EQ(lines.size(), 3u);
    auto shape = [](const LineSpans& l) {
        std::string out;
        for (const auto& s : l.spans)
            out += "[" + std::to_string(s.start) + "," + std::to_string(s.end) + ")"
                + (s.highlight ? std::to_string(*s.highlight) : "-");
        return out;
    };
    EXPECT_EQ(shape(lines[0]), "[0,1)-[1,2)3");
    EXPECT_EQ(shape(lines[1]), "[0,1)3[1,2)-");
    EXPECT_EQ(shape(lines[2]), "[0,2)-"); // past the last line
    EXPECT_EQ(*lines[2].text, "zz");
}

TEST(IndentationIndicators, LeadingWhitespaceOfLinesWithContent)
{
    // The lines start at 0, 4, 7 and 11. The third holds only spaces and adds nothing, and the two
    // spaces between c and d are not leading ones.
    auto found = collect_indentation_indicators("  a\n\tb\n   \n c  d");
    EXPECT_EQ(found.spaces, (std::vector<std::size_t> { 0, 1, 11 }));
    EXPECT_EQ(found.tabs, (std::vector<std::size_t> { 4 }));

    std::string many;
    for (int i = 0; i < 100; ++i)
        many += std::string(12, ' ') + "x\n";
    // 100 lines of 12 spaces give 1,200, so keeping every second one leaves 600.
    EXPECT_EQ(collect_indentation_indicators(many).spaces.size(), 600u);
    EXPECT_TRUE(collect_indentation_indicators(std::string(20'001, ' ') + "x").spaces.empty());
}

TEST(OpenableLinks, OnlyWebAndMail)
{
    for (const char* url : { "https://a.io", "http://a.io/x", "mailto:a@b.c", "HTTPS://A.IO" })
        EXPECT_TRUE(is_openable_link(url)) << url;
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "ssh://h", "/relative", "" })
        EXPECT_FALSE(is_openable_link(url)) << url;
}

} // namespace
} // namespace gfm_markdown_viewer
