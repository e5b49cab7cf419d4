/*
 * Checks the helpers that find images in parsed inline content, choose their address, read their
 * dimensions and split content at hard breaks. The small builders make inline nodes by hand, so
 * the tests run without the markdown parser, and nest to form links around text and images. Each
 * test passes such nodes or plain strings straight to one or two helpers and compares the returned
 * values; no state carries over between tests.
 */
#include "gfm_markdown_viewer/image.h"

#include <gtest/gtest.h>

namespace gfm_markdown_viewer {
namespace {

const std::string kAttachment = "https://github.com/user-attachments/assets/0a1b";

Inline text(std::string t)
{
    return Inline { Inline::Text { std::move(t) } };
}
Inline image(std::string src)
{
    Inline::Image i;
    i.src = std::move(src);
    i.alt = "alt";
    return Inline { i };
}
Inline link(std::string url, Inlines children)
{
    return Inline { Inline::Link { std::move(url), std::nullopt, std::move(children) } };
}

TEST(UserAttachmentUrl, ExactPrefixOnly)
{
    EXPECT_TRUE(is_github_user_attachment_url(kAttachment));
    // The prefix includes the slash after "assets", so the bare directory address does not count.
    EXPECT_FALSE(is_github_user_attachment_url("https://github.com/user-attachments/assets"));
    EXPECT_FALSE(is_github_user_attachment_url("http://github.com/user-attachments/assets/x"));
    // The comparison is case-sensitive, host included.
    EXPECT_FALSE(is_github_user_attachment_url("https://GitHub.com/user-attachments/assets/x"));
}

TEST(InlineImageData, FindsImagesAndBareAttachmentLinks)
{
    // A link counts as an image only when its text repeats the attachment URL; the labelled link
    // below has the same target but stays a link.
    const Inline bare = link(kAttachment, { text(kAttachment) });
    EXPECT_TRUE(inline_contains_image(bare));
    EXPECT_EQ(inline_image_data(bare),
        (InlineImageData {
            kAttachment, "Attachment", kAttachment, std::nullopt, std::nullopt, std::nullopt, std::nullopt }));

    const Inline labelled = link(kAttachment, { text("screenshot") });
    EXPECT_FALSE(inline_contains_image(labelled));
    EXPECT_FALSE(inline_image_data(labelled));

    // The search has to pass through the strong node and the link, and skip the text before the
    // image, while keeping the link's address for the result.
    const Inline wrapped = Inline { Inline::Strong { { link("https://site", { text("x"), image("i.png") }) } } };
    EXPECT_TRUE(inline_contains_image(wrapped));
    const auto data = inline_image_data(wrapped);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->url, "i.png");
    EXPECT_EQ(data->link, "https://site");

    // The innermost link wins.
    const auto nested = inline_image_data(link("outer", { link("inner", { image("i.png") }) }));
    EXPECT_EQ(nested->link, "inner");

    EXPECT_FALSE(inline_contains_image(text("x")));
    // Code content is literal, so image syntax inside it yields no image.
    EXPECT_FALSE(inline_image_data(Inline { Inline::Code { "![x](y)" } }));
}

TEST(InlineImageData, ThemedUrl)
{
    // The last two fields are the dark and light variants; padding around the addresses shows that
    // the chosen one is trimmed.
    InlineImageData data { " plain.png ", "", std::nullopt, std::nullopt, std::nullopt, "  ", " light.png" };
    EXPECT_EQ(data.themed_url(true), "plain.png") << "a blank dark variant falls back";
    EXPECT_EQ(data.themed_url(false), "light.png");
    data.url = "   ";
    data.light_url.reset();
    EXPECT_EQ(data.themed_url(false), "   ") << "nothing left after trimming keeps the URL";
}

TEST(ParseImageDimension, PixelsAndFractions)
{
    using Unit = ImageDimension::Unit;
    struct Case {
        std::optional<std::string> text;
        std::optional<ImageDimension> expected;
    };
    // Percentages become fractions capped at 1, so 250% gives 1 rather than 2.5. Zero, negative
    // and non-finite numbers give no dimension, as does anything left over after the number and
    // its one unit.
    const Case cases[] = {
        { "120", ImageDimension { Unit::Pixels, 120 } },
        { "120px", ImageDimension { Unit::Pixels, 120 } },
        { " 120 PX ", ImageDimension { Unit::Pixels, 120 } },
        { "1e2", ImageDimension { Unit::Pixels, 100 } },
        { "50%", ImageDimension { Unit::Fraction, 0.5f } },
        { "250%", ImageDimension { Unit::Fraction, 1 } },
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "0", std::nullopt },
        { "-5", std::nullopt },
        { "auto", std::nullopt },
        { "50%%", std::nullopt },
        { "inf", std::nullopt },
        { "12 34", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_markdown_image_dimension(c.text), c.expected) << c.text.value_or("<none>");
}

TEST(SplitInlinesByHardBreaks, OneMorePieceThanBreaks)
{
    const Inline br { Inline::LineBreak {} };
    // Empty input still gives one empty piece, so a caller gets at least one line.
    EXPECT_EQ(split_inlines_by_hard_breaks({}), std::vector<Inlines> { Inlines {} });
    // Three breaks give four pieces: the adjacent pair leaves an empty one between "a" and "b",
    // and the trailing break an empty one at the end.
    EXPECT_EQ(split_inlines_by_hard_breaks({ text("a"), br, br, text("b"), br }),
        (std::vector<Inlines> { { text("a") }, {}, { text("b") }, {} }));
}

} // namespace
} // namespace gfm_markdown_viewer
