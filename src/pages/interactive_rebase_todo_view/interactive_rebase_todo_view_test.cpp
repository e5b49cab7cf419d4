#include "pages/interactive_rebase_todo_view/interactive_rebase_todo_view.h"

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"

#include <gtest/gtest.h>

#include <sstream>

namespace workspace::interactive_rebase_todo_view {
namespace {

using Action = InteractiveRebaseAction;
using git::interactive_rebase::LastCommits;
using git::interactive_rebase::OntoBranch;
using View = InteractiveRebaseTodoView;

// Commits "a" to "e" (their summaries), oldest first.
std::vector<InteractiveRebaseCommit> commits(std::string_view names)
{
    std::vector<InteractiveRebaseCommit> list;
    for (char name : names) {
        // The id is one digit repeated 40 times, by the letter's place: 'a' gives 1111..., 'c'
        // gives 3333.... Letters past 'i' would leave the digits. Since the id stays with its
        // commit, a test can tell commits apart after rows have moved.
        std::string id(40, name == 'a' ? '1' : char('0' + (name - 'a' + 1)));
        list.push_back({ id, id.substr(0, 7), std::string(1, name) });
    }
    return list;
}

// The first letters of the four labels differ (p, s, f, d), so one character identifies the
// action. They are also the keys that set it.
char action_letter(Action action)
{
    return action_label(action)[0];
}

// A view in a window whose page counts the keys that get past it.
struct Harness {
    // The callbacks built here capture `this`, so a harness must stay where it was constructed and
    // must not be copied or moved.
    explicit Harness(std::vector<InteractiveRebaseCommit> list, InteractiveRebaseTarget target = LastCommits { 5 },
        gui::Size size = { 900, 420 })
    {
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        window.emplace(kit::test::open_kit_window(
            t,
            [this, list, target](gui::Window& w, gui::App& app) mutable {
                // Creates the view on the first call and reuses it afterwards. Building a new one
                // on a later draw would throw away the edits made so far.
                if (!view)
                    view = View::create(
                        target, list,
                        [this](const InteractiveRebaseTarget& target, std::vector<InteractiveRebaseTodoEntry> entries,
                            gui::Window&, gui::App&) {
                            submitted.emplace_back(target, std::move(entries));
                            return refusal;
                        },
                        [this](gui::Window&, gui::App&) { ++cancels; }, w, app);
                return gui::div()
                    .id("page")
                    .size_full()
                    .on_key_down([this](const gui::KeyDownEvent&, gui::Window&, gui::App&) { ++keys_reaching_page; })
                    .child(gui::view(*view));
            },
            size));
        // `view` is dereferenced unchecked here, which relies on the window having built its
        // content while it opened.
        view->read(t).focus_handle().focus(window->window());
        settle();
    }

    // Pending work runs before the drawing, so what it changes is already in the elements that a
    // test then looks up.
    void settle()
    {
        t.run_until_parked();
        window->draw();
        window->draw();
    }

    // "click 3" clicks the summary of the row now at index 3, whichever commit is there; other
    // text is sent as a keystroke.
    void step(const std::string& step)
    {
        if (step.starts_with("click "))
            window->simulate_click("interactive-rebase-row-summary-" + step.substr(6));
        else
            window->simulate_keystrokes(step);
        settle();
    }

    const View& v() { return view->read(t); }
    std::string order()
    {
        std::string text;
        for (const auto& row : v().rows())
            text += row.commit.summary;
        return text;
    }
    std::string actions()
    {
        std::string text;
        for (const auto& row : v().rows())
            text += action_letter(row.action);
        return text;
    }
    // Reads the value held by each row's select widget, which is separate from the row's `action`.
    // Comparing the two strings shows whether a key press updated both; a select without a value
    // gives "?".
    std::string select_values()
    {
        std::string text;
        for (const auto& row : v().rows())
            text += row.action_select.read(t).selected_value().value_or("?")[0];
        return text;
    }
    // The list keeps its own selection beside the view's `selected_row()`, so tests check both to
    // see that they agree after a move.
    std::optional<std::size_t> list_selection()
    {
        auto index = v().list_state().read(t).selected_index();
        return index ? std::optional(index->row) : std::nullopt;
    }

