/*
 * Drives a `Document` through its highlight passes and checks which lines are coloured, by which
 * kind of pass and when. Most tests build a small Python document on an executor whose clock the
 * test moves, call `advance` past or just short of a delay, and then read slots and changed lines.
 * Viewport passes show within a millisecond, while whole-document passes first wait out
 * `kRecomputeDelay`, so the step lengths decide what each check can see. Two later tests swap in a
 * background thread and the UI dispatcher, and the last one checks a text offset helper instead.
 */
#include "editor/document.h"

#include <gtest/gtest.h>

#include "editor/gui_highlight_executor.h"
#include "editor/text_offsets.h"
#include "gui/clock.h"

#include <thread>

namespace {

using namespace std::chrono_literals;
using editor::Document;
using editor::LineHighlight;
using editor::QueueHighlightExecutor;
using Origin = LineHighlight::Origin;

std::shared_ptr<QueueHighlightExecutor> manual_executor()
{
    return std::make_shared<QueueHighlightExecutor>(QueueHighlightExecutor::Background::Inline, true);
}

// Puts the newline between lines and none at the end, because a trailing one would open another,
// empty line. So `count` is exactly the document's line count: 3 and "x" give "x\nx\nx", three
// lines. The tests at the size limit depend on this.
std::string repeated_lines(std::size_t count, std::string_view line)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '\n';
        text += line;
    }
    return text;
}

std::vector<Origin> origins(const Document& document)
{
    std::vector<Origin> result;
    for (std::uint64_t line = 0; line < document.len_lines(); ++line)
        result.push_back(document.line_highlight(line).origin);
    return result;
}

TEST(Document, WithoutAKnownLanguageNothingIsHighlighted)
{
    auto executor = manual_executor();
    // No language, an unknown name and a name without a highlighter must all behave alike: even an
    // explicit viewport request leaves the slots and the changed-line list untouched.
    for (std::optional<std::string_view> language : { std::optional<std::string_view>(),
             std::optional<std::string_view>("nope"), std::optional<std::string_view>("cmake") }) {
        Document document("x = 1\n", language, executor);
        EXPECT_FALSE(document.has_highlighter());
        document.schedule_viewport_highlights(0, 2, std::nullopt, 100);
        executor->advance(1s);
        EXPECT_TRUE(document.drain_dirty_highlight_lines().empty());
        EXPECT_EQ(document.line_highlight(0).origin, Origin::None);
    }
}

TEST(Document, SmallDocumentGetsAWholeDocumentPassAfterItsDelay)
{
    auto executor = manual_executor();
    Document document("x = 1\ny = 'a'\n", std::string_view("python"), executor);
    int notified = 0;
    document.observe([&] { ++notified; });
    // 100 ms is short of the 150 ms delay, and the next step brings the total to 160 ms, just past
    // it.
    executor->advance(100ms);
    EXPECT_EQ(document.line_highlight(0).origin, Origin::None);
    executor->advance(60ms);
    // The text ends in a newline, so there is a third, empty line, and the pass fills its slot as
    // well.
    EXPECT_EQ(origins(document), (std::vector { Origin::WholeDocument, Origin::WholeDocument, Origin::WholeDocument }));
    EXPECT_EQ(document.drain_dirty_highlight_lines(), (std::vector<std::uint64_t> { 0, 1, 2 }));
    EXPECT_TRUE(document.drain_dirty_highlight_lines().empty());
    EXPECT_GE(document.highlight_revision(), 1u);
    EXPECT_GE(notified, 1);
    auto spans = document.line_highlight(1).spans;
    ASSERT_TRUE(spans);
    // Spans count bytes from the start of their own line with the end excluded: in `y = 'a'` the
    // quotes sit at bytes 4 and 6, giving 4 to 7.
    EXPECT_EQ(spans->back(), (syntax::HighlightSpan { 4, 7, syntax::HighlightKind::String }));
}

