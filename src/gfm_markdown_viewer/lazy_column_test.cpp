// A long document builds only the blocks in view: what shows, where it sits, what stays
// stable while scrolling, and what a copy over unbuilt blocks takes. One huge list or
// table builds only the runs of items or rows in view.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gfm_markdown_viewer/paragraph_pieces.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/clipboard.h"
#include "gui/div.h"
#include "gui/scroll_handle.h"
#include "gui/test/frame_compare.h"
#include "tests/support/kit/kit_test_window.h"

namespace gfm_markdown_viewer {
namespace {

constexpr int kSections = 150;

std::string paragraph(int i)
{
    return "Paragraph " + std::to_string(i) + " of the long document.";
}

// Per section a heading and a one-line paragraph; a code block every fifth section, a
// details block every seventh, and one table.
std::string long_document()
{
    std::string text;
    for (int i = 1; i <= kSections; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n" + paragraph(i) + "\n\n";
        if (i % 5 == 0)
            text += "```\ncode " + std::to_string(i) + "\n```\n\n";
        if (i % 7 == 0)
            text += "<details><summary>Details " + std::to_string(i) + "</summary>\n\nBody " + std::to_string(i)
                + "\n\n</details>\n\n";
        if (i == 77)
            text += "| a | b |\n|---|---|\n| c | d |\n\n";
    }
    return text;
}

// The copy of everything from the start of "code `from`" to the end of "code `to`".
std::string copied_between(int from, int to)
{
    std::string out = "code " + std::to_string(from);
    for (int i = from + 1; i <= to; ++i) {
        out += "\nSection " + std::to_string(i) + "\n" + paragraph(i);
        if (i % 5 == 0)
            out += "\ncode " + std::to_string(i);
        if (i == 77)
            out += "\na\tb\nc\td";
    }
    return out;
}

struct LongDocument {
    gui::test::TestApp t;
    std::string text = long_document();
    MarkdownRenderState state;
    bool fresh_state_each_frame = false;
    gui::ScrollHandle scroll;
    std::optional<gui::test::TestWindow> window;

    explicit LongDocument(std::string markdown = long_document(), gui::Size size = { 640, 480 })
        : text(std::move(markdown))
    {
        window = kit::test::open_kit_window(
            t,
            [this](gui::Window& w, gui::App& app) -> gui::AnyElement {
                if (fresh_state_each_frame)
                    state = MarkdownRenderState {};
                auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
                return gui::div().id("scroll").size_full().overflow_y_scroll().track_scroll(scroll).child(
                    gui::div().id("content").p(gui::px(10)).child(render_markdown(text, options, w, app)));
            },
            size);
    }

