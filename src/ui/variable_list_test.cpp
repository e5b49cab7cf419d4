/*
 * Drives the list with simulated keys, clicks and typed text and checks the selection, the scroll
 * position, the events and what the delegate was told. `Rows` is a delegate that filters strings
 * after a delay chosen per query and records each confirm; `ListWindow` shows it inside a page and
 * collects the emitted events. Rows changed directly reach the screen only after a notification,
 * and a delayed search finishes only once the test clock is advanced. The last test needs no
 * window and looks at the action registry alone.
 */
#include "ui/variable_list.h"

#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "gui/test/test_app.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/ui_init.h"

namespace ui::variable_list {
namespace {

using namespace std::chrono_literals;

// Rows of two heights: every third row is a tall one (a pull request with labels).
struct Rows {
    // The source of every search, which refills `shown` from it; the indices the list uses count
    // positions in `shown`.
    std::vector<std::string> all;
    std::vector<std::string> shown;
    bool loading = false;
    // What the list last passed to `set_selected_index`. The state stores its own copy, so tests
    // compare both.
    std::optional<std::size_t> selected;
    std::vector<bool> confirms; // the secondary flag of each
    std::map<std::string, gui::Duration> delays; // per query; none = at once

    std::size_t items_count() const { return shown.size(); }
    // Rows 0 to 3 measure 80, 56, 56 and 80 px, so row 3 starts at 192 px and no single row height
    // could give the right offsets.
    float item_height(std::size_t i) const { return i >= shown.size() ? 0 : i % 3 == 0 ? 80 : 56; }
    std::optional<kit::ListItem> render_item(std::size_t i, gui::Window&, VariableListContext<Rows>&)
    {
        if (i >= shown.size())
            return std::nullopt;
        return kit::list_item(gui::ElementId("row", std::int64_t(i))).h(gui::px(item_height(i))).child(shown[i]);
    }
    gui::AnyElement render_empty(gui::Window&, VariableListContext<Rows>&)
    {
        return gui::div().id("rows-empty").child("Nothing here");
    }
    bool is_loading() const { return loading; }
    gui::Task<void> perform_search(const std::string& query, gui::Window&, VariableListContext<Rows>& cx)
    {
        // Even a query without a delay goes through a timer, so the rows are filtered in the
        // task's continuation and not in this call.
        auto delay = delays.contains(query) ? delays.at(query) : gui::Duration(0);
        // The query is captured by copy because the reference points to a string local to
        // `on_query_changed`, which has returned by the time a delayed timer fires.
        return gui::timer(delay).then(cx.weak_entity(), [query](VariableListState<Rows>& s, auto&) {
            Rows& rows = s.delegate_mut();
            // Starts again from the full set, so a shorter query brings rows back. The match is a
            // case-sensitive substring, and an empty query matches every row.
            rows.shown.clear();
            for (const auto& row : rows.all)
                if (row.find(query) != std::string::npos)
                    rows.shown.push_back(row);
        });
    }
    void set_selected_index(std::optional<std::size_t> index) { selected = index; }
    // Optional for a delegate; `confirm_row` calls it only if it exists. The flag is kept here
    // because the Confirm event carries just the index.
    void confirm(bool secondary, gui::Window&, VariableListContext<Rows>&) { confirms.push_back(secondary); }
};

Rows numbered(int count)
{
    Rows rows;
    for (int i = 0; i < count; ++i)
        rows.all.push_back("row " + std::to_string(i));
    // Without this the list would stay empty until a first search.
    rows.shown = rows.all;
    return rows;
}

// A page holding the list in a 300 px high box; it also hears the list's Escape.
struct ListWindow {
    // Member order matters: the app is built first and destroyed last, and the window comes after
    // `state` because its page callback reads it.
    gui::test::TestApp t;
    std::optional<gui::Entity<VariableListState<Rows>>> state;
    std::vector<VariableListEvent> events;
    int page_escapes = 0;
    gui::Subscription subscription;
    gui::test::TestWindow window;