TEST(Document, LargeDocumentsGetOnlyViewportPasses)
{
    auto executor = manual_executor();
    // One line more than the limit: only lines 0 to 399 are coloured at first.
    Document large(repeated_lines(editor::kSmallDocumentLines + 1, "x"), std::string_view("python"), executor);
    executor->advance(1s);
    EXPECT_EQ(large.line_highlight(399).origin, Origin::Viewport);
    EXPECT_EQ(large.line_highlight(400).origin, Origin::None);

    Document at_limit(repeated_lines(editor::kSmallDocumentLines, "x"), std::string_view("python"), executor);
    executor->advance(1s);
    // Exactly `kSmallDocumentLines` lines still count as small, so the limit is inclusive and even
    // the last line is reached.
    EXPECT_EQ(at_limit.line_highlight(editor::kSmallDocumentLines - 1).origin, Origin::WholeDocument);

    // Few lines but too many characters: the opening viewport pass covers them all.
    Document wide(repeated_lines(10, std::string(210000, 'x')), std::string_view("python"), executor);
    // 10 lines of 210000 characters make 2100000, over the limit of 2000000, so no whole-document
    // pass follows to replace the viewport entries.
    executor->advance(1s);
    EXPECT_EQ(wide.line_highlight(9).origin, Origin::Viewport);
}

TEST(Document, ViewportPassesKeepWholeDocumentEntriesOutsideEditedLines)
{
    auto executor = manual_executor();
    Document document(repeated_lines(120, "x = 1"), std::string_view("python"), executor);
    executor->advance(1s);
    // Emptied here so that the last check lists only the lines the viewport pass changed.
    document.drain_dirty_highlight_lines();
    document.schedule_viewport_highlights(50, 80, editor::LineRange { 60, 62 }, 100);
    executor->advance(1ms);
    EXPECT_EQ(document.line_highlight(59).origin, Origin::WholeDocument);
    EXPECT_EQ(document.line_highlight(60).origin, Origin::Viewport);
    EXPECT_EQ(document.line_highlight(61).origin, Origin::Viewport);
    EXPECT_EQ(document.line_highlight(62).origin, Origin::WholeDocument);
    EXPECT_EQ(document.drain_dirty_highlight_lines(), (std::vector<std::uint64_t> { 60, 61 }));
}

TEST(Document, OnlyTheLastOfQuickRecomputesRuns)
{
    auto executor = manual_executor();
    Document document("a = 1", std::string_view("python"), executor);
    executor->advance(100ms);
    // The new text restarts the delay at 100 ms, so its pass is due at 250 ms. The check at 200 ms
    // lies after the first pass's due time of 150 ms and shows that it was dropped; 260 ms is past
    // the second.
    document.replace_all("b = 2\nc = 3");
    executor->advance(100ms);
    EXPECT_EQ(document.line_highlight(0).origin, Origin::None); // the first pass never ran
    executor->advance(60ms);
    EXPECT_EQ(origins(document), (std::vector { Origin::WholeDocument, Origin::WholeDocument }));
}

TEST(Document, EditsRecolourEditedLinesFirstThenTheWholeDocument)
{
    auto executor = manual_executor();
    Document document("a = 1\nb = 2\n", std::string_view("python"), executor);
    executor->advance(1s);
    document.drain_dirty_highlight_lines();
    document.edit(0, 0, "x\n", { 0, 3 });
    executor->advance(1ms);
    EXPECT_EQ(document.slice_to_string(0, document.len()), "x\na = 1\nb = 2\n");
    EXPECT_EQ(document.line_highlight(0).origin, Origin::Viewport);
    EXPECT_EQ(document.line_highlight(1).origin, Origin::Viewport);
    executor->advance(200ms);
    EXPECT_EQ(document.line_highlight(0).origin, Origin::WholeDocument);
    EXPECT_EQ(document.line_highlight(3).origin, Origin::WholeDocument);

    ASSERT_TRUE(document.undo().has_value());
    EXPECT_EQ(document.slice_to_string(0, document.len()), "a = 1\nb = 2\n");
    document.replace_all("new");
    // `replace_all` drops the undo history, so there is nothing left to take back.
    EXPECT_EQ(document.undo(), std::nullopt);
}

