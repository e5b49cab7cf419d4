/*
 * Tests the dropdown at two levels, with a small branch type as its item. The delegate tests call
 * the filtering and the replacing of options directly, then compare the rows and the highlighted
 * value. The window tests put one dropdown on a page whose callback rewrites the page's own
 * options, then click, type and press keys, finding elements by id. New options reach the list
 * only through a render, so a change must be followed by `settle` before the result is read.
 */
#include "ui/dropdown_select.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/text_match.h"

namespace ui::dropdown_select {
namespace {

// Has no `render_selected`, so the trigger shows what `render_item` gives. The name doubles as the
// value, so names must differ within a list for a highlight to be found again.
struct Branch {
    using Value = std::string;
    std::string name;
    bool current = false;

    std::string value() const { return name; }
    bool is_selected() const { return current; }
    // The query is lowered before the call, so "LOG" finds "feature/login".
    bool matches(std::string_view query) const { return lower_contains(name, lower_unicode(query)); }
    gui::AnyElement render_item(gui::Window&, gui::App&) const { return gui::div().truncate().child(name); }
};
// Reports an unfit `Branch` here rather than from inside the templates.
static_assert(DropdownSelectItem<Branch>);

// A name outside the list, such as "", gives options with no current item.
std::vector<Branch> branches(std::string current = "main")
{
    std::vector<Branch> out;
    for (std::string name : { "main", "develop", "feature/login", "feature/logout", "fix/typo" })
        out.push_back({ name, name == current });
    return out;
}

std::vector<std::string> names(const std::vector<Branch>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.name);
    return out;
}

std::optional<std::string> highlighted(const DropdownSelectListDelegate<Branch>& d)
{
    auto row = d.selected_index();
    if (!row || row->row >= d.filtered().size())
        return std::nullopt;
    return d.filtered()[row->row].name;
}

TEST(DropdownSelectDelegate, SearchKeepsTheHighlightedValueElseFallsBackToTheCurrentItem)
{
    // A null callback is allowed: `confirm` tests it before calling.
    DropdownSelectListDelegate<Branch> d(branches("develop"), nullptr);
    EXPECT_EQ(highlighted(d), "develop"); // starts on the current item

    struct Step {
        std::string query;
        std::optional<std::string> preferred;
        std::vector<std::string> filtered;
        std::optional<std::string> highlight;
    };
    // "develop" is the current item in every step. "  LOG " is trimmed and leaves "develop" out,
    // so nothing is highlighted. "e" drops the preferred "fix/typo", so the highlight falls back
    // to "develop". "zzz" leaves no rows, so even a preferred value that is among the options is
    // not found.
    const Step steps[] = {
        { "  LOG ", std::nullopt, { "feature/login", "feature/logout" }, std::nullopt },
        { "feature", "feature/logout", { "feature/login", "feature/logout" }, "feature/logout" },
        { "lo", "feature/logout", { "develop", "feature/login", "feature/logout" }, "feature/logout" },
        { "e", "fix/typo", { "develop", "feature/login", "feature/logout" }, "develop" },
        { "   ", std::nullopt, { "main", "develop", "feature/login", "feature/logout", "fix/typo" }, "develop" },
        { "zzz", "develop", {}, std::nullopt },
    };
    for (const auto& s : steps) {
        d.apply_search_query_with_preferred_selection(s.query, s.preferred);
        EXPECT_EQ(names(d.filtered()), s.filtered) << s.query;
        EXPECT_EQ(highlighted(d), s.highlight) << s.query;
    }
}

TEST(DropdownSelectDelegate, NewOptionsInAnotherOrderKeepTheHighlightAndTheQuery)
{
    DropdownSelectListDelegate<Branch> d(branches(), nullptr);
    d.apply_search_query_with_preferred_selection("feature", "feature/logout");
    auto reordered = branches();
    // Reversing moves "feature/logout" from row 1 to row 0 of the filtered rows. Had the delegate
    // kept the row number instead of the value, "feature/login" would now be highlighted.
    std::reverse(reordered.begin(), reordered.end());
    d.set_options(reordered, nullptr);
    EXPECT_EQ(d.query(), "feature");
    EXPECT_EQ(names(d.filtered()), (std::vector<std::string> { "feature/logout", "feature/login" }));
    EXPECT_EQ(highlighted(d), "feature/logout");

    // Two current items: the first that matches takes the fallback highlight.
    std::vector<Branch> two { { "a", false }, { "b", true }, { "c", true } };
    DropdownSelectListDelegate<Branch> twice(two, nullptr);
    EXPECT_EQ(highlighted(twice), "b");
}

// A page with one branch dropdown whose options and disabled flag the test changes.
struct DropdownWindow {
    gui::test::TestApp t;
    std::vector<Branch> options;
    bool disabled = false;
    std::vector<std::string> changes;
    // Must come after the other members, which are initialised in this order: opening the window
    // uses `t`, and its page callback reads `options` and `disabled`.
    gui::test::TestWindow window;