    std::string shown() const { return window->find("scroll")->text; }
    void scroll_to(float y)
    {
        scroll.set_offset({ 0, -y });
        window->window().refresh();
        window->draw();
    }
    // The code block showing "code `n`", when built.
    std::optional<gui::ElementRecord> code_block(int n) const
    {
        for (const auto& record : window->window().records())
            if (record.id.starts_with("markdown-code-block-scroll-") && record.text == "code " + std::to_string(n))
                return record;
        return std::nullopt;
    }
    std::vector<std::string> ids(std::string_view prefix) const
    {
        std::vector<std::string> out;
        for (const auto& record : window->window().records())
            if (record.id.starts_with(prefix))
                out.push_back(record.id);
        return out;
    }
};

TEST(LazyColumn, BuildsOnlyTheBlocksInViewAndPlacesThemByTheirMeasuredHeights)
{
    LongDocument d;
    std::string shown = d.shown();
    EXPECT_NE(shown.find("Section 1 "), std::string::npos);
    EXPECT_EQ(shown.find("Section 40"), std::string::npos);
    EXPECT_LE(d.ids("markdown-code-block-scroll-").size(), 4u) << "30 code blocks in all";
    const float full_height = d.scroll.content_size().height;
    EXPECT_GT(full_height, 10'000) << "the column counts every block";

    // Straight to the end: the heights met on the way settle within a frame or two, and
    // the last block then ends where the content does.
    for (int i = 0; i < 3; ++i)
        d.scroll_to(1e7f);
    shown = d.shown();
    EXPECT_EQ(shown.find("Section 1 "), std::string::npos);
    EXPECT_NE(shown.find(paragraph(kSections)), std::string::npos);
    auto last = d.code_block(kSections);
    ASSERT_TRUE(last);
    const gui::Bounds view = d.scroll.bounds();
    EXPECT_NEAR(last->bounds.bottom() + 10, view.bottom(), 1);

    // Blocks follow one another by their real heights: the five sections between two
    // code blocks take the same room at the top and in the middle.
    auto group_height = [&](float from, float step) -> std::optional<float> {
        for (float y = from; y < full_height; y += step) {
            d.scroll_to(y);
            for (int n : { 15, 30, 50, 65, 85, 100 }) // no details or table up to the next code
                if (auto a = d.code_block(n), b = d.code_block(n + 5); a && b)
                    return b->bounds.top() - a->bounds.top();
        }
        return std::nullopt;
    };
    auto top = group_height(0, 200);
    auto middle = group_height(full_height / 2, 200);
    ASSERT_TRUE(top && middle);
    EXPECT_GT(*top, 100);
    EXPECT_NEAR(*middle, *top, 0.5f);

    // A page that makes a new state every frame still settles (the draw returns).
    d.fresh_state_each_frame = true;
    d.scroll_to(full_height / 3);
    EXPECT_FALSE(d.window->window().is_dirty());
}

TEST(LazyColumn, IdsAndOpenDetailsSurviveScrollingAwayAndBack)
{
    LongDocument d;
    d.scroll_to(300);
    const auto code_ids = d.ids("markdown-code-block-scroll-");
    const auto toggles = d.ids("gfm-details-toggle-");
    ASSERT_FALSE(code_ids.empty());
    ASSERT_FALSE(toggles.empty());
    EXPECT_EQ(d.shown().find("Body 7"), std::string::npos);
    d.window->simulate_click(toggles.front());
    EXPECT_NE(d.shown().find("Body 7"), std::string::npos);
    const std::string opened = d.shown();

    // Elsewhere every details block is still closed: numbers are per block.
    d.scroll_to(d.scroll.content_size().height / 2);
    ASSERT_FALSE(d.ids("gfm-details-toggle-").empty());
    EXPECT_EQ(d.shown().find("Body "), std::string::npos) << d.shown();

    d.scroll_to(300);
    EXPECT_EQ(d.ids("markdown-code-block-scroll-"), code_ids);
    EXPECT_EQ(d.ids("gfm-details-toggle-"), toggles);
    EXPECT_EQ(d.shown(), opened) << "the details block is still open";
}

TEST(LazyColumn, SelectionOverBlocksNeverBuiltIsCopiedWhole)
{
    LongDocument d;
    d.scroll_to(150);
    auto start = d.code_block(5);
    ASSERT_TRUE(start);
    const gui::Point from { start->bounds.left() + 15, start->bounds.center().y };
    d.window->simulate_mouse_move(from);
    d.window->window().dispatch_mouse_down({ gui::MouseButton::Left, from, {}, 1 });
    d.window->draw();

    // Jump far down without passing through the middle, then release there.
    auto end = d.code_block(120);
    for (int i = 0; i < 3 && !end; ++i) {
        d.scroll_to(d.scroll.content_size().height * 0.8f);
        end = d.code_block(120);
    }
    ASSERT_TRUE(end) << d.shown();
    EXPECT_EQ(d.shown().find("Section 60"), std::string::npos);
    const gui::Point to { end->bounds.right() - 4, end->bounds.center().y };
    d.window->simulate_mouse_move(to, gui::MouseButton::Left);
    d.window->window().dispatch_mouse_up({ gui::MouseButton::Left, to, {}, 1 });
    d.window->draw();

    auto copied = d.t.app().clipboard().read_text();
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, copied_between(5, 120));
}

// Sections with a link, inline code and a wrapping paragraph; a C++ block every fourth.
std::string linked_document()
{
    std::string text;
    for (int i = 1; i <= 120; ++i) {
        const std::string n = std::to_string(i);
        text += "## Section " + n + "\n\nParagraph " + n + " with a [link " + n + "](https://example.com/" + n
            + ") and `code`, long enough to wrap once or twice in a narrow window like this one.\n\n";
        if (i % 4 == 0)
            text += "```cpp\nint code_" + n + " = " + n + ";\n```\n\n";
    }
    return text;
}

// The same document in two windows: `cached` reuses the pieces a scroll moves, `full`
// builds every piece every frame.
struct ScrolledPair {
    struct Side {
        MarkdownRenderState state;
        std::shared_ptr<SyntaxHighlightCache> cache = SyntaxHighlightCache::create();
        gui::ScrollHandle scroll;
        std::vector<std::string> links;
        std::optional<gui::test::TestWindow> window;
    };
    gui::test::TestApp t;
    std::string text = linked_document();
    Side cached, full;

