// Tab and Shift+Tab through a window's stops, focus traps, the elements that keep Tab, and
// controls pressed from the keyboard (see tab_order.h).

#include "gui/tab_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/keymap.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Bound to Tab in the "Editor" context only, where it competes with the fallback binding of
// FocusNext.
struct InsertTab : ActionBase<InsertTab> {
    static constexpr std::string_view kName = "test::InsertTab";
};

// The ring test recognises the focus ring by this border colour, so nothing else in the view may
// use it.
constexpr Hsla kRing = { 0.6f, 1, 0.5f, 1 };

// A page of stops around an editor (Tab is an action it handles) and a terminal (Tab is
// a key it takes after the keymap), with a dialog and a popover over it on demand.
struct FormView {
    // The handles live in the view, not in render, so every frame tracks the same ones and tests
    // can focus them directly.
    FocusHandle field = FocusHandle::create();
    FocusHandle editor = FocusHandle::create();
    FocusHandle terminal = FocusHandle::create();
    bool dialog = false;
    bool popover = false;
    bool suggestion = false; // a stop that a press takes away
    // Ids of the pressed stops, in the order of the clicks.
    std::vector<std::string> clicks;
    int editor_tabs = 0;
    int terminal_tabs = 0;

    Div stop(std::string id, Context<FormView>& cx, bool enabled = true)
    {
        // The listener holds a weak handle and its own copy of the id, since it runs after this
        // call has returned.
        auto weak = cx.weak_entity();
        return div()
            .id(ElementId(id))
            .key_context("Button")
            .tab_stop(enabled)
            .focus_visible([](Style& s) { s.ring(kRing); })
            .w(px(60))
            .h(px(20))
            .on_click([weak, id](const ClickEvent&, Window&, App& app) {
                (void)weak.update(app, [&](FormView& v, Context<FormView>&) { v.clicks.push_back(id); });
            });
    }

    // The order of the children is what the tests check: first, field, suggestion, disabled,
    // editor, terminal, last, then the traps.
    AnyElement render(Window&, Context<FormView>& cx)
    {
        auto weak = cx.weak_entity();
        auto root = div().size_full().relative_position();
        root.child(stop("first", cx));
        root.child(div().id("field").track_focus(field).tab_stop().h(px(20)));
        if (suggestion)
            root.child(stop("suggestion", cx).on_click([weak](const ClickEvent&, Window&, App& app) {
                (void)weak.update(app, [](FormView& v, Context<FormView>& cx) {
                    // Clearing the flag and notifying makes the next frame paint without the
                    // focused stop, which is the case where `TabNeighbours` matters.
                    v.suggestion = false;
                    cx.notify();
                });
            }));
        root.child(stop("disabled", cx, false));
        root.child(
            div().id("editor").key_context("Editor").track_focus(editor).tab_stop().h(px(20)).on_action<InsertTab>(
                [weak](const InsertTab&, Window&, App& app) {
                    (void)weak.update(app, [](FormView& v, Context<FormView>&) { ++v.editor_tabs; });
                }));
        root.child(div()
                       .id("terminal")
                       .track_focus(terminal)
                       .tab_stop()
                       .h(px(20))
                       .on_key_down([weak](const KeyDownEvent& e, Window& w, App& app) {
                           // The key name leaves out modifiers, so Shift+Tab is counted too.
                           if (e.keystroke.key != "tab")
                               return;
                           (void)weak.update(app, [](FormView& v, Context<FormView>&) { ++v.terminal_tabs; });
                           // Ends the key's journey here; otherwise the fallback binding would
                           // move the focus away.
                           w.stop_propagation();
                       }));
        root.child(stop("last", cx));
        // Traps are added after the page, and the popover after the dialog, so that with both open
        // the popover is the last painted and holds Tab.
        if (dialog)
            root.child(div()
                           .id("dialog")
                           .focus_trap()
                           .absolute()
                           .inset(px(0))
                           .child(stop("ok", cx))
                           .child(stop("cancel", cx)));
        if (popover)
            root.child(div().id("popover").focus_trap().absolute().top(px(200)).child(stop("choice", cx)));
        return root;
    }
};

// Member order matters: the view is created from the app, and the window's builder returns the
// view.
struct TabOrderTest : ::testing::Test {
    test::TestApp t;
    Entity<FormView> view = t.app().new_entity(FormView {});
    test::TestWindow window = t.open_window<FormView>([this](Window&, App&) { return view; });

