/*
 * Pins down how blob URLs are recognised, pulled out of prose and turned into cards. The parser
 * cases compare whole reference structs, so the kept URL text, the split into ref and path and the
 * line range are checked together. The extraction test then works on URLs embedded in punctuation,
 * and the segment test feeds whole texts with a preview map to the splitter. The constant kBase is
 * shared by the tests, and each one appends its own fragment to it.
 */
#include "gfm_markdown_viewer/preview_segments.h"

#include <gtest/gtest.h>

namespace gfm_markdown_viewer {
namespace {

const std::string kBase = "https://github.com/octo/repo/blob/main/src/lib.rs";

TEST(ParseBlobLineReference, AcceptedForms)
{
    struct Case {
        std::string url;
        GithubBlobLineReference expected;
    };
    // The git ref is one path component: for "blob/feature/x/a%20b.md" the ref is "feature" and
    // "x/a%20b.md" is the path, still percent-encoded. A column is tolerated after a range's end,
    // so "#L1-L2C4" gives 1 to 2.
    const Case cases[] = {
        { kBase + "#L10", { kBase + "#L10", "octo", "repo", "main", "src/lib.rs", 10, 10 } },
        { kBase + "#L10-L20", { kBase + "#L10-L20", "octo", "repo", "main", "src/lib.rs", 10, 20 } },
        { kBase + "#L10-20", { kBase + "#L10-20", "octo", "repo", "main", "src/lib.rs", 10, 20 } },
        { kBase + "#L20-L10", { kBase + "#L20-L10", "octo", "repo", "main", "src/lib.rs", 10, 20 } },
        { kBase + "#L1-L2C4", { kBase + "#L1-L2C4", "octo", "repo", "main", "src/lib.rs", 1, 2 } },
        { kBase + "?plain=1#L5", { kBase + "?plain=1#L5", "octo", "repo", "main", "src/lib.rs", 5, 5 } },
        { "  http://github.com/o/r/blob/feature/x/a%20b.md#L3\n",
            { "http://github.com/o/r/blob/feature/x/a%20b.md#L3", "o", "r", "feature", "x/a%20b.md", 3, 3 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_github_blob_line_reference(c.url), c.expected) << c.url;
}

TEST(ParseBlobLineReference, RejectedForms)
{
    const std::string rejected[] = {
        kBase + "#L0",
        kBase + "#L",
        kBase + "#L10C5",
        kBase + "#L10-",
        kBase + "#L10-L0",
        kBase + "#L99999999999999999999999",
        kBase + "#10",
        kBase,
        "https://gitlab.com/octo/repo/blob/main/a.rs#L1",
        "https://www.github.com/octo/repo/blob/main/a.rs#L1",
        "github.com/octo/repo/blob/main/a.rs#L1",
        "https://github.com/octo/repo/tree/main/a.rs#L1",
        "https://github.com/org/octo/repo/blob/main/a.rs#L1",
        "https://github.com/octo/repo/blob/main#L1",
        "https://github.com/octo/repo/blob//a.rs#L1",
        "https://github.com/ /repo/blob/main/a.rs#L1",
    };
    for (const auto& url : rejected)
        EXPECT_FALSE(parse_github_blob_line_reference(url)) << url;
}

TEST(ExtractBlobLineReferences, StripsPunctuationAndDeduplicates)
{
    const std::string a = kBase + "#L1";
    const std::string b = kBase + "#L2";
    const std::string text = "See " + a + ", and (" + a + ") or <" + b + "> here. Also [x](" + b + ") too.\n" + "Then "
        + a + ". and " + kBase + "#L3). http://github.com/o/r/blob/m/f#L9";
    // Both URLs appear more than once, yet each yields one entry, placed where it was first seen.
    const auto references = extract_github_blob_line_references(text);
    ASSERT_EQ(references.size(), 3u);
    EXPECT_EQ(references[0].url, a);
    EXPECT_EQ(references[1].url, b);
    EXPECT_EQ(references[2].url, "http://github.com/o/r/blob/m/f#L9")
        << "a closing parenthesis before the full stop stays and spoils #L3";
}

TEST(SplitPreviewSegments, CardLines)
{
    const std::string url = kBase + "#L1-L3";
    GithubCodeReferencePreview preview;
    preview.url = url;
    preview.lines = { "a", "b", "c" };
    const CodeReferencePreviews previews { { url, preview } };
    const auto markdown = [](std::string text) {
        return MarkdownRenderSegment { MarkdownRenderSegment::Markdown { std::move(text) } };
    };
    const MarkdownRenderSegment card { preview };

    // The line feed before a card stays with the preceding markdown, while the card line's own
    // line feed goes to neither neighbour.
    for (const std::string& line : { url, "<" + url + ">", "[lines](" + url + ")", "  " + url + "  " }) {
        EXPECT_EQ(split_markdown_preview_segments("before\n" + line + "\nafter", previews),
            (std::vector { markdown("before\n"), card, markdown("after") }))
            << line;
    }
    EXPECT_EQ(split_markdown_preview_segments(url, previews), std::vector { card });
    // The final line feed adds no empty markdown segment after the last card.
    EXPECT_EQ(split_markdown_preview_segments(url + "\n" + url + "\n", previews), (std::vector { card, card }));

    // Text sharing the line with a URL prevents a card, and even an empty text comes back as one
    // segment.
    for (const std::string& text : { "see " + url, "<" + url + "> x", std::string("[x](other)"),
             std::string("no final line feed"), std::string() }) {
        EXPECT_EQ(split_markdown_preview_segments(text, previews), std::vector { markdown(text) }) << text;
        EXPECT_EQ(split_markdown_preview_segments(text, {}), std::vector { markdown(text) }) << text;
    }
    EXPECT_EQ(split_markdown_preview_segments(url, {}), std::vector { markdown(url) });
}

} // namespace
} // namespace gfm_markdown_viewer
