/*
 * Drives two columns side by side in a test window: clicks, keys and mouse moves go in, and focus
 * and the scroll handles' offsets are checked. The fixture owns the handles, and the window's
 * build callback reads them through `this`, so a test can look at the same state the columns
 * scroll. New offsets are clamped by the next frame, so the tests draw between acting and
 * checking.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/scroll_column.h"
#include "kit/text_input.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

// Two columns of 100 rows of 20 px side by side in 200 px, the second with an input on top.
struct Fixture {
    gui::test::TestApp t;
    gui::ScrollHandle left, right;
    gui::FocusHandle left_focus = gui::FocusHandle::create(), right_focus = gui::FocusHandle::create();
    std::optional<gui::Entity<InputState>> input;
    // Declared last so that it is destroyed first: its build callback holds `this` and uses the
    // handles and the input above.
    std::optional<gui::test::TestWindow> w;

    static gui::Div rows(std::string id)
    {
        auto box = gui::v_flex().id(std::move(id));
        for (int i = 0; i < 100; ++i)
            box.child(gui::div().h(gui::px(20)).child("Row " + std::to_string(i)));
        return box;
    }

    Fixture()
    {
        w.emplace(test::open_kit_window(t,
            [this](gui::Window& window, gui::App& app) -> gui::AnyElement {
                // Creating the input takes a window, so the first build does it. Later builds
                // reuse it, as a new one each time would not have the focus the test checks.
                if (!input)
                    input = InputState::create(window, app);
                return gui::h_flex()
                    .size_full()
                    .items_start()
                    .child(scroll_column("left", rows("left-rows"), left, left_focus).w(gui::px(200)).h(gui::px(200)))
                    .child(scroll_column(
                        "right", rows("right-rows").child(text_input(*input).id("right-input")), right, right_focus)
                               .w(gui::px(200))
                               .h(gui::px(200)));
            },
            { 400, 200 }));
        w->draw();
    }
    void press(gui::Point at)
    {
        w->simulate_click_at(at);
        w->draw();
    }
    // Offsets turn negative as the content moves up: 160 px scrolled is an offset of -160.
    float left_top() const { return -left.offset().y; }
};

TEST(ScrollColumn, APressGivesItTheKeysUnlessAnInputTookThem)
{
    Fixture f;
    const float last = 100 * 20 - 200;
    // Keys do nothing before a press.
    f.w->simulate_keystrokes("end");
    f.w->draw();
    EXPECT_EQ(f.left_top(), 0);

    f.press({ 50, 50 });
    EXPECT_TRUE(f.left_focus.is_focused(f.w->window()));
    const struct {
        const char* keys;
        float top;
    } steps[] = {
        { "end", last },
        { "home", 0 },
        { "pagedown", 160 }, // the view less 40 px that stay in sight
        { "pagedown", 320 },
        { "pageup", 160 },
        { "end pagedown", last }, // never past the end
        { "home pageup", 0 },
    };
    // Each row starts from the offset the one before it left. A page is max(100, 200 - 40) = 160,
    // so two pages down from the start give 320 and one up gives 160 again.
    for (const auto& s : steps) {
        f.w->simulate_keystrokes(s.keys);
        f.w->draw();
        EXPECT_FLOAT_EQ(f.left_top(), s.top) << s.keys;
    }
    EXPECT_EQ(f.right.offset().y, 0) << "the other column stays";

    // An input inside a column keeps the keyboard it takes, also on a second press.
    f.right.set_offset({ 0, -10'000 });
    // The input is the last child, under the 100 rows, so the column must stand at its end before
    // a click can land on it. The handle was moved directly, so the redraw is requested here.
    f.w->window().redraw_scrolled();
    f.w->draw();
    f.press(f.w->find("right-input")->bounds.center());
    EXPECT_TRUE(f.input->read(f.t).focus_handle().is_focused(f.w->window()));
    f.press(f.w->find("right-input")->bounds.center());
    EXPECT_TRUE(f.input->read(f.t).focus_handle().is_focused(f.w->window()));
    // A press beside it takes the keyboard for the column.
    f.press({ 250, 20 });
    EXPECT_TRUE(f.right_focus.is_focused(f.w->window()));
    f.w->simulate_keystrokes("home");
    f.w->draw();
    EXPECT_EQ(f.right.offset().y, 0);
}

TEST(ScrollColumn, ItsScrollBarDragsTheColumn)
{
    Fixture f;
    auto bar = f.w->find("scroll-column-scrollbar"); // the left one, drawn first
    ASSERT_TRUE(bar);
    EXPECT_FLOAT_EQ(bar->bounds.right(), 200) << "over the column's right edge";
    // The proportional height, 200 * 200 / 2000 = 20, is raised to the minimum of 24, so the grab
    // point lies 12 px below the bar's top.
    auto thumb = *scrollbar_thumb(bar->bounds.size.height, 200, 2000, 0);
    gui::Point grab { bar->bounds.center().x, bar->bounds.top() + thumb.height / 2 };
    auto& window = f.w->window();
    // The press handler ignores a press unless the strip is hovered, so the pointer moves there
    // first.
    f.w->simulate_mouse_move(grab);
    window.dispatch_mouse_down({ gui::MouseButton::Left, grab, {}, 1 });
    // The move has to carry the left button, or the bar would end the drag. The distance is far
    // beyond the track and is clamped to its end.
    f.w->simulate_mouse_move({ grab.x, grab.y + 10'000 }, gui::MouseButton::Left);
    f.w->draw();
    window.dispatch_mouse_up({ gui::MouseButton::Left, grab, {}, 1 });
    f.w->draw();
    EXPECT_FLOAT_EQ(f.left_top(), 1800) << "dragged to the end";
}

} // namespace
} // namespace kit
