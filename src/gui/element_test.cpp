/*
 * Opens small views in a test window, sends them simulated mouse input and checks what came of it:
 * records found by element id, the scene's texts and quads, or the view's own counters. The views
 * rebuild their tree in render, so state that must outlast a frame lives in the view or is kept
 * under an id. Two tests skip the window and call fold_to_one_line and cut_with_ellipsis directly,
 * checking that a text and the byte lengths of its style runs stay in step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "gui/text.h"

namespace gui {
namespace {

// The label is built from `clicks` at render time, so a new count shows only after the next
// render.
struct CounterView {
    int clicks = 0;
    AnyElement render(Window&, Context<CounterView>& cx)
    {
        // The click listener outlives this call of render, so it reaches the view through a weak
        // handle instead of capturing `this`.
        auto weak = cx.weak_entity();
        return div()
            .size_full()
            .child(div().id("label").child("Clicked " + std::to_string(clicks)))
            .child(div()
                       .id("button")
                       .w(px(80))
                       .h(px(20))
                       .bg(rgb(0x2563eb))
                       .on_click([weak](const ClickEvent&, Window&, App& app) {
                           (void)weak.update(app, [](CounterView& v, Context<CounterView>& cx) {
                               ++v.clicks;
                               // Asks for the render that puts the new count into the label.
                               cx.notify();
                           });
                       }));
    }
};

TEST(Elements, ClickUpdatesTheViewAndTheWindowRerenders)
{
    test::TestApp t;
    auto window = t.open_window<CounterView>([](Window&, App& app) { return app.new_entity(CounterView {}); });
    EXPECT_EQ(window.find("label")->text, "Clicked 0");
    window.simulate_click("button");
    window.simulate_click("button");
    EXPECT_EQ(window.find("label")->text, "Clicked 2");
}

TEST(Elements, ClickNeedsPressAndReleaseOnTheSameElement)
{
    test::TestApp t;
    auto window = t.open_window<CounterView>([](Window&, App& app) { return app.new_entity(CounterView {}); });
    auto button = window.find("button")->bounds;
    window.window().dispatch_mouse_down({ MouseButton::Left, button.center(), {}, 1 });
    // A frame is drawn between press and release, so the release meets a newer tree than the one
    // that was pressed.
    window.draw();
    // The release lands 50 px beyond the button's right edge at the same height, so it does not
    // complete a click and the count stays 0.
    window.window().dispatch_mouse_up({ MouseButton::Left, { button.right() + 50, button.center().y }, {}, 1 });
    EXPECT_EQ(window.find("label")->text, "Clicked 0");
}

// Twenty rows of 20 px make 400 px of content in a 100 px box: rows 0 to 4 show at first, and the
// list can scroll by 300 px at most.
struct ListView {
    AnyElement render(Window&, Context<ListView>&)
    {
        Div list = div().id("list").h(px(100)).overflow_y_scroll();
        for (int i = 0; i < 20; ++i)
            list.child(div().id(ElementId("row", i)).h(px(20)).child("Row " + std::to_string(i)));
        // `after` follows the list in the same column, so its top is at 100, the list's height,
        // wherever the list is scrolled to.
        return div().size_full().child(std::move(list)).child(div().id("after").h(px(10)));
    }
};

TEST(Elements, ScrollContainerKeepsItsOffsetUnderItsId)
{
    test::TestApp t;
    auto window = t.open_window<ListView>([](Window&, App& app) { return app.new_entity(ListView {}); });
    EXPECT_TRUE(window.find("row-0")->visible);
    EXPECT_FALSE(window.find("row-10")->visible);

    // Row 10 starts at 10 * 20 = 200 px in the content, so scrolling by 200 brings its top to 0,
    // while row 0 then ends at 20 - 200 = -180, above the box.
    window.simulate_scroll({ 50, 50 }, { 0, -200 });
    EXPECT_FLOAT_EQ(window.find("row-10")->bounds.top(), 0);
    EXPECT_TRUE(window.find("row-10")->visible);
    EXPECT_FALSE(window.find("row-0")->visible);

    // Re-rendering from scratch keeps the offset; scrolling past the end clamps.
    window.window().refresh();
    window.simulate_scroll({ 50, 50 }, { 0, -1000 });
    // 200 + 1000 passes the limit of 300, so the offset stops there and the last row's bottom is
    // at 400 - 300 = 100.
    EXPECT_FLOAT_EQ(window.find("row-19")->bounds.bottom(), 100);
    EXPECT_FLOAT_EQ(window.find("after")->bounds.top(), 100);
}

struct TruncateView {
    float width = 60;
    AnyElement render(Window&, Context<TruncateView>&)
    {
        // min_w(0) lets the name become narrower than its text, which a flex item by default does
        // not. The fixed box after it takes 10 px of the row.
        return div().size_full().child(
            h_flex()
                .w(px(width))
                .child(div().id("name").flex_1().min_w(px(0)).truncate().child("a-rather-long-branch-name"))
                .child(div().w(px(10)).h(px(10))));
    }
};

TEST(Elements, TruncatedTextEndsWithAnEllipsisAndFitsItsBox)
{
    test::TestApp t;
    auto window = t.open_window<TruncateView>([](Window&, App& app) { return app.new_entity(TruncateView {}); });
    auto name = window.find("name");
    // The row is 60 px wide and the fixed box takes 10, which leaves 50 for the name.
    EXPECT_FLOAT_EQ(name->bounds.size.width, 50);
    auto texts = window.scene().texts();
    // Stops the test on a wrong count, since texts[0] is read next.
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(texts[0].ends_with("\xE2\x80\xA6")) << texts[0];
    // The ellipsis is three bytes in UTF-8, so dropping the last three leaves the part of the name
    // that was kept, which must be its beginning.
    EXPECT_TRUE(std::string("a-rather-long-branch-name").starts_with(texts[0].substr(0, texts[0].size() - 3)));
}

// Texts from outside in one-line boxes and in a wrapping one.
struct OneLineView {
    std::string text;
    AnyElement render(Window&, Context<OneLineView>&)
    {
        // The test reads the scene's texts by position, so the order here matters: 0 is the nowrap
        // box, 1 the truncated one, 2 the wrapping one.
        return v_flex()
            .size_full()
            .child(div().id("nowrap").whitespace_nowrap().child(text))
            .child(h_flex().w(px(400)).child(div().id("truncated").flex_1().min_w(px(0)).truncate().child(text)))
            .child(div().id("wrapped").w(px(400)).child(text));
    }
};

TEST(Elements, OneLineTextsShowLineBreaksAsSpacesAndControlsAsASymbol)
{
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    // A line break or tab becomes one space, CR LF together also just one, and other controls and
    // direction marks become U+FFFD. One literal is split in pieces because a hex escape takes
    // every hex digit after it: "\x01b" would be the single character 0x1B.
    const Case cases[] = {
        { "line feed", "mira\ndev", "mira dev" },
        { "carriage return and CR LF", "a\rb\r\nc", "a b c" },
        { "tab, vertical tab, form feed", "a\tb\vc\fd", "a b c d" },
        { "next line, line and paragraph separators", "a\u0085b\u2028c\u2029d", "a b c d" },
        { "other controls", std::string("a\x01") + "b\x7F" + "c\u009B" + "d", "a\uFFFDb\uFFFDc\uFFFDd" },
        { "embeddings, overrides and their pop", "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef",
            "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe\uFFFDf" },
        { "a right-to-left override turning a name around", "invoice\u202Efdp.exe", "invoice\uFFFDfdp.exe" },
        { "isolates and their pop", "a\u2066b\u2067c\u2068d\u2069e", "a\uFFFDb\uFFFDc\uFFFDd\uFFFDe" },
        { "marks beside the controls stay", "\u2029\u202F\u2065\u206A\u2026", " \u202F\u2065\u206A\u2026" },
        { "nothing to show differently", "caf\u00E9 \u2022 \u2026", "caf\u00E9 \u2022 \u2026" },
    };
    for (const Case& c : cases) {
        test::TestApp t;
        auto window
            = t.open_window<OneLineView>([&](Window&, App& app) { return app.new_entity(OneLineView { c.text }); });
        // The nowrap box gives the height of one line in this font; the truncated box must match
        // it, so no line break may have opened a second line there.
        const auto one_line = window.find("nowrap")->bounds.size.height;
        EXPECT_EQ(window.find("truncated")->bounds.size.height, one_line) << c.name;
        const auto texts = window.scene().texts();
        ASSERT_EQ(texts.size(), 3u) << c.name;
        EXPECT_EQ(texts[0], c.shown) << c.name;
        EXPECT_EQ(texts[1], c.shown) << c.name;
        // A wrapping text is another matter: it keeps what it was given, line breaks and all.
        EXPECT_EQ(texts[2], c.text) << c.name;
        // Only the line feed case has its wrapped height checked: "mira" and "dev" take a line
        // each, hence twice the height.
        if (c.text == "mira\ndev") {
            EXPECT_FLOAT_EQ(window.find("wrapped")->bounds.size.height, 2 * one_line);
        }
    }
}

TEST(Elements, FoldingToOneLineKeepsEachRunOnItsCharacters)
{
    struct Case {
        const char* name;
        std::string text;
        // Run lengths are in bytes and follow each other from the start of the text; they may end
        // before the text does.
        std::vector<std::size_t> runs;
        std::string shown;
        std::vector<std::size_t> shown_runs;
    };
    // Each run must still cover the same characters after their sizes change. With runs 2 and 2
    // over "a\r\nb", the first ends between CR and LF; the single space goes to it, so it stays 2
    // and the second shrinks to 1 for "b". A one-byte control grows to the three bytes of U+FFFD,
    // and the three-byte U+2028 shrinks to one.
    const Case cases[] = {
        { "CR LF inside a run", "a\r\nb", { 1, 2, 1 }, "a b", { 1, 1, 1 } },
        { "a run ending inside CR LF", "a\r\nb", { 2, 2 }, "a b", { 2, 1 } },
        { "controls grow into U+FFFD", "\x01\x02", { 1, 1 }, "\uFFFD\uFFFD", { 3, 3 } },
        { "a separator shrinks into a space", "x\u2028y", { 1, 3, 1 }, "x y", { 1, 1, 1 } },
        { "runs short of the text", "a\nbc", { 2 }, "a bc", { 2 } },
    };
    for (const Case& c : cases) {
        // The function edits both text and runs in place, so it works on copies of the constant
        // case.
        std::string text = c.text;
        std::vector<TextRun> runs;
        for (std::size_t len : c.runs)
            runs.push_back({ .len = len });
        EXPECT_TRUE(fold_to_one_line(text, runs)) << c.name;
        EXPECT_EQ(text, c.shown) << c.name;
        std::vector<std::size_t> lengths;
        for (const auto& run : runs)
            lengths.push_back(run.len);
        EXPECT_EQ(lengths, c.shown_runs) << c.name;
    }
    std::string plain = "caf\u00E9 \u2014 done";
    std::vector<TextRun> runs { { .len = 4 } };
    EXPECT_FALSE(fold_to_one_line(plain, runs));
    EXPECT_EQ(runs[0].len, 4u);
}

// A long text from outside in one-line boxes: plain, cut at its end and at its start.
struct LongLineView {
    std::string text;
    AnyElement render(Window&, Context<LongLineView>&)
    {
        // The test reads the painted texts in this order: 0 uncut by its box, 1 cut at its end, 2
        // cut at its start.
        return v_flex()
            .size_full()
            .child(div().id("nowrap").whitespace_nowrap().child(text))
            .child(h_flex().w(px(400)).child(div().id("end").flex_1().min_w(px(0)).truncate().child(text)))
            .child(
                h_flex().w(px(400)).child(div().id("start").flex_1().min_w(px(0)).text_ellipsis_start().child(text)));
    }
};

TEST(Elements, AOneLineTextLaysOutOnlyWhatAWindowCanShowOfAnyText)
{
    std::string text = "first\nline ";
    // Each pass adds 15 bytes, so the text ends up at just over ten million, far more than could
    // be laid out cheaply in every frame.
    while (text.size() < 10'000'000)
        text += "and more words ";
    // A line break near the end too: the box cut at its start must show it as the space in "
    // last".
    text += "\nlast";
    test::TestApp t;
    const TextSystem& shaping = t.app().text_system();
    // The counters belong to the text system and keep adding up, so the test compares copies taken
    // before and after a frame.
    const auto before = shaping.stats();
    auto window = t.open_window<LongLineView>([&](Window&, App& app) { return app.new_entity(LongLineView { text }); });
    const auto first = shaping.stats();
    // Three lines, each shaped whole and, cut to its box, again: none from more than a window shows.
    EXPECT_LE(first.bytes - before.bytes, 6 * kOneLineMaxBytes);
    // Lookups are counted apart from shaping and may reach twice as many bytes, but the bound
    // still depends on kOneLineMaxBytes and not on the length of the text.
    EXPECT_LE(first.looked_up_bytes - before.looked_up_bytes, 12 * kOneLineMaxBytes);
    const auto texts = window.scene().texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_LE(texts[0].size(), kOneLineMaxBytes);
    // This box has no truncation of its own, yet its text ends with an ellipsis, because one-line
    // texts are limited to kOneLineMaxBytes before layout.
    EXPECT_TRUE(texts[0].starts_with("first line and more") && texts[0].ends_with("\u2026")) << texts[0].substr(0, 40);
    EXPECT_TRUE(texts[1].starts_with("first line and") && texts[1].ends_with("\u2026")) << texts[1];
    EXPECT_TRUE(texts[2].starts_with("\u2026") && texts[2].ends_with(" last")) << texts[2];
    EXPECT_EQ(window.find("end")->bounds.size.height, window.find("nowrap")->bounds.size.height);

    // A frame drawn anew finds every line in the cache, keyed by what was laid out.
    window.window().refresh();
    window.draw();
    const auto again = shaping.stats();
    // The count of made lines has not moved, so the second frame shaped nothing; it still looks
    // lines up, within the same bound as the first.
    EXPECT_EQ(again.made, first.made);
    EXPECT_LE(again.looked_up_bytes - first.looked_up_bytes, 12 * kOneLineMaxBytes);
}

TEST(Elements, CuttingWithAnEllipsisKeepsWholeCharactersAndTheirRuns)
{
    struct Case {
        const char* name;
        std::string text;
        // The limit includes the ellipsis, which takes three bytes: a limit of 7 leaves 4 for the
        // text.
        std::size_t max_bytes;
        TextOverflow cut;
        std::vector<std::size_t> runs;
        std::string shown;
        std::vector<std::size_t> shown_runs;
    };
    const Case cases[] = {
        { "fits", "abcdef", 6, TextOverflow::EllipsisEnd, { 3, 3 }, "abcdef", { 3, 3 } },
        { "cut at the end", "abcdefgh", 7, TextOverflow::EllipsisEnd, { 2, 6 }, "abcd\u2026", { 2, 5 } },
        { "the ellipsis in the style of the first byte cut", "abcdefgh", 7, TextOverflow::EllipsisEnd, { 4, 4 },
            "abcd\u2026", { 4, 3 } },
        { "cut at the start", "abcdefgh", 7, TextOverflow::EllipsisStart, { 2, 6 }, "\u2026efgh", { 7 } },
        { "the ellipsis in the style of the last byte cut", "abcdefgh", 7, TextOverflow::EllipsisStart, { 4, 4 },
            "\u2026efgh", { 3, 4 } },
        { "never inside a letter", "ab\u00E9\u00E9x", 6, TextOverflow::EllipsisEnd, {}, "ab\u2026", {} },
        { "never between a letter and its accent", "abe\u0301xy", 6, TextOverflow::EllipsisEnd, {}, "ab\u2026", {} },
        { "never inside an emoji sequence", "\U0001F469\u200D\U0001F467abc", 12, TextOverflow::EllipsisStart, {},
            "\u2026abc", {} },
        { "runs short of the text", "abcdefgh", 7, TextOverflow::EllipsisStart, { 3 }, "\u2026efgh", { 3 } },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        std::vector<TextRun> runs;
        for (std::size_t len : c.runs)
            runs.push_back({ .len = len });
        // The result tells whether anything was cut. A text exactly as long as the limit, 6 of 6,
        // is left alone and gives false.
        EXPECT_EQ(cut_with_ellipsis(text, runs, c.max_bytes, c.cut), c.shown != c.text) << c.name;
        EXPECT_EQ(text, c.shown) << c.name;
        std::vector<std::size_t> lengths;
        for (const auto& run : runs)
            lengths.push_back(run.len);
        EXPECT_EQ(lengths, c.shown_runs) << c.name;
    }
}

struct OverlayView {
    int below = 0, above = 0;
    AnyElement render(Window&, Context<OverlayView>& cx)
    {
        auto weak = cx.weak_entity();
        // Makes a click listener for either counter from a pointer to the member. It does not
        // notify, because the test reads the counters from the view and not from the window.
        auto bump = [weak](int OverlayView::*field) {
            return [weak, field](const ClickEvent&, Window&, App& app) {
                (void)weak.update(app, [field](OverlayView& v, Context<OverlayView>&) { ++(v.*field); });
            };
        };
        // The card is taken out of the flow and covers the top left 50 px of the 100 px box. It
        // comes later in the tree, so it lies on top.
        return div()
            .size_full()
            .child(div().id("below").size(px(100)).on_click(bump(&OverlayView::below)))
            .child(div().id("card").absolute().top(px(0)).left(px(0)).size(px(50)).occlude().on_click(
                bump(&OverlayView::above)));
    }
};

TEST(Elements, OccludingBoxKeepsClicksFromWhatIsBelow)
{
    test::TestApp t;
    // The view is created outside the window's callback so that the test keeps a handle to read
    // its counters.
    auto view = t.app().new_entity(OverlayView {});
    auto window = t.open_window<OverlayView>([&](Window&, App&) { return view; });
    // (25, 25) lies in both boxes and must count for the card alone; (75, 75) lies only in the
    // lower one. A click passing through the card would make `below` 2.
    window.simulate_click_at({ 25, 25 });
    window.simulate_click_at({ 75, 75 });
    EXPECT_EQ(view.read(t).above, 1);
    EXPECT_EQ(view.read(t).below, 1);
}

struct HoverGroupView {
    AnyElement render(Window&, Context<HoverGroupView>&)
    {
        // Rows whose action box shows only while its own row is hovered; the box has no
        // listeners of its own.
        auto row = [](int i) {
            // Both rows use the same group name, so the name alone cannot tell which row is
            // hovered: each box must answer to the group it is inside. The hover colour carries
            // the row's number, so the test can tell the boxes apart.
            return div()
                .id(ElementId("row", i))
                .group("row")
                .h(px(20))
                .w_full()
                .child(div().size(px(10)).group_hover("row", [i](Style& s) { s.background = rgb(0x100000u + i); }));
        };
        return div().size_full().child(row(0)).child(row(1));
    }
};

TEST(Elements, GroupHoverStylesOnlyTheHoveredGroupsDescendants)
{
    test::TestApp t;
    auto window = t.open_window<HoverGroupView>([](Window&, App& app) { return app.new_entity(HoverGroupView {}); });
    // Collects the quads painted in either hover colour, in paint order; an empty result means
    // that no action box shows.
    auto shown = [&] {
        std::vector<Hsla> backgrounds;
        for (const Primitive& p : window.window().scene().primitives())
            if (auto* quad = std::get_if<QuadPrimitive>(&p.kind))
                for (int i = 0; i < 2; ++i)
                    if (quad->background == rgb(0x100000u + i))
                        backgrounds.push_back(quad->background);
        return backgrounds;
    };
    EXPECT_TRUE(shown().empty());
    window.simulate_mouse_move(window.find("row-1")->bounds.center());
    EXPECT_EQ(shown(), std::vector<Hsla> { rgb(0x100001u) });
    window.simulate_mouse_move(window.find("row-0")->bounds.center());
    EXPECT_EQ(shown(), std::vector<Hsla> { rgb(0x100000u) });
    // Both rows together end at y 40, so this point is below them and hovers neither.
    window.simulate_mouse_move({ 5, 500 });
    EXPECT_TRUE(shown().empty());
}

} // namespace
} // namespace gui

namespace gui {
namespace {

// An outer box and an inner one that take the keyboard on a press, and inside the inner
// one a box that takes it for itself, as an input does.
struct PressFocusView {
    // The handles are fields because render runs for each frame: handles created there would be
    // new ones each time, and the focus could not be matched to them.
    FocusHandle outer = FocusHandle::create(), inner = FocusHandle::create(), field = FocusHandle::create();
    AnyElement render(Window&, Context<PressFocusView>&)
    {
        // The boxes share their top left corner and are 300, 100 and 20 px in size. The field does
        // not use focus_on_press but takes the focus in its own listener, and the boxes around it
        // must not take it back.
        return div().id("outer").size(px(300)).track_focus(outer).focus_on_press(outer).child(
            div().id("inner").size(px(100)).track_focus(inner).focus_on_press(inner).child(
                div().id("field").size(px(20)).track_focus(field).on_mouse_down(
                    MouseButton::Left, [f = field](const MouseDownEvent&, Window& w, App&) { f.focus(w); })));
    }
};

TEST(Elements, APressGivesTheKeyboardToTheInnermostBoxAskingUnlessWhatWasPressedTookIt)
{
    test::TestApp t;
    auto view = t.app().new_entity(PressFocusView {});
    auto window = t.open_window<PressFocusView>([&](Window&, App&) { return view; });
    const PressFocusView& v = view.read(t);
    // Each point picks how deep the press goes: (200, 200) is in the outer box only, (50, 50) also
    // in the inner one, (10, 10) in all three. The presses go inward and back out, so focus is
    // tested moving both ways.
    const struct {
        Point at;
        const FocusHandle* focused;
    } presses[] = {
        { { 200, 200 }, &v.outer },
        { { 50, 50 }, &v.inner },
        { { 10, 10 }, &v.field },
        { { 10, 10 }, &v.field }, // pressed again while it has the keyboard: it keeps it
        { { 50, 50 }, &v.inner },
        { { 200, 200 }, &v.outer },
    };
    for (const auto& p : presses) {
        window.simulate_click_at(p.at);
        // Draws a frame after each press, so the next one meets a tree drawn with the new focus.
        window.draw();
        EXPECT_TRUE(p.focused->is_focused(window.window())) << p.at.x << "," << p.at.y;
    }
}

} // namespace
} // namespace gui