    TabOrderTest()
    {
        register_focus_actions();
        register_action<InsertTab>();
        // Tab has two bindings: the one for "Editor" wins there, the fallback applies elsewhere.
        // Enter and Space are bound only within "Button", the context that stop() sets.
        t.app().bind_keys({
            KeyBinding::make_fallback("tab", FocusNext {}),
            KeyBinding::make_fallback("shift-tab", FocusPrevious {}),
            KeyBinding::make("tab", InsertTab {}, "Editor"),
            KeyBinding::make("enter", Activate {}, "Button"),
            KeyBinding::make("space", Activate {}, "Button"),
        });
    }

    // The id of the element holding the keyboard, "" for none.
    std::string focused()
    {
        // Draws first, so the records reflect the latest focus and view state.
        window.draw();
        for (const ElementRecord& record : window.window().records())
            if (record.focused)
                return record.id;
        return "";
    }
    void press(std::string_view keys)
    {
        window.simulate_keystrokes(keys);
        t.run_until_parked();
    }
    // Takes a plain function pointer, so the lambdas passed in cannot capture. It draws at once,
    // so the next key press meets a frame that already has the change.
    void update(void (*f)(FormView&))
    {
        view.update(t, [f](FormView& v, Context<FormView>& cx) {
            f(v);
            cx.notify();
        });
        window.draw();
    }
};

TEST_F(TabOrderTest, TabVisitsTheStopsInPaintOrderAndWrapsAndShiftTabGoesBack)
{
    // Each step starts from the focus the last one left. The walk turns back at the editor because
    // Tab there runs InsertTab instead of moving on.
    const struct {
        const char* keys;
        const char* focused;
    } steps[] = {
        { "tab", "first" }, // from nothing: the first stop
        { "tab", "field" }, { "tab", "editor" }, // the disabled one is passed by
        { "shift-tab", "field" }, { "shift-tab", "first" }, { "shift-tab", "last" }, // wraps backwards
        { "tab", "first" }, // and forwards
    };
    for (const auto& step : steps) {
        press(step.keys);
        EXPECT_EQ(focused(), step.focused) << step.keys;
    }
}

TEST_F(TabOrderTest, TabGoesOnFromWhereAControlThatWentAwayWas)
{
    update([](FormView& v) { v.suggestion = true; });
    // The three presses go first, field, suggestion.
    press("tab tab tab");
    ASSERT_EQ(focused(), "suggestion");
    press("enter");
    // The pressed stop is no longer painted, so no record is focused.
    EXPECT_EQ(focused(), "");
    // The suggestion sat between field and editor, so Tab goes on to its next neighbour, the
    // editor, rather than starting over at "first".
    press("tab");
    EXPECT_EQ(focused(), "editor");

    update([](FormView& v) { v.suggestion = true; });
    // From the editor, one step back passes the disabled stop and lands on the suggestion, which
    // is painted again.
    press("shift-tab");
    ASSERT_EQ(focused(), "suggestion");
    // Space takes the suggestion away, then Shift+Tab falls back on its previous neighbour, field.
    press("space shift-tab");
    EXPECT_EQ(focused(), "field");
}

TEST_F(TabOrderTest, TheTopmostTrapHoldsTabUntilItCloses)
{
    // Leaves the focus on "first", outside the dialog about to open, so the next Tab must enter
    // the trap at its first stop.
    press("tab");
    update([](FormView& v) { v.dialog = true; });
    const char* expected[] = { "ok", "cancel", "ok", "cancel" };
    for (const char* id : expected) {
        press("tab");
        EXPECT_EQ(focused(), id);
    }
    press("shift-tab");
    EXPECT_EQ(focused(), "ok");
    // A popover over the dialog: the last painted trap has the keyboard to itself.
    update([](FormView& v) { v.popover = true; });
    press("tab");
    EXPECT_EQ(focused(), "choice");
    // With a single stop in the trap, wrapping returns to that same stop.
    press("tab");
    EXPECT_EQ(focused(), "choice");
    update([](FormView& v) { v.popover = false, v.dialog = false; });
    press("tab");
    EXPECT_EQ(focused(), "first"); // what had it is gone: the page's first stop
}