    ScrolledPair()
    {
        for (Side* side : { &cached, &full })
            side->window = kit::test::open_kit_window(t,
                [this, side](gui::Window& w, gui::App& app) -> gui::AnyElement {
                    auto options
                        = MarkdownRenderOptions::with_on_link([side](const std::string& url, gui::Window&, gui::App&) {
                              side->links.push_back(url);
                              return true;
                          })
                              .with_state(side->state)
                              .with_syntax_cache(side->cache);
                    return gui::div()
                        .id("scroll")
                        .size_full()
                        .overflow_y_scroll()
                        .track_scroll(side->scroll)
                        .child(gui::div().p(gui::px(10)).child(render_markdown(text, options, w, app)));
                },
                { 420, 360 });
        full.window->window().set_view_caching(false);
        settle();
    }
    template<typename F> void each(F&& f)
    {
        f(cached);
        f(full);
    }
    // Draws until the heights met are in place.
    void settle()
    {
        each([](Side& side) {
            for (int i = 0; i < 4; ++i)
                side.window->draw();
        });
    }
};

void expect_same_frame(ScrolledPair& p, const std::string& step)
{
    p.settle();
    const auto& cached = *p.cached.window;
    const auto& full = *p.full.window;
    EXPECT_EQ(cached.scene().texts(), full.scene().texts()) << step;
    EXPECT_EQ(gui::test::first_difference(cached.render_image(), full.render_image()), std::nullopt) << step;
    // Element ids differ by the number of the render state.
    auto records = [](const gui::test::TestWindow& w) {
        std::vector<std::tuple<std::string, gui::Bounds, bool, std::string>> out;
        for (const auto& r : w.window().records())
            out.emplace_back(r.id.substr(0, r.id.find_last_of('-')), r.bounds, r.visible, r.text);
        return out;
    };
    EXPECT_EQ(records(cached), records(full)) << step;
}

// Scrolled frames move the pieces that stay near the view instead of building them: what
// shows, and what the pointer finds there (links, the selection, the copy button), is
// what a full rebuild gives.
TEST(LazyColumn, ScrolledFramesReuseThePiecesAndMatchAFullRebuild)
{
    ScrolledPair p;
    expect_same_frame(p, "first frame");
    int moved = 0;
    for (float y : { 37.f, 260.f, 700.f, 701.5f, 2400.f, 2150.f }) {
        bool moved_in_scroll_frame = false;
        p.each([&](ScrolledPair::Side& side) {
            side.scroll.set_offset({ 0, -y });
            side.window->window().redraw_scrolled();
            side.window->window().draw();
            if (&side == &p.cached)
                moved_in_scroll_frame = side.window->window().scene().move().has_value();
        });
        moved += moved_in_scroll_frame;
        expect_same_frame(p, "scrolled to " + std::to_string(y));
    }
    EXPECT_GE(moved, 4) << "the pieces were moved, not built again";
    p.each([](ScrolledPair::Side& side) { side.window->simulate_scroll({ 200, 180 }, { 0, -53 }); });
    expect_same_frame(p, "scrolled by the wheel");

    // The pointer over the moved texts: the same shapes, and links under it, in both.
    int over_links = 0;
    for (float y = 14; y < 360; y += 9) {
        for (float x : { 40.f, 120.f, 175.f, 260.f }) {
            p.each([&](ScrolledPair::Side& side) { side.window->simulate_mouse_move({ x, y }); });
            const auto shape = p.cached.window->platform_window().cursor;
            EXPECT_EQ(shape, p.full.window->platform_window().cursor) << x << "," << y;
            over_links += shape == gui::CursorStyle::PointingHand;
        }
    }
    EXPECT_GT(over_links, 0);
    expect_same_frame(p, "after the pointer moved");

    // A drag over several texts copies the same text and shows the same highlight.
    std::vector<std::string> copies;
    p.each([&](ScrolledPair::Side& side) {
        auto& w = *side.window;
        const gui::Point from { 30, 40 }, to { 300, 300 };
        w.simulate_mouse_move(from);
        w.window().dispatch_mouse_down({ gui::MouseButton::Left, from, {}, 1 });
        w.simulate_mouse_move(to, gui::MouseButton::Left);
        w.window().dispatch_mouse_up({ gui::MouseButton::Left, to, {}, 1 });
        w.draw();
        copies.push_back(p.t.app().clipboard().read_text().value_or(""));
    });
    EXPECT_NE(copies[0].find("Paragraph"), std::string::npos) << copies[0];
    EXPECT_EQ(copies[0], copies[1]);
    expect_same_frame(p, "after the selection");

    // Scrolled again, a click on a link and on a code block's copy button.
    p.each([](ScrolledPair::Side& side) {
        side.scroll.set_offset({ 0, side.scroll.offset().y - 333 });
        side.window->window().redraw_scrolled();
    });
    expect_same_frame(p, "scrolled after the selection");
    for (float y = 14; y < 360 && p.cached.links.empty(); y += 9)
        p.each([&](ScrolledPair::Side& side) {
            side.window->simulate_mouse_move({ 175, y });
            if (side.window->platform_window().cursor == gui::CursorStyle::PointingHand)
                side.window->simulate_click_at({ 175, y });
        });
    ASSERT_FALSE(p.cached.links.empty());
    EXPECT_EQ(p.cached.links, p.full.links);
    copies.clear();
    p.each([&](ScrolledPair::Side& side) {
        for (const auto& record : side.window->window().records()) {
            // Shown while the pointer is over the block: one in the window.
            const float middle = record.bounds.center().y;
            if (record.id.starts_with("markdown-code-block-copy") && middle > 0 && middle < 360) {
                side.window->simulate_click(record.id);
                break;
            }
        }
        copies.push_back(p.t.app().clipboard().read_text().value_or(""));
    });
    EXPECT_TRUE(copies[0].starts_with("int code_")) << copies[0];
    EXPECT_EQ(copies[0], copies[1]);
}

// A numbered list of `items` items or a table of `rows` rows of two cells, between the
// code blocks "code 1" and "code 2".
std::string huge_list(int items)
{
    std::string text = "```\ncode 1\n```\n\n";
    for (int i = 1; i <= items; ++i)
        text += std::to_string(i) + ". item " + std::to_string(i) + "\n";
    return text + "\n```\ncode 2\n```\n";
}

std::string huge_table(int rows)
{
    std::string text = "```\ncode 1\n```\n\n| a | b |\n|---|---|\n";
    for (int i = 1; i <= rows; ++i)
        text += "| r" + std::to_string(i) + " | s |\n";
    return text + "\n```\ncode 2\n```\n";
}

// The same list or table held by a quote, an alert or a list item: each line of the
// block's Markdown under `prefix` (`first` for its first line).
std::string nested(const std::string& document, const std::string& opening, const std::string& prefix)
{
    const std::size_t from = document.find("\n\n") + 2;
    const std::size_t to = document.rfind("\n```\ncode 2");
    std::string text = document.substr(0, from) + opening;
    std::size_t at = from;
    while (at < to) {
        const std::size_t end = document.find('\n', at);
        text += prefix + document.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return text + document.substr(to);
}

// The same list or table between the lines `opening` and `closing` (HTML blocks).
std::string wrapped(const std::string& document, const std::string& opening, const std::string& closing)
{
    const std::size_t from = document.find("\n\n") + 2;
    const std::size_t to = document.rfind("\n```\ncode 2");
    return document.substr(0, from) + opening + "\n\n" + document.substr(from, to - from) + "\n" + closing + "\n"
        + document.substr(to);
}

TEST(LazyColumn, AHugeListOrTableBuildsOnlyTheRunsInView)
{
    struct Case {
        const char* name;
        std::string text;
        std::string first, middle, last;
    };
    for (const Case& c : { Case { "list", huge_list(5000), "1. item 1 ", "item 2500 ", "5000. item 5000 code 2" },
             Case { "table", huge_table(2000), "r1 ", "r1000 ", "r2000 s code 2" },
             Case { "list in a quote", nested(huge_list(5000), "> Quoted:\n>\n", "> "), "Quoted: 1. item 1 ",
                 "item 2500 ", "5000. item 5000 code 2" },
             Case { "table in an alert", nested(huge_table(2000), "> [!NOTE]\n> Rows:\n>\n", "> "),
                 "Note Rows: a b r1 ", "r1000 ", "r2000 s code 2" },
             Case { "list in a list item", nested(huge_list(5000), "- outer\n\n", "   "), "outer • 1. item 1 ",
                 "item 2500 ", "5000. item 5000 code 2" },
             Case { "list in an item of a quoted list", nested(huge_list(5000), "> - outer\n>\n", ">    "),
                 "outer • 1. item 1 ", "item 2500 ", "5000. item 5000 code 2" },
             Case { "list in open details",
                 wrapped(huge_list(5000), "<details open><summary>More</summary>", "</details>"), "More 1. item 1 ",
                 "item 2500 ", "5000. item 5000 code 2" },
             Case { "table in a centred group", wrapped(huge_table(2000), "<div align=\"center\">", "</div>"), "r1 ",
                 "r1000 ", "r2000 s code 2" } }) {
        SCOPED_TRACE(c.name);
        LongDocument d(c.text);
        EXPECT_NE(d.shown().find(c.first), std::string::npos) << d.shown().substr(0, 120);
        EXPECT_EQ(d.shown().find(c.middle), std::string::npos) << "only the first runs are built";
        EXPECT_GT(d.scroll.content_size().height, 20'000) << "the column counts every item";

        for (int i = 0; i < 3; ++i)
            d.scroll_to(1e7f);
        EXPECT_NE(d.shown().find(c.last), std::string::npos) << d.shown().substr(0, 200);
        EXPECT_EQ(d.shown().find(c.middle), std::string::npos);
        auto last = d.code_block(2);
        ASSERT_TRUE(last);
        EXPECT_NEAR(last->bounds.bottom() + 10, d.scroll.bounds().bottom(), 1);
    }
}

// A closed details block holding a huge list shows its summary alone; opened, it builds
// the runs in view, and closed again it is one line once more.
TEST(LazyColumn, ADetailsBlockHoldingAHugeListOpensAndClosesInRuns)
{
    LongDocument d(wrapped(huge_list(5000), "<details><summary>More</summary>", "</details>"));
    const auto summary = [&] {
        const auto toggles = d.ids("gfm-details-toggle-");
        EXPECT_EQ(toggles.size(), 1u);
        return toggles.empty() ? std::string() : toggles.front();
    };
    EXPECT_NE(d.shown().find("code 1 More code 2"), std::string::npos) << d.shown().substr(0, 120);
    EXPECT_LT(d.scroll.content_size().height, 1000);

    d.window->simulate_click(summary());
    d.window->draw();
    EXPECT_NE(d.shown().find("More 1. item 1 "), std::string::npos) << d.shown().substr(0, 120);
    EXPECT_EQ(d.shown().find("item 2500 "), std::string::npos) << "only the first runs are built";
    EXPECT_GT(d.scroll.content_size().height, 20'000);

    d.window->simulate_click(summary());
    d.window->draw();
    EXPECT_NE(d.shown().find("code 1 More code 2"), std::string::npos) << d.shown().substr(0, 120);
    EXPECT_LT(d.scroll.content_size().height, 1000);
}

// The runs of a table sit one under another with the same columns, and read as one.
TEST(LazyColumn, RunsOfAHugeTableJoinWithoutGaps)
{
    LongDocument d(huge_table(2000));
    d.scroll_to(20'000);
    d.scroll_to(20'000);
    std::vector<gui::ElementRecord> runs;
    for (const auto& record : d.window->window().records())
        if (record.id.starts_with("markdown-table-scroll-"))
            runs.push_back(record);
    ASSERT_GE(runs.size(), 2u);
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.bounds.top() < b.bounds.top(); });
    for (std::size_t i = 1; i < runs.size(); ++i) {
        EXPECT_NEAR(runs[i].bounds.top(), runs[i - 1].bounds.bottom(), 0.5f) << runs[i].id;
        EXPECT_EQ(runs[i].bounds.left(), runs[0].bounds.left());
        EXPECT_EQ(runs[i].bounds.size.width, runs[0].bounds.size.width);
    }
}

// `rows` rows of 100 columns: cell (r, c) reads "r<r>c<c>", the header "h<c>".
std::string wide_table(int rows = 300)
{
    std::string text = "|";
    for (int c = 0; c < 100; ++c)
        text += " h" + std::to_string(c) + " |";
    text += "\n|";
    for (int c = 0; c < 100; ++c)
        text += "---|";
    text += "\n";
    for (int r = 1; r <= rows; ++r) {
        text += "|";
        for (int c = 0; c < 100; ++c)
            text += " r" + std::to_string(r) + "c" + std::to_string(c) + " |";
        text += "\n";
    }
    return text;
}

// A long table far wider than the window builds only the columns in view of its
// sideways scroll, and its runs scroll sideways together.
TEST(LazyColumn, AWideTableBuildsOnlyTheColumnsInView)
{
    LongDocument d(wide_table());
    auto has
        = [&](const std::string& text) { return (" " + d.shown() + " ").find(" " + text + " ") != std::string::npos; };
    EXPECT_TRUE(has("h0"));
    EXPECT_TRUE(has("r1c0"));
    EXPECT_TRUE(has("r10c1"));
    EXPECT_FALSE(has("h99"));
    EXPECT_FALSE(has("r1c99"));
    EXPECT_FALSE(has("r1c50"));
    auto runs = d.ids("markdown-table-scroll-");
    ASSERT_GE(runs.size(), 2u);
    const float table_width = d.window->find(runs.front())->bounds.size.width;

    // Scrolled to the far right over the first run: every run built shows the last
    // columns and none the first ones.
    const gui::Point over = d.window->find(runs.front())->bounds.center();
    for (int i = 0; i < 3; ++i) {
        d.window->simulate_scroll(over, { -1e6f, 0 });
        d.window->draw();
    }
    EXPECT_TRUE(has("h99"));
    EXPECT_TRUE(has("r1c99"));
    EXPECT_TRUE(has("r10c98"));
    EXPECT_FALSE(has("h0"));
    EXPECT_FALSE(has("r10c0"));
    EXPECT_FALSE(has("r1c50"));
    for (const auto& id : d.ids("markdown-table-scroll-"))
        EXPECT_EQ(d.window->find(id)->bounds.size.width, table_width) << id;
}

// One paragraph of about a megabyte: prose, lines joined by hard breaks, prose inside a
// quoted list item or a heading, with "start" first and "finish" last.
std::string huge_prose(std::size_t bytes = 1'000'000)
{
    std::string text = "start";
    for (int i = 0; text.size() < bytes; ++i)
        text += " word" + std::to_string(i)
            + (i % 9 == 0 ? " [link](https://example.com/" + std::to_string(i) + ")" : "")
            + (i % 13 == 0 ? " `code`" : "") + (i % 17 == 0 ? "." : "");
    return text + " finish";
}

std::string hard_broken_lines(int lines)
{
    std::string text = "start";
    for (int i = 1; i < lines; ++i)
        text += "  \nline " + std::to_string(i) + " of the paragraph, with a few words";
    return text + "  \nfinish";
}

// What a frame lays out of a huge paragraph: the pieces near the view, whatever the
// paragraph's size, at the first frame, after a resize and in the middle.
TEST(LazyColumn, AHugeParagraphLaysOutOnlyThePiecesInView)
{
    struct Case {
        const char* name;
        std::string text;
    };
    std::string quoted = "> - " + huge_prose(300'000) + "\n";
    for (const Case& c : { Case { "prose", huge_prose() }, Case { "hard breaks", hard_broken_lines(25'000) },
             Case { "in a quoted list item", quoted }, Case { "heading", "# " + huge_prose(300'000) } }) {
        SCOPED_TRACE(c.name);
        std::optional<LongDocument> d;
        d.emplace(c.text);
        auto laid_out = [&, before = std::size_t(0)]() mutable {
            const std::size_t now = d->t.app().text_system().stats().bytes;
            return now - std::exchange(before, now);
        };
        // The first frame was drawn as the window opened: everything laid out so far.
        EXPECT_NE(d->shown().find("start"), std::string::npos);
        EXPECT_EQ(d->shown().find("finish"), std::string::npos);
        EXPECT_LT(laid_out(), 64'000u) << "a frame lays out the pieces in view";
        EXPECT_GT(d->scroll.content_size().height, 10'000) << "the column counts every piece";

        d->window->resize({ 520, 480 });
        d->window->draw();
        EXPECT_LT(laid_out(), 64'000u) << "a new width lays out the pieces in view again";

        for (int i = 0; i < 3; ++i)
            d->scroll_to(d->scroll.content_size().height / 2);
        EXPECT_EQ(d->shown().find("start"), std::string::npos);
        EXPECT_LT(laid_out(), 3 * 64'000u);
        for (int i = 0; i < 3; ++i)
            d->scroll_to(1e7f);
        EXPECT_NE(d->shown().find("finish"), std::string::npos) << d->shown().substr(0, 200);
    }
}

// Cut at its hard breaks, a long paragraph draws what the same lines draw uncut: the
// first 200 lines of it look as a paragraph of those 200 lines does.
TEST(LazyColumn, AParagraphCutAtItsHardBreaksLooksAsIfWhole)
{
    const gui::Size size { 420, 4300 };
    // The pixels of a frame and where its paragraph ends; one app at a time.
    struct Frame {
        int width = 0;
        std::vector<gui::Rgba> pixels;
        float bottom = 0;
    };
    const auto frame_of = [&](const std::string& text) {
        LongDocument d(text, size);
        for (int i = 0; i < 3; ++i)
            d.window->draw();
        const gui::Image image = d.window->render_image();
        Frame frame { image.pixel_width(), {}, d.window->find("content")->bounds.bottom() - 10 };
        for (int y = 0; y < image.pixel_height(); ++y)
            for (int x = 0; x < image.pixel_width(); ++x)
                frame.pixels.push_back(image.pixel(x, y));
        return frame;
    };
    std::string opening = hard_broken_lines(200);
    opening = opening.substr(0, opening.rfind("  \n"));
    ASSERT_LT(opening.size(), kLongParagraphBytes);
    const Frame cut = frame_of(hard_broken_lines(2'000));
    const Frame whole = frame_of(opening);
    ASSERT_EQ(cut.width, whole.width);
    // Down to the last line of the shorter paragraph, above the bottom of both windows.
    ASSERT_GT(whole.bottom, 3000);
    ASSERT_LT(whole.bottom, size.height);
    const auto rows = std::size_t(whole.bottom) - 2;
    for (std::size_t at = 0; at < rows * std::size_t(cut.width); ++at)
        if (cut.pixels[at] != whole.pixels[at]) {
            ADD_FAILURE() << "differs at " << at % std::size_t(cut.width) << "," << at / std::size_t(cut.width);
            return;
        }
}

// A copy over a huge paragraph takes its text whole and unchanged, the pieces never built
// included; a link in a piece far down still opens.
TEST(LazyColumn, SelectionOverAHugeParagraphCopiesItWhole)
{
    struct Case {
        const char* name;
        std::string text;
    };
    for (const Case& c : { Case { "prose", huge_prose(200'000) }, Case { "hard breaks", hard_broken_lines(5'000) } }) {
        SCOPED_TRACE(c.name);
        LongDocument d("```\ncode 1\n```\n\n" + c.text + "\n\n```\ncode 2\n```\n");
        auto start = d.code_block(1);
        ASSERT_TRUE(start);
        const gui::Point from { start->bounds.left() + 15, start->bounds.center().y };
        d.window->simulate_mouse_move(from);
        d.window->window().dispatch_mouse_down({ gui::MouseButton::Left, from, {}, 1 });
        d.window->draw();
        std::optional<gui::ElementRecord> end;
        for (int i = 0; i < 3 && !end; ++i) {
            d.scroll_to(1e7f);
            end = d.code_block(2);
        }
        ASSERT_TRUE(end);
        const gui::Point to { end->bounds.right() - 4, end->bounds.center().y };
        d.window->simulate_mouse_move(to, gui::MouseButton::Left);
        d.window->window().dispatch_mouse_up({ gui::MouseButton::Left, to, {}, 1 });
        d.window->draw();
        auto copied = d.t.app().clipboard().read_text();
        ASSERT_TRUE(copied);
        const ParsedDocument parsed = parse_markdown_for_render(c.text);
        std::string expected = inline_to_plain_text(parsed->front().as<Block::Paragraph>()->inlines);
        EXPECT_EQ(*copied, "code 1\n" + expected + "\ncode 2");
    }
}

TEST(LazyColumn, LinksInThePiecesOfAHugeParagraphOpen)
{
    gui::test::TestApp t;
    const std::string text = huge_prose(200'000);
    MarkdownRenderState state;
    gui::ScrollHandle scroll;
    std::vector<std::string> opened;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& w, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link([&](const std::string& url, gui::Window&, gui::App&) {
                opened.push_back(url);
                return true;
            }).with_state(state);
            return gui::div().id("scroll").size_full().overflow_y_scroll().track_scroll(scroll).child(
                gui::div().p(gui::px(10)).child(render_markdown(text, options, w, app)));
        },
        { 640, 480 });
    for (int i = 0; i < 3; ++i) {
        scroll.set_offset({ 0, -scroll.content_size().height / 2 });
        window.window().refresh();
        window.draw();
    }
    for (float y = 14; y < 470 && opened.empty(); y += 5)
        for (float x = 14; x < 630 && opened.empty(); x += 7) {
            window.simulate_mouse_move({ x, y });
            if (window.platform_window().cursor == gui::CursorStyle::PointingHand)
                window.simulate_click_at({ x, y });
        }
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened.front().starts_with("https://example.com/")) << opened.front();
    const int number = std::stoi(opened.front().substr(20));
    EXPECT_GT(number, 5'000) << "a link from the middle of the paragraph";
}

// A paragraph of 10,000 badges lays out the rows in view, not every picture.
TEST(LazyColumn, AParagraphOfManyImagesBuildsOnlyTheRowsInView)
{
    std::string badges;
    for (int i = 0; i < 10'000; ++i)
        badges += "![b" + std::to_string(i) + "](b" + std::to_string(i) + ".svg) ";
    LongDocument d(badges);
    const auto images = [&] { return d.ids("markdown-inline-image-").size(); };
    EXPECT_GT(images(), 10u);
    EXPECT_LT(images(), 1'000u);
    EXPECT_NE(d.shown().find("b0 "), std::string::npos);
    for (int i = 0; i < 3; ++i)
        d.scroll_to(1e7f);
    EXPECT_LT(images(), 1'000u);
    EXPECT_NE(d.shown().find("b9999"), std::string::npos) << d.shown().substr(d.shown().size() - 200);
}

// A frame lays out each badge of a long paragraph as four boxes: its own (for its id and
// link), its pill, the pill's text and the space before the next badge. A badge whose
// address is never fetched has no image element around its pill, and the row of a piece
// is the paragraph's box itself, not a row in a column in it.
TEST(LazyColumn, EachBadgeOfAParagraphInPiecesTakesFourLayoutBoxes)
{
    std::string badges;
    for (int i = 0; i < 10'000; ++i)
        badges += "![b" + std::to_string(i) + "](b" + std::to_string(i) + ".svg) ";
    LongDocument d(badges, { 1100, 800 });
    // A frame that builds the pieces in view again, as a new width does.
    d.window->window().refresh();
    d.window->window().draw();
    const auto built = double(d.ids("markdown-inline-image-").size());
    ASSERT_GT(built, 100);
    EXPECT_LT(double(d.window->window().layout_engine().node_count()) / built, 4.1);
}

// A copy from above a huge list or table to below it takes every item and row, built
// or not, in order and numbered as in the list.
TEST(LazyColumn, SelectionOverRunsNeverBuiltIsCopiedWhole)
{
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    };
    std::string list_copy = "code 1";
    for (int i = 1; i <= 1000; ++i)
        list_copy += "\nitem " + std::to_string(i);
    std::string table_copy = "code 1\na\tb";
    for (int i = 1; i <= 1000; ++i)
        table_copy += "\nr" + std::to_string(i) + "\ts";
    // Runs of a wide table built with the columns in view only are copied whole too.
    std::string wide_copy = "code 1\n";
    for (int r = 0; r <= 100; ++r)
        for (int c = 0; c < 100; ++c)
            wide_copy += (c ? "\t" : "") + (r ? "r" + std::to_string(r) + "c" : "h") + std::to_string(c)
                + (c == 99 ? "\n" : "");
    for (const Case& c : { Case { "list", huge_list(1000), list_copy + "\ncode 2" },
             Case { "table", huge_table(1000), table_copy + "\ncode 2" },
             Case { "list in a quote", nested(huge_list(1000), "", "> "), list_copy + "\ncode 2" },
             Case { "table in a list item", nested(huge_table(1000), "- outer\n\n", "  "),
                 "code 1\nouter\n" + table_copy.substr(7) + "\ncode 2" },
             Case { "list in open details",
                 wrapped(huge_list(1000), "<details open><summary>More</summary>", "</details>"),
                 list_copy + "\ncode 2" }, // a summary is not selectable
             Case { "wide table", "```\ncode 1\n```\n\n" + wide_table(100) + "\n```\ncode 2\n```\n",
                 wide_copy + "code 2" } }) {
        SCOPED_TRACE(c.name);
        LongDocument d(c.text);
        auto start = d.code_block(1);
        ASSERT_TRUE(start);
        const gui::Point from { start->bounds.left() + 15, start->bounds.center().y };
        d.window->simulate_mouse_move(from);
        d.window->window().dispatch_mouse_down({ gui::MouseButton::Left, from, {}, 1 });
        d.window->draw();
        std::optional<gui::ElementRecord> end;
        for (int i = 0; i < 3 && !end; ++i) {
            d.scroll_to(1e7f);
            end = d.code_block(2);
        }
        ASSERT_TRUE(end);
        const gui::Point to { end->bounds.right() - 4, end->bounds.center().y };
        d.window->simulate_mouse_move(to, gui::MouseButton::Left);
        d.window->window().dispatch_mouse_up({ gui::MouseButton::Left, to, {}, 1 });
        d.window->draw();
        auto copied = d.t.app().clipboard().read_text();
        ASSERT_TRUE(copied);
        EXPECT_EQ(*copied, c.expected);
    }
}

} // namespace
} // namespace gfm_markdown_viewer
