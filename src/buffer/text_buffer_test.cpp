/*
 * Pins down how a text buffer counts lines and characters, how timed edits merge into undo steps,
 * and which positions it refuses. Edits go through a local helper that wraps one replacement in a
 * transaction at a time the test supplies, so step merging is decided by those values and not by
 * how fast the test runs. Each test builds its own buffers, and no state is shared between them.
 */
#include "buffer/text_buffer.h"

#include <gtest/gtest.h>

namespace {

using buffer::Clock;
using buffer::TextBuffer;
using buffer::TextOperation;
using namespace std::chrono_literals;

std::string text_of(const TextBuffer& buffer)
{
    return buffer.slice_to_string(0, buffer.len());
}

// Returns the id that `transaction` reports, which for an edit merged into an earlier step is that
// step's first id and not a new one.
std::uint64_t replace(
    TextBuffer& buffer, Clock::time_point time, std::uint64_t start, std::uint64_t end, std::string_view text)
{
    return buffer.transaction(
        time, [&](TextBuffer& b, std::vector<TextOperation>& pending) { b.replace(pending, start, end, text); });
}

TEST(TextBufferLines, LineQuestionsFollowTheLineModel)
{
    struct Case {
        std::string text;
        std::uint64_t lines;
        std::vector<std::optional<std::string>> contents; // lines 0.. plus one past the end
        std::vector<buffer::CharRange> ranges;
    };
    const Case cases[] = {
        { "", 1, { "", std::nullopt }, { { 0, 0 } } },
        { "a\r\nb", 2, { "a", "b", std::nullopt }, { { 0, 3 }, { 3, 4 } } },
        { "a\rb", 2, { "a\r", "b", std::nullopt }, { { 0, 2 }, { 2, 3 } } },
        { "a\fb", 2, { "a\f", "b", std::nullopt }, { { 0, 2 }, { 2, 3 } } },
        { "x\n", 2, { "x", "", std::nullopt }, { { 0, 2 }, { 2, 2 } } },
        { "é\u2028中\u0085z", 3, { "é\u2028", "中\u0085", "z", std::nullopt }, { { 0, 2 }, { 2, 4 }, { 4, 5 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto buffer = TextBuffer::from_text(c.text);
        EXPECT_EQ(buffer.len_lines(), c.lines);
        EXPECT_EQ(buffer.is_empty(), c.text.empty());
        for (std::size_t line = 0; line < c.contents.size(); ++line)
            EXPECT_EQ(buffer.line_content(line), c.contents[line]) << "line " << line;
        for (std::size_t line = 0; line < c.ranges.size(); ++line)
            EXPECT_EQ(buffer.line_range(line), c.ranges[line]) << "line " << line;
        EXPECT_EQ(buffer.line_range(c.lines), std::nullopt);
        // One line past the last is still a valid argument here and maps to the end of the text.
        EXPECT_EQ(buffer.line_to_char(c.lines), buffer.len());
    }
    auto crlf = TextBuffer::from_text("a\r\nb");
    EXPECT_EQ(crlf.line_to_char(1), 3u);
    EXPECT_EQ(crlf.char_to_line(2), 0u); // between CR and LF
    EXPECT_EQ(crlf.char_to_line(3), 1u);
    EXPECT_EQ(crlf.chars(), U"a\r\nb");
}

TEST(TextBufferHistory, EditsCloserThan300MsShareOneUndoStep)
{
    auto buffer = TextBuffer::from_text("");
    auto t0 = Clock::time_point {} + 1h;
    auto first = replace(buffer, t0, 0, 0, "a");
    EXPECT_EQ(replace(buffer, t0 + 100ms, 1, 1, "b"), first);
    EXPECT_EQ(replace(buffer, t0 + 200ms, 2, 2, "c"), first);
    EXPECT_EQ(text_of(buffer), "abc");
    EXPECT_EQ(buffer.undo(), first);
    EXPECT_EQ(text_of(buffer), "");
    EXPECT_EQ(buffer.redo(), first);
    EXPECT_EQ(text_of(buffer), "abc");

    // Exactly 300 ms apart starts a new step; ids keep counting merged commits.
    auto later = replace(buffer, t0 + 500ms, 3, 3, "d");
    // The edits at 0, 100 and 200 ms used ids 0, 1 and 2, so this step gets 3; the gap is measured
    // from the last merged edit, 500 - 200 = 300.
    EXPECT_EQ(later, 3u);
    EXPECT_EQ(buffer.undo_stack().size(), 2u);
    // An edit earlier than the last step's time saturates at zero and merges.
    EXPECT_EQ(replace(buffer, t0, 4, 4, "e"), later);
}

TEST(TextBufferHistory, AnyCommitAfterUndoClearsRedo)
{
    auto buffer = TextBuffer::from_text("xyz");
    auto t0 = Clock::time_point {} + 1h;
    replace(buffer, t0, 0, 0, "a");
    buffer.undo();
    replace(buffer, t0 + 1s, 0, 0, "b");
    EXPECT_EQ(buffer.redo(), std::nullopt);
    EXPECT_EQ(text_of(buffer), "bxyz");
}

TEST(TextBufferHistory, UndoRemovesCharactersNotBytes)
{
    auto t0 = Clock::time_point {} + 1h;
    auto accented = TextBuffer::from_text("abc");
    // One character in two bytes: an undo that removed two characters would leave "bc".
    replace(accented, t0, 0, 0, "é");
    accented.undo();
    EXPECT_EQ(text_of(accented), "abc");

    auto cjk = TextBuffer::from_text("abc");
    replace(cjk, t0, 3, 3, "中文");
    EXPECT_EQ(cjk.len(), 5u);
    cjk.undo();
    EXPECT_EQ(text_of(cjk), "abc");
}

TEST(TextBufferHistory, EmptyReplaceStillCommitsAndFreshBufferHasNothingToUndo)
{
    auto buffer = TextBuffer::from_text("abc");
    EXPECT_EQ(buffer.undo(), std::nullopt);
    EXPECT_EQ(buffer.redo(), std::nullopt);
    auto id = replace(buffer, Clock::time_point {} + 1h, 1, 1, "");
    EXPECT_EQ(id, 0u);
    ASSERT_EQ(buffer.undo_stack().size(), 1u);
    EXPECT_EQ(buffer.undo_stack().back().operations.size(), 2u);
    EXPECT_EQ(buffer.undo(), id);
    EXPECT_EQ(text_of(buffer), "abc");

    // An edit function that records nothing consumes no id.
    auto next = buffer.transaction(Clock::time_point {} + 2h, [](TextBuffer&, std::vector<TextOperation>&) {});
    // Id 1 is reported but not used up, so the next real commit gets it too.
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(replace(buffer, Clock::time_point {} + 3h, 0, 1, "z"), 1u);
}

TEST(TextBufferDeathTest, OutOfBoundsIsAProgrammingError)
{
    auto buffer = TextBuffer::from_text("ab");
    std::vector<TextOperation> pending;
    // Position 3 is one beyond the end of "ab". EXPECT_DEATH runs each call in a child process, so
    // the buffer here is unchanged for the next check.
    EXPECT_DEATH(buffer.insert(pending, 3, "x"), "out of bounds");
    EXPECT_DEATH(buffer.remove(pending, 1, 3), "out of bounds");
    EXPECT_DEATH((void)buffer.char_to_line(3), "out of bounds");
}

} // namespace
