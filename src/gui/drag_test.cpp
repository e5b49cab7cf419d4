/*
 * Drives drag and drop through a simulated window. A small board view renders one drag source and
 * three drop targets, whose listeners write what happened back into the board entity. The tests
 * steer the pointer by element id, then check the outcome from three sides: the board's counters,
 * the window's active drag, and the quads and element records that were painted.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

struct Card {
    std::string name;
};
// No source carries this type, so its target must stay inert while a `Card` is dragged.
struct Other { };

// `highlighted` recognises a restyled target by this exact colour alone, so nothing else on the
// board may use it as a background.
const Hsla kHighlight = rgb(0xff0000);

// A column of a drag handle, two targets taking cards and one taking something else.
struct Board {
    // One entry per delivered payload, in order, such as "alpha on first".
    std::vector<std::string> drops;
    int handle_clicks = 0;

    static Div target(std::string id) { return div().id(std::move(id)).h(px(40)).w(px(200)).child("target"); }

    AnyElement render(Window&, Context<Board>& cx)
    {
        // The listeners hold the board weakly, so they don't keep it alive.
        auto weak = cx.weak_entity();
        // Builds one listener per target. The name is captured by value because the listener
        // outlives this call.
        auto dropped = [weak](std::string target) {
            return [weak, target](const Card& card, Window&, App& app) {
                (void)weak.update(app, [&](Board& b, auto&) { b.drops.push_back(card.name + " on " + target); });
            };
        };
        auto highlight = [](Style& style, const Card&) { style.background = kHighlight; };
        return v_flex()
            .size_full()
            .child(div()
                       .id("handle")
                       .w(px(60))
                       .h(px(20))
                       .child("grip")
                       .on_click([weak](const ClickEvent&, Window&, App& app) {
                           (void)weak.update(app, [](Board& b, auto&) { ++b.handle_clicks; });
                       })
                       .on_drag<Card>(Card { "alpha" },
                           [](const Card& card, Point grab, Window&, App&) -> AnyElement {
                               // The grab offset goes into the text, cut to whole pixels, so that
                               // a test can read it back from the element's record.
                               return div().id("preview").w(px(120)).h(px(30)).child(
                                   card.name + " " + std::to_string(int(grab.x)) + "," + std::to_string(int(grab.y)));
                           }))
            .child(div().h(px(40)))
            .child(target("first").drag_over<Card>(highlight).on_drop<Card>(dropped("first")))
            .child(target("second").drag_over<Card>(highlight).on_drop<Card>(dropped("second")))
            .child(target("foreign")
                       .drag_over<Other>([](Style& style, const Other&) { style.background = kHighlight; })
                       .on_drop<Other>([weak](const Other&, Window&, App& app) {
                           (void)weak.update(app, [](Board& b, auto&) { b.drops.push_back("other"); });
                       }))
            .child(div().h(px(200)));
    }
};

// The bounds of quads painted in the highlight colour.
std::vector<Bounds> highlighted(const test::TestWindow& window)
{
    std::vector<Bounds> found;
    for (const auto& primitive : window.scene().primitives())
        if (const auto* quad = std::get_if<QuadPrimitive>(&primitive.kind); quad && quad->background == kHighlight)
            found.push_back(quad->bounds);
    return found;
}

class DragTest : public ::testing::Test {
protected:
    test::TestApp t;
    // Declared before `window`, whose callback assigns it; declared after, its own initialisation
    // could wipe the entity.
    std::optional<Entity<Board>> root;
    test::TestWindow window = t.open_window<Board>([this](Window&, App& app) {
        root = app.new_entity(Board {});
        return *root;
    });
    // The cast lets a test clear `drops` in place. `render` doesn't read that field, so no redraw
    // depends on the change.
    Board& board() { return const_cast<Board&>(root->read(t)); }
};

TEST_F(DragTest, PressWithoutMovingIsAClickNotADrag)
{
    window.simulate_click("handle");
    EXPECT_EQ(window.window().active_drag(), nullptr);
    EXPECT_FALSE(window.find("preview"));
    EXPECT_EQ(board().handle_clicks, 1);
}

TEST_F(DragTest, PreviewKeepsTheGrabbedPointUnderThePointer)
{
    window.simulate_drag_start("handle");
    ASSERT_NE(window.window().dragged<Card>(), nullptr);
    EXPECT_EQ(window.window().dragged<Card>()->name, "alpha");
    EXPECT_EQ(window.window().dragged<Other>(), nullptr);

    window.simulate_drag_over_at({ 300, 250 });
    auto preview = window.find("preview");
    ASSERT_TRUE(preview);
    // The handle (60×20) was grabbed at its centre.
    EXPECT_EQ(preview->text, "alpha 30,10");
    // Pointer minus grab offset: 300 - 30 = 270 and 250 - 10 = 240.
    EXPECT_EQ(preview->bounds.origin, (Point { 270, 240 }));
    window.simulate_drop();
    EXPECT_FALSE(window.find("preview"));
}

TEST_F(DragTest, OnlyTheHoveredTargetOfThePayloadsTypeIsHighlighted)
{
    window.simulate_drag_start("handle");
    EXPECT_TRUE(highlighted(window).empty());

    window.simulate_drag_over("second");
    auto second = window.find("second");
    ASSERT_TRUE(second);
    // Comparing the whole list also proves that "first", which takes the same type, is not
    // highlighted.
    EXPECT_EQ(highlighted(window), (std::vector<Bounds> { second->bounds }));

    window.simulate_drag_over("foreign");
    EXPECT_TRUE(highlighted(window).empty());
    window.simulate_drop();
}

TEST_F(DragTest, ReleaseDropsOnTheTargetUnderThePointerAndEndsTheDrag)
{
    struct Case {
        const char* release_over;
        std::vector<std::string> drops;
    };
    // The cases share one window and board, so each also shows that the drag before it left
    // nothing behind.
    const Case cases[] = {
        { "first", { "alpha on first" } }, { "second", { "alpha on second" } },
        { "foreign", {} }, // a target of another payload type
        { "handle", {} }, // no target at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release_over);
        board().drops.clear();
        window.simulate_drag_and_drop("handle", c.release_over);
        EXPECT_EQ(board().drops, c.drops);
        EXPECT_EQ(window.window().active_drag(), nullptr);
        EXPECT_TRUE(highlighted(window).empty());
    }
    // The "handle" case presses and releases over the same box, which would count as a click had
    // it not become a drag.
    EXPECT_EQ(board().handle_clicks, 0);
}

} // namespace
} // namespace gui
