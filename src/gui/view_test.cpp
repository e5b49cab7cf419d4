/*
 * Opens small views in a test application's window and checks what comes out: element bounds and
 * text, scroll handles, the scene's texts and rendered pixels. Each view is a struct whose
 * `render` builds the tree. Some tests make the entity themselves and keep it, so that they can
 * read its counters or scroll state after a frame; others create it in the window's callback. A
 * scroll request made through a handle takes effect in the list's next prepaint, so those tests
 * refresh and draw before they look.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "gui/anchored.h"
#include "gui/asset_source.h"
#include "gui/div.h"
#include "gui/img.h"
#include "gui/measured_list.h"
#include "gui/test/test_app.h"
#include "gui/text.h"
#include "gui/virtual_list.h"

namespace gui {
namespace {

// Black on purpose: the screenshot test expects green at its centre, which can then come only from
// the element's text colour. The 16 by 16 size is what the image test expects as the natural size,
// and its 1:1 ratio turns a width of 40 into a height of 40.
constexpr const char* kSquareIcon
    = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16"><rect x="0" y="0" width="16" height="16" fill="#000"/></svg>)";

// Builds the rows of a half-open range, as the lists ask for them. The uniform list measures its
// first row, so the height given here becomes its row height. The variable list is given 0,
// because its rows are placed and sized from its own table of heights.
RenderRows numbered_rows(float height)
{
    return [height](std::size_t start, std::size_t end, Window&, App&) {
        std::vector<AnyElement> rows;
        // The number in the id is the row's index in the list, not in this batch, so a test can
        // find "row-5000" whatever range was built.
        for (std::size_t i = start; i < end; ++i)
            rows.push_back(div().id(ElementId("row", std::int64_t(i))).h(px(height)).child("Row " + std::to_string(i)));
        return rows;
    };
}

// Two lists side by side, both 100 px high. The view owns the handles, which lets a test command
// the lists and read their offsets between frames.
struct Lists {
    ListScrollHandle uniform, variable;
    AnyElement render(Window&, Context<Lists>&)
    {
        // Heights run 20, 40, 20, 40, so the rows start at 0, 20, 60, 80 and 120.
        std::vector<float> heights;
        for (int i = 0; i < 50; ++i)
            heights.push_back(i % 2 ? 40.f : 20.f);
        return h_flex()
            .size_full()
            .items_start()
            .child(uniform_list("uniform", 10000, numbered_rows(20)).w(px(200)).h(px(100)).track_scroll(uniform))
            .child(
                variable_list("variable", heights, numbered_rows(0)).w(px(200)).max_h(px(100)).track_scroll(variable));
    }
};

// A list of 1000 rows inside a scrolling box. Unlike the lists above, it gets no heights in
// advance, and `built` shows how much work it does.
struct MeasuredRows {
    ListState state { 50, 10 };
    std::size_t built = 0;
    AnyElement render(Window&, Context<MeasuredRows>&)
    {
        // Resets only while the count differs, so that later renders keep what the list has
        // learned.
        if (state.count() != 1000)
            state.reset(1000);
        return div()
            .id("scroller")
            .w(px(200))
            .h(px(200))
            .overflow_y_scroll()
            .child(list(state, [this](std::size_t i, Window&, App&) -> AnyElement {
                // Counts calls, so a row built again in a later frame counts again.
                ++built;
                // Heights the list cannot know before building a row.
                return div()
                    .id(ElementId("m", std::int64_t(i)))
                    .h(px(i % 3 == 0 ? 60.f : 20.f))
                    .child(std::to_string(i));
            }));
    }
};

// Three rows in a row take 60 + 20 + 20 = 100 px, which gives the positions expected below: row 3
// starts at 100, and row 40 at 1360, far outside the view.
TEST(MeasuredList, BuildsOnlyRowsNearTheViewAndLearnsTheirHeights)
{
    test::TestApp t;
    auto rows = t.app().new_entity(MeasuredRows {});
    auto window = t.open_window<MeasuredRows>([&](Window&, App&) { return rows; });
    const MeasuredRows& r = rows.read(t);
    // 200 px of view and 50 px of overdraw below: rows 0..9 at most (heights 60, 20, 20, ...).
    auto [first, last] = r.state.built_range();
    EXPECT_EQ(first, 0u);
    EXPECT_LE(last, 12u);
    EXPECT_FLOAT_EQ(r.state.row_height(0), 60);
    EXPECT_FLOAT_EQ(r.state.row_height(1), 20);
    EXPECT_FLOAT_EQ(window.find("m-3")->bounds.top(), 100) << "rows follow their measured heights";
    EXPECT_FALSE(window.find("m-40").has_value());

    // Scrolling to the end builds the last rows, placed without overlap.
    window.simulate_scroll({ 50, 50 }, { 0, -1e9f });
    // The last rows' heights are not known until they are built, so a second frame lets their
    // positions settle.
    window.draw();
    window.draw();
    ASSERT_TRUE(window.find("m-999").has_value());
    EXPECT_TRUE(window.find("m-999")->visible);
    // The gap is the height of row 998, which is 20 because 998 % 3 is 2.
    EXPECT_FLOAT_EQ(window.find("m-999")->bounds.top() - window.find("m-998")->bounds.top(), 20);
    // The total over the frames drawn so far, against 1000 rows in the list.
    EXPECT_LT(r.built, 500u) << "never every row";
}

// Follows one pair of lists through a first frame, requests to show an item, and the wheel. Each
// step starts from the offset the former one left, so the order of the steps matters.
TEST(VirtualLists, BuildOnlyVisibleRowsAndScrollToItems)
{
    test::TestApp t;
    auto lists = t.app().new_entity(Lists {});
    auto window = t.open_window<Lists>([&](Window&, App&) { return lists; });
    const Lists& l = lists.read(t);
    // The end is exclusive: row 5 starts at 100, just where the view ends.
    EXPECT_EQ(l.uniform.visible_range(), (std::pair<std::size_t, std::size_t> { 0, 5 }));
    EXPECT_FLOAT_EQ(l.uniform.content_height(), 200000);
    EXPECT_FALSE(window.find("row-5").has_value());
    EXPECT_FLOAT_EQ(window.find("variable")->bounds.size.height, 100); // capped by max height

    // Already visible: nothing moves. Below the view: the row comes to the bottom edge;
    // above it: to the top edge.
    l.uniform.scroll_to_item(3);
    // The handle only holds the request; the offset is worked out in the prepaint of the draw that
    // follows.
    window.window().refresh();
    window.draw();
    // Row 3 spans 60 to 80, inside the visible 0 to 100.
    EXPECT_FLOAT_EQ(l.uniform.scroll_top(), 0);
    l.uniform.scroll_to_item(5000);
    l.variable.scroll_to_item(3, ScrollStrategy::Bottom);
    window.window().refresh();
    window.draw();
    // Row 5000 spans 100000 to 100020, and its bottom meets the end of the 100 px view at offset
    // 99920.
    EXPECT_FLOAT_EQ(l.uniform.scroll_top(), 100020 - 100);
    EXPECT_FLOAT_EQ(l.variable.scroll_top(), 20); // rows 0..3 span 0..120
    EXPECT_EQ(window.find("row-5000")->text, "Row 5000");
    // 100000 - 99920: the last 20 px of the view.
    EXPECT_FLOAT_EQ(window.find("row-5000")->bounds.top(), 80);
    l.uniform.scroll_to_item(4000);
    window.window().refresh();
    window.draw();
    // Row 4000 starts at 80000, above the offset of 99920, so the offset becomes 80000.
    EXPECT_FLOAT_EQ(window.find("row-4000")->bounds.top(), 0);

    // The wheel scrolls the list under the pointer, clamped at the end.
    window.simulate_scroll({ 50, 50 }, { 0, -1e9f });
    // The pointer at x = 50 is over the uniform list, which takes the first 200 px.
    EXPECT_FLOAT_EQ(l.uniform.scroll_top(), 200000 - 100);
    EXPECT_TRUE(window.find("row-9999")->visible);
}

// A menu hung from a small trigger at (150, 10). It is deferred so that it paints after the tree,
// and it is made taller than the test's window to force a move.
struct Popover {
    bool open = true;
    AnyElement render(Window&, Context<Popover>&)
    {
        return div().size_full().child(
            div().absolute().top(px(10)).left(px(150)).size(px(40)).id("trigger").child_if(open,
                deferred(anchored()
                             .anchor(Corner::TopRight)
                             .child(div().id("menu").w(px(120)).h(px(300)).bg(white()).occlude().child("Menu")))));
    }
};

TEST(Overlays, AnchoredMenuSitsAtItsCornerInsideTheWindow)
{
    test::TestApp t;
    auto window = t.open_window<Popover>([](Window&, App& app) { return app.new_entity(Popover {}); }, { 400, 200 });
    auto menu = window.find("menu");
    ASSERT_TRUE(menu.has_value());
    // The menu is 120 px wide, so it spans 30 to 150, to the left of the trigger.
    EXPECT_FLOAT_EQ(menu->bounds.right(), 150); // its top-right corner at the trigger's origin
    EXPECT_FLOAT_EQ(menu->bounds.top(), 0); // moved up to fit the 200 px window
    EXPECT_EQ(window.scene().texts().back(), "Menu"); // painted last, above the tree
}

// Asks for keyed state only while `show` is set. The initialiser runs when there is no state under
// the key, so `created` counts how often the state was made anew.
struct Keyed {
    bool show = true;
    int created = 0;
    AnyElement render(Window& window, Context<Keyed>& cx)
    {
        if (show) {
            auto state = window.use_keyed_state<int>("counter", [this](Context<int>&) {
                ++created;
                return 7;
            });
            (void)state;
        }
        (void)cx;
        return div();
    }
};

// State must survive frames that ask for it and be dropped after one that does not.
TEST(Window, KeyedStateLivesWhileFramesUseIt)
{
    test::TestApp t;
    auto view = t.app().new_entity(Keyed {});
    auto window = t.open_window<Keyed>([&](Window&, App&) { return view; });
    int next_frames = 0;
    for (int frame = 0; frame < 3; ++frame) {
        // Registered again before each draw. A callback that stayed registered would bring the
        // total to 1 + 2 + 3 = 6 instead of 3.
        window.window().on_next_frame([&](Window&, App&) { ++next_frames; });
        window.draw();
    }
    EXPECT_EQ(view.read(t).created, 1);
    EXPECT_EQ(next_frames, 3);
    view.update(t, [](Keyed& k, Context<Keyed>& cx) {
        k.show = false;
        cx.notify();
    });
    // This frame has to be drawn between the two updates: without it no frame would go without the
    // state, and `created` would stay at 1.
    window.draw();
    view.update(t, [](Keyed& k, Context<Keyed>& cx) {
        k.show = true;
        cx.notify();
    });
    window.draw();
    EXPECT_EQ(view.read(t).created, 2);
}

// One view with a box, a tinted icon, styled text and a scrolled list, in flat colours that single
// pixels can tell apart.
struct Composed {
    AnyElement render(Window&, Context<Composed>&)
    {
        std::string runs_text = "red blue";
        TextRun red, blue;
        // The lengths count the bytes covered: "red " with its space, then "blue", together the 8
        // of the text.
        red.len = 4;
        red.color = rgb(0xff0000);
        blue.len = 4;
        blue.color = rgb(0x0000ff);
        blue.underline = Underline { std::nullopt, 1, true };
        // Ten rows of 20 px in a 60 px box, so most of the content is cut off and can be scrolled.
        Div list = div().id("scrolled").h(px(60)).w(px(120)).overflow_y_scroll().border().border_color(black());
        // Alternating colours show which row is on top: Item 0 is green, Item 1 grey.
        for (int i = 0; i < 10; ++i)
            list.child(div().h(px(20)).bg(i % 2 ? rgb(0xdddddd) : rgb(0x00aa00)).child("Item " + std::to_string(i)));
        return div()
            .size_full()
            .p(px(10))
            .gap(px(10))
            .bg(white())
            .child(
                h_flex()
                    .gap(px(10))
                    .child(div()
                               .id("box")
                               .size(px(40))
                               .bg(rgb(0x2563eb))
                               .rounded(px(8))
                               .border(px(2))
                               .border_color(rgb(0xff0000)))
                    .child(
                        div().id("icon").text_color(rgb(0x00ff00)).child(svg().path("icons/square.svg").size(px(16))))
                    .child(styled_text(runs_text, { red, blue })))
            .child(std::move(list));
    }
};

// Samples single pixels at places worked out from the elements' bounds, so it needs no stored
// reference image.
TEST(Screenshot, ComposedViewRendersBoxesTextIconsAndScrolledList)
{
    test::TestApp t;
    auto source = std::make_shared<MemoryAssetSource>();
    source->insert("icons/square.svg", kSquareIcon);
    // Set before the window opens, so that the icon can be found from the first frame on.
    t.app().set_asset_source(source);
    auto window = t.open_window<Composed>([](Window&, App& app) { return app.new_entity(Composed {}); }, { 240, 160 });
    window.simulate_scroll({ 50, 90 }, { 0, -20 }); // one item up: the list starts at Item 1

    Image image = window.render_image();
    // Allows about 12 of 255 steps per channel for rounding and blending, and ignores alpha.
    auto close = [](Rgba a, Rgba b) {
        return std::abs(a.r - b.r) < 0.05 && std::abs(a.g - b.g) < 0.05 && std::abs(a.b - b.b) < 0.05;
    };
    auto box = window.find("box")->bounds;
    auto icon = window.find("icon")->bounds;
    auto list = window.find("scrolled")->bounds;
    EXPECT_TRUE(close(image.pixel(int(box.center().x), int(box.center().y)), Hsla(rgb(0x2563eb)).to_rgba()));
    EXPECT_TRUE(close(image.pixel(int(box.left() + 1), int(box.center().y)), Rgba { 1, 0, 0, 1 })); // border
    EXPECT_TRUE(close(image.pixel(int(box.left()), int(box.top())), Rgba { 1, 1, 1, 1 })); // rounded corner
    EXPECT_TRUE(close(image.pixel(int(icon.left() + 8), int(icon.top() + 8)), Rgba { 0, 1, 0, 1 })); // tinted icon
    // 100 px from the left is clear of the label, and 10 px down is the middle of a 20 px row.
    EXPECT_TRUE(close(image.pixel(int(list.left() + 100), int(list.top() + 10)),
        Rgba { 0xdd / 255.f, 0xdd / 255.f, 0xdd / 255.f, 1 })); // Item 1 at the top
    // Without the clip, Item 4's green would show here.
    EXPECT_TRUE(
        close(image.pixel(int(list.left() + 100), int(list.bottom() + 5)), Rgba { 1, 1, 1, 1 })); // clipped below

    // The image is written relative to the working directory, and the folder has to exist first.
    std::filesystem::create_directories("screenshots");
    ASSERT_TRUE(window.render_to_image("screenshots/gui_composed.png").has_value());
}

// Covers an image with no size set, one with only a width, and one whose asset does not exist.
TEST(Images, NaturalSizeAndAspectRatio)
{
    test::TestApp t;
    auto source = std::make_shared<MemoryAssetSource>();
    source->insert("icons/square.svg", kSquareIcon);
    t.app().set_asset_source(source);
    struct View {
        AnyElement render(Window&, Context<View>&)
        {
            // Keeps the wrappers from being stretched, so that their bounds are those of the
            // images inside.
            return div()
                .items_start()
                .child(div().id("natural").child(img(AssetImage { "icons/square.svg" })))
                .child(div().id("scaled").child(img(AssetImage { "icons/square.svg" }).w(px(40))))
                .child(div().id("missing").child(
                    img(AssetImage { "nope.png" }).fallback([] { return AnyElement("broken"); })));
        }
    };
    auto window = t.open_window<View>([](Window&, App& app) { return app.new_entity(View {}); });
    EXPECT_EQ(window.find("natural")->bounds.size, (Size { 16, 16 }));
    EXPECT_EQ(window.find("scaled")->bounds.size, (Size { 40, 40 }));
    EXPECT_EQ(window.find("missing")->text, "broken");
}

} // namespace
} // namespace gui