    // The callbacks capture `this`, so the object has to stay where it was built.
    explicit ListWindow(Rows rows, bool searchable = false)
        : window(kit::test::open_kit_window(t, [this](gui::Window& w, gui::App& app) { return page(w, app); }))
    {
        ui::init(t.app());
        state = VariableListState<Rows>::create(std::move(rows), window.window(), t.app());
        state->update(t.app(), [&](VariableListState<Rows>& s, auto&) { s.set_searchable(searchable); });
        subscription = t.app().subscribe<VariableListEvent>(
            *state, [this](const auto&, const VariableListEvent& e, gui::App&) { events.push_back(e); });
        settle();
        state->read(t.app()).focus(window.window(), t.app());
        settle();
    }
    gui::AnyElement page(gui::Window&, gui::App&)
    {
        // The window is opened during member initialisation, before the constructor body creates
        // the state, so a draw at that point has no list to show.
        if (!state)
            return gui::div();
        return gui::div()
            .h(gui::px(300))
            .w(gui::px(400))
            .on_action<VariableListCancel>(
                [this](const VariableListCancel&, gui::Window&, gui::App&) { ++page_escapes; })
            .child(variable_list(*state));
    }
    // Two passes, because a draw can queue work that needs another run and draw. The clock is not
    // moved, so timers with a delay stay pending.
    void settle()
    {
        for (int i = 0; i < 2; ++i) {
            t.run_until_parked();
            window.draw();
        }
    }
    // Returns whether something handled the keys; false shows that the list let them pass.
    bool keys(std::string_view k)
    {
        bool handled = window.simulate_keystrokes(k);
        settle();
        return handled;
    }
    // Gives direct access to the delegate inside the state. Changing it notifies nobody, so call
    // `notify` afterwards.
    Rows& rows()
    {
        return state->update(t.app(), [](VariableListState<Rows>& s, auto&) -> Rows& { return s.delegate_mut(); });
    }
    std::optional<std::size_t> selected() { return state->read(t.app()).selected_index(); }
    void notify()
    {
        state->update(t.app(), [](auto&, auto& cx) { cx.notify(); });
        settle();
    }
    // Rows out of view are not built, so the row must be on screen when this is called.
    gui::Bounds row_bounds(std::size_t i) { return window.find("variable-list-item-" + std::to_string(i))->bounds; }
    gui::Bounds list_bounds() { return window.find("variable-list-virtual-list")->bounds; }
};

TEST(VariableList, RowsTakeTheirOwnHeightsAndScrollIntoView)
{
    ListWindow w(numbered(100));
    EXPECT_FLOAT_EQ(w.row_bounds(0).size.height, 80);
    EXPECT_FLOAT_EQ(w.row_bounds(1).size.height, 56);
    EXPECT_FLOAT_EQ(w.row_bounds(1).top() - w.row_bounds(0).top(), 80);
    // Row 20 starts at 7 × 80 + 13 × 56 = 1288 px, far below the 300 px box.
    EXPECT_FALSE(w.window.find("variable-list-item-20"));

    // Up with nothing selected takes the last row, which must come fully into view.
    w.keys("up");
    EXPECT_EQ(w.selected(), 99u);
    EXPECT_EQ(w.rows().selected, 99u);
    ASSERT_TRUE(w.window.find("variable-list-item-99"));
    // No rows follow row 99 to fill the box, so it rests at the bottom edge although the step asks
    // for the top.
    EXPECT_NEAR(w.row_bounds(99).bottom(), w.list_bounds().bottom(), 0.5f);

    // Down wraps to the first row and scrolls back to the top.
    w.keys("down");
    EXPECT_EQ(w.selected(), 0u);
    EXPECT_NEAR(w.row_bounds(0).top(), w.list_bounds().top(), 0.5f);
    EXPECT_TRUE(w.window.find("row-0")->selected);
}

TEST(VariableList, HomeEndAndThePageKeysScrollAndAPressGivesItTheKeys)
{
    ListWindow w(numbered(100));
    const auto& scroll = w.state->read(w.t.app()).scroll_handle();
    // The rows add up to 34 × 80 + 66 × 56 = 6416 px, which leaves 6116 px to scroll in a 300 px
    // viewport.
    const float last = scroll.content_height() - scroll.viewport_height();
    const struct {
        const char* keys;
        float top;
    } steps[] = {
        { "end", last }, { "home", 0 }, { "pagedown", 260 }, { "pagedown", 520 }, { "pageup", 260 },
        { "end pagedown", last }, // never past the end
    };
    // The steps share one window and build on each other: the second pagedown goes from 260 to
    // 520, and pageup returns to 260.
    for (const auto& s : steps) {
        EXPECT_TRUE(w.keys(s.keys)) << s.keys;
        EXPECT_FLOAT_EQ(scroll.scroll_top(), s.top) << s.keys;
    }
    EXPECT_EQ(w.selected(), std::nullopt) << "scrolling selects nothing";

    // Without the keyboard the keys do nothing; a press on a row (released elsewhere, so
    // no click) gives it back.
    w.window.window().blur();
    w.settle();
    EXPECT_FALSE(w.keys("home"));
    auto& window = w.window.window();
    // The list still stands at its end, where row 98 lies 80 to 136 px above the bottom edge and
    // is therefore built.
    const gui::Point row = w.row_bounds(98).center();
    w.window.simulate_mouse_move(row);
    window.dispatch_mouse_down({ gui::MouseButton::Left, row, {}, 1 });
    window.dispatch_mouse_up({ gui::MouseButton::Left, { 700, 500 }, {}, 1 });
    w.settle();
    EXPECT_TRUE(w.state->read(w.t.app()).focus_handle().is_focused(window));
    EXPECT_TRUE(w.rows().confirms.empty());
    w.keys("home");
    EXPECT_FLOAT_EQ(scroll.scroll_top(), 0);
}

TEST(VariableList, ArrowsWrapAroundAndEmitSelect)
{
    struct Case {
        std::optional<std::size_t> from;
        std::string key;
        std::size_t to;
    };
    const Case cases[] = {
        { std::nullopt, "down", 0 },
        { std::nullopt, "up", 4 },
        { 4, "down", 0 },
        { 0, "up", 4 },
        { 2, "down", 3 },
        { 2, "up", 1 },
    };
    for (const auto& c : cases) {
        ListWindow w(numbered(5));
        // The first down selects row 0, so reaching row 4 takes five presses.
        if (c.from)
            for (std::size_t i = 0; i <= *c.from; ++i)
                w.keys("down");
        // Drops the Select events of the setup presses, leaving only the one under test.
        w.events.clear();
        w.keys(c.key);
        EXPECT_EQ(w.selected(), c.to) << c.key;
        ASSERT_EQ(w.events.size(), 1u);
        EXPECT_EQ(w.events[0], (VariableListEvent { VariableListEvent::Select { c.to } }));
    }
}

TEST(VariableList, EnterConfirmsTheSelectedRowAndEscapeReachesThePageToo)
{
    ListWindow w(numbered(5));
    w.keys("enter"); // nothing selected
    EXPECT_TRUE(w.rows().confirms.empty());
    EXPECT_TRUE(w.events.empty());

    w.keys("down down");
    w.events.clear();
    w.keys("enter");
    w.keys("ctrl-enter");
    EXPECT_EQ(w.rows().confirms, (std::vector<bool> { false, true }));
    // The two events are equal, since they do not say which Enter was pressed; only `confirms`
    // tells them apart.
    EXPECT_EQ(w.events,
        (std::vector<VariableListEvent> {
            { VariableListEvent::Confirm { 1 } }, { VariableListEvent::Confirm { 1 } } }));

    w.events.clear();
    w.keys("escape");
    EXPECT_EQ(w.selected(), std::nullopt);
    EXPECT_EQ(w.rows().selected, std::nullopt);
    EXPECT_EQ(w.events, (std::vector<VariableListEvent> { { VariableListEvent::Cancel {} } }));
    EXPECT_EQ(w.page_escapes, 1);
}

TEST(VariableList, ClickConfirmsWithTheSecondaryModifier)
{
    ListWindow w(numbered(5));
    w.window.simulate_click("variable-list-item-2");
    w.settle();
    gui::Modifiers ctrl;
    ctrl.control = true;
    w.window.simulate_click("variable-list-item-3", ctrl);
    w.settle();
    EXPECT_EQ(w.rows().confirms, (std::vector<bool> { false, true }));
    // A click sets the selection and confirms at once, without a Select event.
    EXPECT_EQ(w.events,
        (std::vector<VariableListEvent> {
            { VariableListEvent::Confirm { 2 } }, { VariableListEvent::Confirm { 3 } } }));
    EXPECT_EQ(w.selected(), 3u);
}

TEST(VariableList, WithoutRowsOrWhileLoadingTheKeysGoElsewhere)
{
    {
        ListWindow w(Rows {});
        EXPECT_TRUE(w.window.find("rows-empty"));
        for (auto key : { "up", "down", "enter" })
            w.keys(key);
        EXPECT_TRUE(w.events.empty());
        EXPECT_EQ(w.selected(), std::nullopt);
    }
    ListWindow w(numbered(5));
    w.keys("down");
    w.rows().loading = true;
    w.notify();
    EXPECT_TRUE(w.window.find("variable-list-loading"));
    w.events.clear();
    // While loading, `render` returns before it attaches the action handlers, so nothing takes
    // these keys. The result for Escape is not checked, as the page handles that one.
    EXPECT_FALSE(w.keys("down"));
    EXPECT_FALSE(w.keys("enter"));
    w.keys("escape");
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.selected(), 0u);
    EXPECT_EQ(w.page_escapes, 1); // the page's own Escape handling still runs
}

TEST(VariableList, SelectionFollowsRowsThatShrink)
{
    ListWindow w(numbered(10));
    w.keys("up"); // row 9
    w.rows().shown.resize(4);
    // The selection is clamped during render: row 9 of what are now 4 rows becomes min(9, 3) = 3,
    // and with no rows it is cleared.
    w.notify();
    EXPECT_EQ(w.selected(), 3u);
    EXPECT_EQ(w.rows().selected, 3u);
    w.rows().shown.clear();
    w.notify();
    EXPECT_EQ(w.selected(), std::nullopt);
}

TEST(VariableList, TheKeysActWhileTheKeyboardIsInTheQueryInput)
{
    ListWindow w(numbered(12), true);
    w.window.simulate_text("1");
    w.settle();
    // Moves the clock so that the search's zero-delay timer fires.
    w.t.advance_clock(1ms);
    w.settle();
    ASSERT_EQ(w.rows().shown, (std::vector<std::string> { "row 1", "row 10", "row 11" }));
    EXPECT_EQ(w.selected(), 0u) << "a search selects its first row";
    w.keys("down");
    w.events.clear();
    // This Enter arrives through the input's own event and not the bound action. Index 1 is a
    // position among the matches, here "row 10".
    w.keys("enter");
    w.keys("ctrl-enter");
    EXPECT_EQ(w.rows().confirms, (std::vector<bool> { false, true }));
    EXPECT_EQ(w.events,
        (std::vector<VariableListEvent> {
            { VariableListEvent::Confirm { 1 } }, { VariableListEvent::Confirm { 1 } } }));
    EXPECT_EQ(w.state->read(w.t.app()).query_input().read(w.t.app()).value(), "1") << "Enter types nothing";

    // While loading the list takes none of its keys, Enter from its input included.
    w.rows().loading = true;
    // The input is still drawn while loading, so its Enter subscription has to check the flag
    // itself.
    w.notify();
    w.events.clear();
    w.keys("enter");
    EXPECT_TRUE(w.events.empty());
    EXPECT_EQ(w.rows().confirms.size(), 2u);
}

TEST(VariableList, ANewerQueryReplacesASlowSearch)
{
    Rows rows = numbered(30);
    // The first search would finish last and overwrite the newer rows if it were not cancelled.
    rows.delays = { { "1", 500ms }, { "2", 10ms } };
    ListWindow w(std::move(rows), true);
    auto input = w.state->read(w.t.app()).query_input();

    w.window.simulate_text("1");
    w.settle();
    EXPECT_TRUE(input.read(w.t.app()).loading());
    // Emptying the input starts a search of its own, which typing "2" then replaces.
    w.window.simulate_keystrokes("backspace");
    w.window.simulate_text("2");
    w.settle();
    // Past the 10 ms of the second query but well short of the 500 ms of the first.
    w.t.advance_clock(20ms);
    w.settle();
    std::vector<std::string> expected { "row 2", "row 12", "row 20", "row 21", "row 22", "row 23", "row 24", "row 25",
        "row 26", "row 27", "row 28", "row 29" };
    EXPECT_EQ(w.rows().shown, expected);
    EXPECT_EQ(w.state->read(w.t.app()).last_query(), "2");
    EXPECT_FALSE(input.read(w.t.app()).loading());

    // The slow search was dropped: its rows never arrive.
    w.t.advance_clock(1s);
    w.settle();
    EXPECT_EQ(w.rows().shown, expected);

    // Spaces around the same query start no search.
    w.window.simulate_text(" ");
    w.settle();
    // The input would still show loading if a search had started, because "2" needs 10 ms and the
    // clock has not moved. The text "2 " is trimmed and equals the last query.
    EXPECT_FALSE(input.read(w.t.app()).loading());
}

TEST(VariableList, ConfirmFromJsonFailsAndKeysAreBound)
{
    gui::test::TestApp t;
    ui::init(t.app());
    auto& registry = gui::ActionRegistry::instance();
    auto confirm = registry.build("ui_variable_list::VariableListConfirm", nlohmann::json::object());
    ASSERT_FALSE(confirm);
    EXPECT_EQ(confirm.error().to_string(), "ui_variable_list::VariableListConfirm cannot be built from JSON");
    // These actions have no fields to read, so even a bare number builds them.
    for (auto name : { "ui_variable_list::VariableListCancel", "ui_variable_list::VariableListSelectUp",
             "ui_variable_list::VariableListSelectDown" })
        EXPECT_TRUE(registry.build(name, nlohmann::json(42))) << name;
    EXPECT_TRUE(VariableListConfirm(true).equals(VariableListConfirm(true)));
    EXPECT_FALSE(VariableListConfirm(true).equals(VariableListConfirm(false)));
}

} // namespace
} // namespace ui::variable_list