    // The page callback captures `this`, so the object must stay where it was built.
    explicit DropdownWindow(std::string current = "main", bool disabled = false)
        : options(branches(std::move(current)))
        , disabled(disabled)
        , window(kit::test::open_kit_window(t, [this](gui::Window&, gui::App&) { return page(); }, { 800, 600 }))
    {
        settle();
    }
    gui::AnyElement page()
    {
        auto config = git_header_branch_select<Branch>().with_options(options).with_disabled(disabled).with_on_change(
            [this](std::string value, gui::Window&, gui::App&) {
                // Plays the host's part: the chosen branch becomes the current one in `options`,
                // which the next render passes to the dropdown.
                changes.push_back(value);
                for (auto& o : options)
                    o.current = o.name == value;
            });
        // 84 less the 20 of padding above and below is 44, the trigger's configured height.
        return gui::div().p(gui::px(20)).h(gui::px(84)).child(DropdownSelect<Branch>(std::move(config)));
    }
    // Runs queued work, then forces and draws a frame. The repeats let work queued while drawing
    // one frame finish and show in a later one.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            t.run_until_parked();
            window.window().refresh();
            window.draw();
        }
    }
    void click(std::string_view id)
    {
        window.simulate_click(id);
        settle();
    }
    void keys(std::string_view k)
    {
        window.simulate_keystrokes(k);
        settle();
    }
    void type(std::string_view text)
    {
        window.simulate_text(text);
        settle();
    }
    bool open() { return window.find("dropdown-select-menu").has_value(); }
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        // Rows are numbered from 0 without gaps, so the first id not found ends the loop.
        for (int i = 0; auto row = window.find("dropdown-select-item-" + std::to_string(i)); ++i)
            out.push_back(row->text);
        return out;
    }
    // Gives none for a closed menu too, so check `open` where the difference matters.
    std::optional<int> highlighted_row()
    {
        for (int i = 0; auto row = window.find("dropdown-select-item-" + std::to_string(i)); ++i)
            if (row->selected)
                return i;
        return std::nullopt;
    }
};

TEST(DropdownSelect, SearchAndConfirmCallsOnChangeAndCloses)
{
    DropdownWindow w;
    EXPECT_EQ(w.window.find("git-header-branch-select")->text, "Branch main");
    EXPECT_FLOAT_EQ(w.window.find("git-header-branch-select")->bounds.size.height, 44);
    w.click("git-header-branch-select");
    ASSERT_TRUE(w.open());
    EXPECT_FLOAT_EQ(w.window.find("dropdown-select-menu")->bounds.size.width, 350);
    EXPECT_EQ(w.highlighted_row(), 0); // the current branch
    w.type("log");
    EXPECT_EQ(w.rows(), (std::vector<std::string> { "feature/login", "feature/logout" }));
    EXPECT_EQ(w.highlighted_row(), std::nullopt); // "main" no longer matches
    // With no row highlighted, the first "down" reaches row 0 and the second row 1,
    // "feature/logout".
    w.keys("down down enter");
    EXPECT_EQ(w.changes, (std::vector<std::string> { "feature/logout" }));
    EXPECT_FALSE(w.open());
    EXPECT_EQ(w.window.find("git-header-branch-select")->text, "Branch feature/logout");

    // Reopening finds the search text kept and the new current item highlighted.
    w.click("git-header-branch-select");
    EXPECT_EQ(w.rows(), (std::vector<std::string> { "feature/login", "feature/logout" }));
    // Row 1 counts within the two rows left by "log"; in the full list the same branch is row 3.
    EXPECT_EQ(w.highlighted_row(), 1);
}

TEST(DropdownSelect, EscapeClearsTheHighlightUntilTheNextRender)
{
    DropdownWindow w;
    w.click("git-header-branch-select");
    w.keys("down");
    EXPECT_EQ(w.highlighted_row(), 1);
    // Afterwards no value is highlighted, so the next render's `set_options` has none to keep and
    // falls back to the current branch.
    w.keys("escape");
    EXPECT_FALSE(w.open());
    EXPECT_TRUE(w.changes.empty());
    w.click("git-header-branch-select");
    EXPECT_EQ(w.highlighted_row(), 0); // back on the current item

    // No option matches: the empty row, and Enter only closes.
    w.type("zzz");
    EXPECT_TRUE(w.window.find("dropdown-select-empty"));
    // `confirm` dismisses the popover first and then finds no highlighted value, so the callback
    // is skipped.
    w.keys("enter");
    EXPECT_TRUE(w.changes.empty());
}

TEST(DropdownSelect, ADisabledDropdownNeverOpensAndShowsThePlaceholderWithoutACurrentItem)
{
    // No branch is named "", so the trigger has no current item to show.
    DropdownWindow w("", true);
    EXPECT_EQ(w.window.find("git-header-branch-select")->text, "Branch Select branch...");
    EXPECT_FALSE(w.window.find("git-header-branch-select")->enabled);
    w.click("git-header-branch-select");
    EXPECT_FALSE(w.open());

    // While disabled, `render` returned before creating the list, so this also covers a list first
    // created on a later render.
    w.disabled = false;
    w.settle();
    w.click("git-header-branch-select");
    EXPECT_TRUE(w.open());
    EXPECT_EQ(w.highlighted_row(), std::nullopt);
}

} // namespace
} // namespace ui::dropdown_select