TEST(Document, ColoursFollowTheBufferLinesAfterALoneCarriageReturn)
{
    auto executor = manual_executor();
    Document document("a = 1\rb = 'x'\u2028c = 2", std::string_view("python"), executor);
    executor->advance(1s);
    // The lone carriage return and U+2028 both end a line in the buffer. If the highlighter split
    // the text differently, the string's span would land on another line or at other offsets.
    ASSERT_EQ(document.len_lines(), 3u);
    auto second = document.line_highlight(1).spans;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->back(), (syntax::HighlightSpan { 4, 7, syntax::HighlightKind::String }));

    // Naming all three lines as edited lets the viewport pass replace the whole-document entries,
    // so its line splitting is checked as well.
    document.schedule_viewport_highlights(0, 3, editor::LineRange { 0, 3 }, 100);
    executor->advance(1ms);
    EXPECT_EQ(document.line_highlight(1).origin, Origin::Viewport);
    EXPECT_EQ(
        document.line_highlight(1).spans->back(), (syntax::HighlightSpan { 4, 7, syntax::HighlightKind::String }));
}

TEST(Document, WhatTheHighlighterGivesUpOnShowsPlain)
{
    // Operators the Swift parser would take minutes over: the pass runs out of its budget
    // and still fills every line, with no spans, instead of failing.
    std::string text = "a";
    for (int i = 0; i < 5000; ++i)
        text += " !== ";
    text += "b\n" + std::string(5000, '<') + std::string(5000, '>');
    auto executor = manual_executor();
    Document document(text, std::string_view("swift"), executor);
    executor->advance(1s);
    EXPECT_EQ(origins(document), (std::vector { Origin::WholeDocument, Origin::WholeDocument }));
    for (std::uint64_t line = 0; line < document.len_lines(); ++line) {
        auto spans = document.line_highlight(line).spans;
        // A line the pass has handled holds a list that is set but empty, unlike an untouched
        // slot, whose pointer is null.
        ASSERT_TRUE(spans);
        EXPECT_TRUE(spans->empty());
    }
}

TEST(Document, PassesRunOnTheBackgroundThreadAndApplyOnTheUiQueue)
{
    auto executor = std::make_shared<QueueHighlightExecutor>();
    Document document("x = 1", std::string_view("python"), executor);
    // The delay runs in real time here, so the loop alternates between letting background work
    // finish and running what is due on this thread, until the first colours are applied.
    while (document.line_highlight(0).origin == Origin::None) {
        executor->wait_background_idle();
        executor->run_due();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(document.line_highlight(0).origin, Origin::WholeDocument);
}

TEST(Document, HighlightsThroughTheUiFrameworkExecutors)
{
    auto clock = std::make_unique<gui::ManualClock>();
    // The dispatcher takes ownership of the clock, so this plain pointer is only good while the
    // dispatcher lives.
    auto* manual = clock.get();
    gui::Dispatcher dispatcher(std::move(clock));
    {
        Document document(
            "x = 1\ny = 2", std::string_view("python"), std::make_shared<editor::GuiHighlightExecutor>(dispatcher));
        // The 150 ms delay takes ten steps of 16 ms to pass. The cap of 100 steps makes a pass
        // that never arrives fail the check below instead of looping forever.
        for (int step = 0; step < 100 && document.line_highlight(1).origin == Origin::None; ++step) {
            manual->advance(16ms);
            dispatcher.run_until_parked();
        }
        EXPECT_EQ(origins(document), (std::vector { Origin::WholeDocument, Origin::WholeDocument }));
    }
    // The document is gone by now, so work still queued for it must run without touching it.
    dispatcher.run_until_parked();
}

TEST(TextOffsets, ByteOffsetToCharOffset)
{
    const std::string text = "h\u00e9llo";
    // The second character takes two bytes in UTF-8, so the text has 6 bytes but 5 characters.
    // Byte 2 lies inside it and counts only the character before, giving 1, while byte 3 gives 2.
    // An offset past the end, 99, stops at the length, 5.
    const std::pair<std::uint64_t, std::uint64_t> cases[]
        = { { 0, 0 }, { 1, 1 }, { 2, 1 }, { 3, 2 }, { 6, 5 }, { 99, 5 } };
    for (auto [byte, expected] : cases)
        EXPECT_EQ(editor::byte_offset_to_char_offset(text, byte), expected) << byte;
}

} // namespace
