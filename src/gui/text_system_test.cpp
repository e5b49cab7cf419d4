/*
 * Checks text shaping, truncation and wrapping against real fonts through the text system of a
 * `TestApp` built anew in each test. The helpers supply what the tests share: a run spanning the
 * whole text, and the byte offsets at which a character may start. Expectations compare positions
 * with each other or with measured widths, not with fixed pixel values, so they don't depend on
 * one font's metrics.
 */
#include "gui/text_system.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"

namespace gui {
namespace {

// The length is in bytes, not characters, because runs are measured over the UTF-8 text.
std::vector<TextRun> one_run(std::string_view text, Font font = {})
{
    TextRun run;
    run.len = text.size();
    run.font = std::move(font);
    return { run };
}

// Byte offsets of the character boundaries of `text` (every UTF-8 lead byte, plus the end).
std::vector<std::size_t> boundaries(std::string_view text)
{
    std::vector<std::size_t> result;
    // Continuation bytes have the form 10xxxxxx and are skipped: "aé" gives 0, 1 and 3, the last
    // being the end.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            result.push_back(i);
    result.push_back(text.size());
    return result;
}

TEST(ShapedLine, IndexAndXRoundTripOnEveryKindOfText)
{
    test::TestApp t;
    TextSystem& system = t.app().text_system();
    for (std::string_view text :
        { "hello world", "héllo wörld ñ", "e\xCC\x81t\xC3\xA9", "a😀b c", "日本語のテキスト", "tab\there" }) {
        ShapedLine line = system.shape_line(text, 16, one_run(text));
        ASSERT_GT(line.width(), 0) << text;
        // Starts below zero so that index 0, at x = 0, passes the first comparison.
        float previous = -1;
        for (std::size_t index : boundaries(text)) {
            float x = line.x_for_index(index);
            EXPECT_GE(x, previous) << text << " @" << index;
            previous = x;
            // Going back from x lands on a boundary at the same x (clusters may merge).
            std::size_t back = line.closest_index_for_x(x);
            // Compares x and not the index, since a combining accent can share its base letter's
            // position and `back` may then name another boundary.
            EXPECT_NEAR(line.x_for_index(back), x, 0.5) << text << " @" << index << " back " << back;
        }
        EXPECT_EQ(line.x_for_index(text.size()), line.width());
        EXPECT_EQ(line.closest_index_for_x(-5), 0u);
        EXPECT_EQ(line.closest_index_for_x(line.width() + 5), text.size());
        // Unlike `closest_index_for_x`, which clamps, this lookup gives nothing beyond the text.
        EXPECT_FALSE(line.index_for_x(line.width() + 1).has_value());
    }
}

TEST(ShapedLine, IndexInsideACharacterMapsToTheNextCharacter)
{
    test::TestApp t;
    // Characters start at bytes 0, 1, 3 and 7, so 2 falls inside "é" and 5 inside the emoji.
    std::string_view text = "aé😀z";
    ShapedLine line = t.app().text_system().shape_line(text, 16, one_run(text));
    EXPECT_EQ(line.x_for_index(2), line.x_for_index(3)); // inside "é"
    EXPECT_EQ(line.x_for_index(5), line.x_for_index(7)); // inside the emoji
    EXPECT_EQ(*line.index_for_x(line.x_for_index(3) + 1), 3u);
}

TEST(ShapedLine, MonospaceAdvanceMatchesEm)
{
    test::TestApp t;
    TextSystem& system = t.app().text_system();
    Font mono { kMonospaceFontFamily };
    std::string_view text = "0123456789";
    ShapedLine line = system.shape_line(text, 14, one_run(text, mono));
    float em = system.em_advance(mono, 14);
    EXPECT_GT(em, 0);
    EXPECT_NEAR(line.width(), 10 * em, 0.5);
    EXPECT_NEAR(line.x_for_index(4), 4 * em, 0.5);
}

TEST(TextSystem, TruncationKeepsTheRightEndAndFits)
{
    test::TestApp t;
    TextSystem& system = t.app().text_system();
    TextRun style;
    std::string text = "feature/a-really-long-branch-name";
    float full = system.shape_line(text, 14, one_run(text)).width();
    for (float width : { full, full * 0.6f, 30.f, 5.f }) {
        ShapedLine end = system.shape_truncated(text, 14, style, width, TextOverflow::EllipsisEnd);
        ShapedLine start = system.shape_truncated(text, 14, style, width, TextOverflow::EllipsisStart);
        // At full width nothing is cut, so there is no ellipsis for the code below to strip.
        if (width >= full) {
            EXPECT_EQ(end.text(), text);
            continue;
        }
        // "…" takes three bytes in UTF-8; what remains must be an unbroken prefix, or for `tail` a
        // suffix, of the text.
        std::string head = end.text().substr(0, end.text().size() - 3);
        std::string tail = start.text().substr(3);
        EXPECT_TRUE(end.text().ends_with("…") && text.starts_with(head)) << end.text();
        EXPECT_TRUE(start.text().starts_with("…") && text.ends_with(tail)) << start.text();
        // At 5 px the ellipsis alone may be wider than the limit, so only its presence is checked
        // there.
        if (width > 20) {
            EXPECT_LE(end.width(), width + 0.5f);
            EXPECT_LE(start.width(), width + 0.5f);
        }
    }
}

TEST(WrappedText, PointsAndIndicesAcrossLines)
{
    test::TestApp t;
    std::string text = "alpha beta gamma delta epsilon";
    WrappedText layout = t.app().text_system().layout_wrapped(text, 16, one_run(text), 100, 20);
    ASSERT_GT(layout.line_count(), 1u);
    EXPECT_FLOAT_EQ(layout.size().height, 20.f * float(layout.line_count()));
    EXPECT_LE(layout.size().width, 100);
    std::size_t gamma = text.find("gamma");
    Point at = layout.position_for_index(gamma);
    // One pixel into the "g" and halfway down the 20 px line, clear of the edges.
    EXPECT_EQ(*layout.index_for_point({ at.x + 1, at.y + 10 }), gamma);
    EXPECT_FALSE(layout.index_for_point({ 5, 20.f * float(layout.line_count()) + 5 }).has_value());
    EXPECT_EQ(layout.closest_index_for_point({ -10, -10 }), 0u);
    EXPECT_EQ(layout.closest_index_for_point({ 1000, 1000 }), text.size());
}

} // namespace
} // namespace gui