    // Declared first and so destroyed last: the window and the view handle go before the app they
    // belong to.
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<View>> view;
    std::vector<std::pair<InteractiveRebaseTarget, std::vector<InteractiveRebaseTodoEntry>>> submitted;
    std::optional<std::string> refusal;
    int cancels = 0;
    int keys_reaching_page = 0;
};

TEST(InteractiveRebaseTodo, Validation)
{
    struct Case {
        std::vector<Action> actions;
        std::optional<std::string_view> message;
    };
    using enum InteractiveRebaseAction;
    // Dropped rows are skipped when looking for the first commit: in drop, fixup, pick the fixup
    // comes first and is refused, while drop, pick, squash, fixup may start. An empty list and an
    // all-dropped one get the same message.
    for (const Case& c : std::vector<Case> {
             { {}, kAtLeastOneCommit },
             { { Drop, Drop }, kAtLeastOneCommit },
             { { Squash, Pick }, kFirstMustPick },
             { { Drop, Fixup, Pick }, kFirstMustPick },
             { { Drop, Pick, Squash, Fixup }, std::nullopt },
             { { Pick, Drop, Drop }, std::nullopt },
         }) {
        std::string actions;
        for (Action a : c.actions)
            actions += action_letter(a);
        EXPECT_EQ(validate_todo(c.actions), c.message ? std::optional(std::string(*c.message)) : std::nullopt)
            << actions;
    }
    EXPECT_EQ(todo_title(OntoBranch { { "main", false } }), "Target: main");
    EXPECT_EQ(todo_title(git::interactive_rebase::EditBranchCommits { { "main", false } }), "Edit commits since main");
    EXPECT_EQ(todo_title(LastCommits { 3 }), "Target: HEAD~3");
}

// Every case starts on five rows with row 0 selected and the keyboard on the rows.
TEST(InteractiveRebaseTodo, KeysAndMoveMode)
{
    struct Case {
        std::string name;
        std::vector<std::string> steps;
        std::string order;
        std::string actions;
        std::optional<std::size_t> moving;
        std::optional<std::size_t> selected;
        int reaching_page = 0;
    };
    // Move mode carries a row only to a neighbouring place. With row 0 moving, a click on row 1
    // gives "bacde", but a click on row 3 leaves the order alone and makes row 3 the moving one. A
    // count of 0 in the last column also asserts that the view or its list stopped every key of
    // the case.
    const std::vector<Case> cases {
        { "d drops the selected row", { "d" }, "abcde", "dpppp", {}, 0 },
        { "shift does not matter", { "shift-s" }, "abcde", "spppp", {}, 0 },
        { "each action key on the row under the selection", { "down", "s", "down", "f", "down", "d", "up", "p" },
            "abcde", "pspdp", {}, 2 },
        { "space then down: the row moves down with the selection", { "down", "down", "space", "down" }, "abdce",
            "ppppp", 3, 3 },
        { "space then up twice: the row climbs to the top", { "down", "down", "space", "up", "up" }, "cabde", "ppppp",
            0, 0 },
        { "clicking the next row moves the row there", { "space", "click 1" }, "bacde", "ppppp", 1, 1 },
        { "clicking three rows away moves nothing and retargets", { "space", "click 3" }, "abcde", "ppppp", 3, 3 },
        { "action keys while moving act on the moving row", { "space", "down", "d" }, "bacde", "pdppp", 1, 1 },
        { "space again leaves move mode", { "space", "space", "down" }, "abcde", "ppppp", {}, 1 },
        { "escape leaves move mode and keeps the selection", { "space", "escape", "down" }, "abcde", "ppppp", {}, 1 },
        { "escape without move mode changes nothing and stops", { "escape" }, "abcde", "ppppp", {}, 0 },
        { "modified keys are not the view's", { "ctrl-d", "cmd-p", "alt-s" }, "abcde", "ppppp", {}, 0, 3 },
        { "other keys are not the view's", { "x", "enter" }, "abcde", "ppppp", {}, 0, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, so no order, selection or key count carries over.
        Harness h(commits("abcde"));
        for (const auto& step : c.steps)
            h.step(step);
        EXPECT_EQ(h.order(), c.order);
        EXPECT_EQ(h.actions(), c.actions);
        EXPECT_EQ(h.select_values(), c.actions) << "each row's select shows its action";
        EXPECT_EQ(h.v().moving_row(), c.moving);
        EXPECT_EQ(h.v().selected_row(), c.selected);
        EXPECT_EQ(h.list_selection(), c.selected);
        EXPECT_EQ(h.keys_reaching_page, c.reaching_page);
    }
}

TEST(InteractiveRebaseTodo, ActionKeyWithoutSelectionChangesNothingButStops)
{
    Harness h(commits("abc"));
    // Clears the selection on the list itself, since the view starts with row 0 selected.
    h.v().list_state().update(h.t,
        [&](kit::ListState& s, kit::ListContext& cx) { s.set_selected_index(std::nullopt, h.window->window(), cx); });
    h.step("d");
    h.step("space");
    EXPECT_EQ(h.actions(), "ppp");
    // Move mode needs a selected row, so space does not enter it here, yet the key still stops
    // before the page.
    EXPECT_EQ(h.v().moving_row(), std::nullopt);
    EXPECT_EQ(h.keys_reaching_page, 0);
}

// The row buttons move one row and leave the selection alone; row ids follow the order.
TEST(InteractiveRebaseTodo, RowButtons)
{
    Harness h(commits("abc"));
    // The first row cannot go up and the last cannot go down, so those two buttons are disabled.
    EXPECT_FALSE(h.window->find("interactive-rebase-row-up-0")->enabled);
    EXPECT_FALSE(h.window->find("interactive-rebase-row-down-2")->enabled);
    h.window->simulate_click("interactive-rebase-row-down-0");
    h.settle();
    EXPECT_EQ(h.order(), "bac");
    h.window->simulate_click("interactive-rebase-row-up-2");
    h.settle();
    EXPECT_EQ(h.order(), "bca");
    // The selection stays at index 0 and does not follow a commit: it began on "a", and "b" is
    // there now.
    EXPECT_EQ(h.v().selected_row(), 0u);
    EXPECT_EQ(h.list_selection(), 0u);
    EXPECT_EQ(h.window->find("interactive-rebase-row-summary-0")->text, "2222222  b");
    EXPECT_EQ(h.window->find("interactive-rebase-row-summary-2")->text, "1111111  a");
}

// Refusals and validation in the message line; the Start button follows the validation;
// the owner gets the target and the todo in row order.
TEST(InteractiveRebaseTodo, SubmitAndMessages)
{
    Harness h(commits("abc"), OntoBranch { { "main", false } });
    EXPECT_EQ(h.window->find("interactive-rebase-title")->text, "Target: main");
    EXPECT_FALSE(h.window->find("interactive-rebase-message"));
    EXPECT_TRUE(h.window->find("interactive-rebase-submit")->enabled);

    h.step("s"); // the first row squashes into nothing
    EXPECT_EQ(h.window->find("interactive-rebase-message")->text, kFirstMustPick);
    EXPECT_FALSE(h.window->find("interactive-rebase-submit")->enabled);
    // Calls submit directly because the button is disabled. The view validates again, keeps the
    // text as its error and does not call the owner.
    h.view->update(h.t, [&](View& v, auto& cx) { v.submit(h.window->window(), cx); });
    EXPECT_TRUE(h.submitted.empty());
    EXPECT_EQ(h.v().error(), std::string(kFirstMustPick));

    for (const char* key : { "d", "down", "d", "down", "d" })
        h.step(key);
    EXPECT_EQ(h.v().error(), std::nullopt) << "a change removes the refusal";
    EXPECT_EQ(h.window->find("interactive-rebase-message")->text, kAtLeastOneCommit) << "the live validation shows";

    // Row 2 is still selected, so the actions become "ddp". Picking row 0 gives "pdp", and moving
    // row 1 down swaps "b" and "c", giving order "acb" with actions "ppd".
    h.step("p");
    h.refusal = "The repository changed. Prepare the rebase again.";
    h.view->update(h.t, [&](View& v, gui::Context<View>& cx) { v.set_row_action(0, Action::Pick, cx); });
    h.view->update(h.t, [&](View& v, gui::Context<View>& cx) { v.move_row_down(1, cx); });
    h.settle();
    h.window->simulate_click("interactive-rebase-submit");
    h.settle();
    ASSERT_EQ(h.submitted.size(), 1u);
    EXPECT_EQ(h.submitted[0].first, InteractiveRebaseTarget(OntoBranch { { "main", false } }));
    // The dropped commit is handed over too, as an entry with the drop action in its place in the
    // order.
    EXPECT_EQ(h.submitted[0].second,
        (std::vector<InteractiveRebaseTodoEntry> { { std::string(40, '1'), Action::Pick },
            { std::string(40, '3'), Action::Pick }, { std::string(40, '2'), Action::Drop } }));
    EXPECT_EQ(h.window->find("interactive-rebase-message")->text, *h.refusal);
    EXPECT_EQ(h.order(), "acb") << "a refusal keeps the rows";

    // Choosing an action through a row's select clears the refusal too.
    h.v().rows()[2].action_select.update(
        h.t, [](kit::SelectState& s, gui::Context<kit::SelectState>& cx) { s.confirm(1, cx); });
    h.settle();
    EXPECT_EQ(h.actions(), "pps");
    EXPECT_FALSE(h.window->find("interactive-rebase-message"));

    h.window->simulate_click("interactive-rebase-cancel");
    EXPECT_EQ(h.cancels, 1);
}

TEST(InteractiveRebaseTodo, NoCommits)
{
    Harness h({});
    EXPECT_EQ(h.window->find("interactive-rebase-rows-empty")->text, "No commits available");
    EXPECT_EQ(h.window->find("interactive-rebase-message")->text, kAtLeastOneCommit);
    EXPECT_FALSE(h.window->find("interactive-rebase-submit")->enabled);
    EXPECT_EQ(h.v().selected_row(), std::nullopt);
}

// Leaves build/screenshots/git_page/interactive-rebase-todo-*.png for a person to look at.
TEST(InteractiveRebaseTodo, ScreenshotsLightAndDark)
{
    std::vector<InteractiveRebaseCommit> list = commits("abcdef");
    const char* summaries[] = { "Add the branch dropdown to the header", "Fix a typo in the status line",
        "Parse remote names with dots", "wip",
        "Keep the selection when the list refreshes after a fetch from a "
        "remote that answers slowly and sends a long summary line",
        "Bump the version" };
    // Only the summaries are replaced; the ids still come from the letters.
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i].summary = summaries[i];
    Harness h(list, OntoBranch { { "origin/main", true } }, { 860, 440 });
    // Sets row 1 to fixup, row 3 to squash and row 5 to drop, then goes back to row 3 and moves it
    // to index 4. The picture thus shows all four actions and a row in move mode.
    for (const char* step : { "down", "f", "down", "down", "s", "down", "down", "d", "up", "up", "space", "down" })
        h.step(step);
    ASSERT_TRUE(kit::test::capture_light_and_dark(h.t, *h.window, "git_page", "interactive-rebase-todo-moving"));
    // Out of move mode on a selected row, with a todo that cannot start.
    for (const char* step : { "space", "up", "up", "up", "up", "s" })
        h.step(step);
    ASSERT_TRUE(kit::test::capture_light_and_dark(h.t, *h.window, "git_page", "interactive-rebase-todo-invalid"));
}

} // namespace
} // namespace workspace::interactive_rebase_todo_view