TEST_F(TabOrderTest, AnElementThatTakesTabItselfKeepsIt)
{
    // A reference rather than a copy, so the counts checked below include the presses made after
    // this line.
    const FormView& v = view.read(t);
    v.editor.focus(window.window());
    press("tab tab");
    EXPECT_EQ(focused(), "editor");
    EXPECT_EQ(v.editor_tabs, 2);
    press("shift-tab"); // the editor takes only Tab
    EXPECT_EQ(focused(), "field");

    v.terminal.focus(window.window());
    // Both keys reach the terminal's key listener, so the focus stays and the count is 2.
    press("tab shift-tab");
    EXPECT_EQ(focused(), "terminal");
    EXPECT_EQ(v.terminal_tabs, 2);
}

TEST_F(TabOrderTest, EnterAndSpaceClickTheFocusedControlOnly)
{
    // Tab focuses "first", then Enter and Space click it once each, giving the first two entries
    // of the expected list.
    press("tab enter space");
    press("shift-tab space"); // "last"
    // A stop without click listeners presses nothing.
    view.read(t).field.focus(window.window());
    press("enter space");
    EXPECT_EQ(view.read(t).clicks, (std::vector<std::string> { "first", "first", "last" }));
}

TEST_F(TabOrderTest, TheFocusRingShowsWhileTheKeyboardMovedFocusUntilAPress)
{
    auto ring_shown = [&] {
        window.draw();
        // Looks at the painted scene instead of the window's flag, so it proves that the ring's
        // style was really applied.
        for (const Primitive& p : window.scene().primitives())
            if (const auto* quad = std::get_if<QuadPrimitive>(&p.kind); quad && quad->border_color == kRing)
                return true;
        return false;
    };
    window.simulate_click("first");
    t.run_until_parked();
    EXPECT_FALSE(ring_shown());
    // The click gave the stop no keyboard focus: these keys go first, field and back to first. Had
    // it done so, they would end on field.
    press("tab tab shift-tab");
    EXPECT_EQ(focused(), "first");
    EXPECT_TRUE(window.window().focus_visible());
    EXPECT_TRUE(ring_shown());
    // Far below the six stops of 20 px each, so the press hits none of them. It hides the ring but
    // leaves the focus where it was.
    window.simulate_click_at({ 500, 500 });
    t.run_until_parked();
    EXPECT_EQ(focused(), "first");
    EXPECT_FALSE(ring_shown());
}

// Ten stops in a box that shows three and a half.
struct ScrolledView {
    AnyElement render(Window&, Context<ScrolledView>&)
    {
        // Ten rows of 30 px make 300 px of content in a 100 px box. flex_none is needed because
        // the default shrink of 1 would let the rows be squeezed to fit instead of overflowing.
        auto column = div().id("column").h(px(100)).overflow_y_scroll();
        for (int i = 0; i < 10; ++i)
            column.child(div().id(ElementId("row", i)).tab_stop().flex_none().h(px(30)));
        return div().size_full().child(std::move(column));
    }
};

TEST(TabOrder, AScrolledBoxBringsWhatTabFocusedIntoView)
{
    test::TestApp t;
    register_focus_actions();
    t.app().bind_keys(
        { KeyBinding::make_fallback("tab", FocusNext {}), KeyBinding::make_fallback("shift-tab", FocusPrevious {}) });
    auto window = t.open_window<ScrolledView>([](Window&, App& app) { return app.new_entity(ScrolledView {}); });
    // True only when the whole row lies within the box; a row cut at an edge counts as not shown.
    // It draws first, so the bounds include any scrolling the last key caused.
    auto shown = [&](int row) {
        window.draw();
        const Bounds column = window.find("column")->bounds;
        const Bounds bounds = window.find("row-" + std::to_string(row))->bounds;
        return bounds.top() >= column.top() && bounds.bottom() <= column.bottom();
    };
    ASSERT_FALSE(shown(6));
    // Rows count from 0, so the seventh Tab reaches row 6, which spans 180 to 210 px of the
    // content and starts out of view.
    window.simulate_keystrokes("tab tab tab tab tab tab tab");
    EXPECT_TRUE(window.find("row-6")->focused);
    EXPECT_TRUE(shown(6));
    // Three more reach row 9, the last, so the next Tab has to wrap and scroll all the way back
    // up.
    window.simulate_keystrokes("tab tab tab");
    EXPECT_TRUE(shown(9));
    window.simulate_keystrokes("tab"); // round to the first
    EXPECT_TRUE(shown(0));
}

} // namespace
} // namespace gui
