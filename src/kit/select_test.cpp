/*
 * Drives a select in a test window with clicks and keystrokes, then checks the drawn elements, the
 * state and the confirmations received. A fixture puts one select on a focused page and records
 * each confirmed value in order. Input is followed by a draw before elements are looked up,
 * because the lookups are about the new frame. Changes made from code go through the fixture's
 * update, which draws by itself.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "gui/subscription.h"
#include "kit/select.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// The lambdas below capture `this`, so a fixture has to stay where it was built. Member order
// matters too: `confirmed` exists before the subscription that appends to it, and the window comes
// last because its page uses `focus` and `state`.
struct Fixture {
    gui::test::TestApp t;
    gui::FocusHandle focus = gui::FocusHandle::create();
    gui::Entity<SelectState> state = t.app().new_entity(
        SelectState({ { "bug", "Bug report" }, { "feature", "Feature request" }, { "blank", "Blank" } }));
    std::vector<std::optional<std::string>> confirmed;
    gui::Subscription sub = t.app().subscribe<SelectConfirm>(
        state, [this](const auto&, const SelectConfirm& e, App&) { confirmed.push_back(e.value); });
    gui::test::TestWindow w = test::open_kit_window(t, [this](Window&, App&) {
        return gui::div().id("page").size_full().track_focus(focus).child(select(state).id("template").w(gui::px(200)));
    });

    Fixture()
    {
        // Gives the page the focus before any list opens, so a test can tell whether closing the
        // list returns it there.
        focus.focus(w.window());
        w.draw();
    }
    template<typename F> void update(F f)
    {
        state.update(t.app(), [&](SelectState& s, gui::Context<SelectState>& cx) { f(s, cx); });
        w.draw();
    }
};

TEST(Select, ChoosingFromTheListConfirmsSelectsClosesAndGivesFocusBack)
{
    Fixture f;
    f.update([](SelectState& s, auto& cx) { s.set_selected_value("feature", cx); });
    EXPECT_EQ(f.w.find("template")->text, "Feature request");

    f.w.simulate_click("template");
    f.w.draw();
    ASSERT_TRUE(f.w.find("select-item-2"));
    EXPECT_TRUE(f.w.find("select-item-1")->selected); // the check mark
    EXPECT_EQ(f.state.read(f.t.app()).highlighted_index(), 1u); // highlight starts there
    // The highlight starts at 1, so three downs go to 2 and stay there; wrapping around would
    // confirm another item.
    f.w.simulate_keystrokes("down down down enter"); // stops at the last
    f.w.draw();
    EXPECT_EQ(f.confirmed, (std::vector<std::optional<std::string>> { "blank" }));
    EXPECT_EQ(f.state.read(f.t.app()).selected_value(), "blank");
    EXPECT_EQ(f.w.find("template")->text, "Blank");
    EXPECT_FALSE(f.w.find("select-item-0"));
    EXPECT_TRUE(f.focus.is_focused(f.w.window()));

    f.w.simulate_click("template");
    f.w.draw();
    f.w.simulate_click("select-item-0");
    f.w.draw();
    EXPECT_EQ(f.confirmed, (std::vector<std::optional<std::string>> { "blank", "bug" }));
    EXPECT_FALSE(f.w.find("select-item-0"));

    // Escape and outside clicks close without choosing.
    f.w.simulate_click("template");
    f.w.draw();
    // Moves the highlight from "bug" to the next item first, so the checks below would notice if
    // Escape took the highlighted item.
    f.w.simulate_keystrokes("down escape");
    f.w.draw();
    EXPECT_FALSE(f.w.find("select-item-0"));
    f.w.simulate_click("template");
    f.w.draw();
    f.w.simulate_click_at({ 700, 500 });
    f.w.draw();
    EXPECT_FALSE(f.w.find("select-item-0"));
    // Still the two choices made above, so neither way of closing added a confirmation.
    EXPECT_EQ(f.confirmed.size(), 2u);
    EXPECT_EQ(f.state.read(f.t.app()).selected_value(), "bug");
}

TEST(Select, OwnerSetsValueAndItemsWithoutEvents)
{
    Fixture f;
    EXPECT_EQ(f.w.find("template")->text, "Select...");
    f.update([](SelectState& s, auto& cx) { s.set_selected_value("main", cx); });
    EXPECT_EQ(f.w.find("template")->text, "Select..."); // not among the items (yet)
    EXPECT_FALSE(f.state.read(f.t.app()).selected_index());

    // "main" was set before it was among the items; it now resolves to index 1 without being set
    // again.
    f.update([](SelectState& s, auto& cx) { s.set_items(select_items({ "develop", "main" }), cx); });
    EXPECT_EQ(f.w.find("template")->text, "main");
    EXPECT_EQ(f.state.read(f.t.app()).selected_index(), 1u);
    f.w.simulate_click("template");
    f.w.draw();
    EXPECT_FALSE(f.w.find("select-item-2"));
    EXPECT_TRUE(f.w.find("select-item-1")->selected);

    // Items replaced while open: a highlight past the end falls back to the selection.
    f.w.simulate_keystrokes("down");
    // The highlight was at 1, the last of two rows, and one item leaves only index 0, where "main"
    // now is.
    f.update([](SelectState& s, auto& cx) { s.set_items(select_items({ "main" }), cx); });
    EXPECT_EQ(f.state.read(f.t.app()).highlighted_index(), 0u);
    // Confirming the value that is already selected still emits. The single entry also shows that
    // the earlier changes from code emitted nothing.
    f.w.simulate_keystrokes("enter");
    EXPECT_EQ(f.confirmed, (std::vector<std::optional<std::string>> { "main" }));
}

TEST(Select, KeyboardScrollsTheHighlightIntoView)
{
    Fixture f;
    std::vector<std::string> many;
    for (int i = 0; i < 30; ++i)
        many.push_back("branch-" + std::to_string(i));
    f.update([&](SelectState& s, auto& cx) { s.set_items(select_items(many), cx); });
    f.w.simulate_click("template");
    f.w.draw();
    EXPECT_FALSE(f.w.find("select-item-20")->visible); // the list is shorter than its rows

    // Nothing is selected, so the count takes the first down to land on row 0 and the 21st on row
    // 20.
    for (int i = 0; i < 21; ++i)
        f.w.simulate_keystrokes("down");
    f.w.draw();
    auto list = f.w.find("select-list")->bounds;
    auto row = f.w.find("select-item-20")->bounds;
    EXPECT_LE(row.bottom(), list.bottom());
    EXPECT_GE(row.top(), list.top());
    EXPECT_FALSE(f.w.find("select-item-0")->visible);

    for (int i = 0; i < 20; ++i)
        f.w.simulate_keystrokes("up");
    f.w.draw();
    // Read again after the draw, since scrolling moves the rows; the 20 ups lead from row 20 back
    // to row 0.
    row = f.w.find("select-item-0")->bounds;
    EXPECT_GE(row.top(), f.w.find("select-list")->bounds.top());

    // Opening shows the selected item.
    f.w.simulate_keystrokes("escape");
    // Set while the list is closed, so row 25 can only be visible below if opening the list
    // scrolls to it.
    f.update([](SelectState& s, auto& cx) { s.set_selected_value("branch-25", cx); });
    f.w.simulate_click("template");
    f.w.draw();
    EXPECT_TRUE(f.w.find("select-item-25")->visible);
    EXPECT_TRUE(f.w.find("select-item-25")->selected);
}

} // namespace
} // namespace kit
