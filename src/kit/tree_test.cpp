/*
 * Checks the tree's state and element together, by calling `TreeState` inside entity updates and
 * by sending keys and clicks to a test window. `Fixture` holds the app, the state and a window
 * drawing that state, already focused, so one object carries both routes. Most checks compare two
 * summaries: the id of the selected row, and the visible labels on one line with "-" after an open
 * folder and "+" after a closed one. State changes show in these summaries at once, but checks on
 * drawn elements after an update need a `draw()` first.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/tree.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

TreeItem leaf(std::string id)
{
    // The label is the part after the last slash, "x.rs" for "src/a/x.rs". Without a slash `rfind`
    // gives `npos`, and adding 1 wraps to 0, so "README.md" is its own label. The id is copied,
    // not moved, because the second initializer still reads it.
    return { id, id.substr(id.rfind('/') + 1), {}, false };
}
TreeItem folder(std::string id, std::vector<TreeItem> children, bool expanded = false)
{
    return { id, id.substr(id.rfind('/') + 1), std::move(children), expanded };
}

std::vector<TreeItem> sample()
{
    return { folder("src", { folder("src/a", { leaf("src/a/x.rs") }), leaf("src/b.rs") }), leaf("Cargo.toml"),
        leaf("README.md") };
}

// Member order matters: `state` is created from `t`, and `w` is destroyed before both. The
// window's builder captures `this`, so a fixture has to stay where it was constructed.
struct Fixture {
    gui::test::TestApp t;
    gui::Entity<TreeState> state = TreeState::create(t.app());
    std::optional<gui::test::TestWindow> w;

    explicit Fixture(std::vector<TreeItem> items = sample(), float height = 300)
    {
        state.update(t.app(), [&](TreeState& s, auto& cx) { s.set_items(std::move(items), cx); });
        w.emplace(test::open_kit_window(t, [this, height](Window&, App&) -> gui::AnyElement {
            return gui::v_flex()
                .w(gui::px(300))
                .h(gui::px(height))
                .child(tree(state, [](std::size_t, const TreeEntry& e, bool selected, Window&, App&) {
                    // The item id after "item-" is the name that `find` and `simulate_click` look
                    // rows up by.
                    return list_item("item-" + e.id())
                        .selected(selected)
                        .pl(gui::px(12 + 16 * float(e.depth)))
                        .child(e.label());
                }).id("files"));
        }));
        // Keystrokes reach the tree's key context only while it has the focus.
        state.read(t.app()).focus(w->window());
        w->draw();
    }
    const TreeState& s() { return state.read(t.app()); }
    std::string selected_id() { return s().selected_entry() ? s().selected_entry()->id() : "none"; }
    // Lists the rows top to bottom: the sample with only "src" open reads "src- a+ b.rs Cargo.toml
    // README.md".
    std::string visible()
    {
        std::string out;
        for (const auto& e : s().entries())
            out += (out.empty() ? "" : " ") + e.label() + (e.is_expanded() ? "-" : e.has_children() ? "+" : "");
        return out;
    }
};

TEST(Tree, SelectItemByIdOpensClosedAncestors)
{
    Fixture f;
    EXPECT_EQ(f.visible(), "src+ Cargo.toml README.md");
    bool found = false;
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { found = s.select_item("src/a/x.rs", cx); });
    EXPECT_TRUE(found);
    EXPECT_EQ(f.visible(), "src- a- x.rs b.rs Cargo.toml README.md");
    // The rows are now src (0), a (1) and x.rs (2).
    EXPECT_EQ(f.s().selected_index(), 2u);
    f.w->draw();
    EXPECT_TRUE(f.w->find("item-src/a/x.rs")->selected);
    EXPECT_EQ(f.s().selected_entry()->depth, 2u);

    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { found = s.select_item("nope", cx); });
    EXPECT_FALSE(found);
    EXPECT_EQ(f.selected_id(), "src/a/x.rs");
    // New items keep the selected item while it is still shown.
    auto items = sample();
    // Whether a folder is open comes with the new items, so both folders are opened here to keep
    // x.rs visible; the closed sample set afterwards hides it, and the selection is dropped.
    items[0].expanded = items[0].children[0].expanded = true;
    items.push_back(leaf("LICENSE"));
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { s.set_items(items, cx); });
    EXPECT_EQ(f.selected_id(), "src/a/x.rs");
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { s.set_items(sample(), cx); });
    EXPECT_EQ(f.selected_id(), "none");
    // Selects a row first, so that clearing has something to clear.
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { s.select_item("Cargo.toml", cx), s.clear_selection(cx); });
    EXPECT_EQ(f.selected_id(), "none");
}

TEST(Tree, ExchangingItemsHandsThePreviousOnesBackAndKeepsTheSelection)
{
    Fixture f;
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { (void)s.select_item("README.md", cx); });
    auto items = sample();
    items.push_back(leaf("LICENSE"));
    std::vector<TreeItem> previous;
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { previous = s.exchange_items(items, cx); });
    // Equality includes the `expanded` flags. They still match the sample because README.md is at
    // the top level and selecting it opened no folder.
    EXPECT_EQ(previous, sample());
    EXPECT_EQ(f.s().items(), items);
    EXPECT_EQ(f.visible(), "src+ Cargo.toml README.md LICENSE");
    EXPECT_EQ(f.selected_id(), "README.md");
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { previous = s.exchange_items({}, cx); });
    EXPECT_EQ(previous, items);
    EXPECT_EQ(f.visible(), "");
    EXPECT_EQ(f.selected_id(), "none");
}

TEST(Tree, KeyboardMovesExpandsAndCollapses)
{
    struct Case {
        std::string keys;
        std::string selected;
        std::string visible;
    };
    // With nothing selected, "down" takes the first row and "up" the last. In "down right right
    // right right" the keys select src, open it, enter a, open a and enter x.rs.
    const std::vector<Case> cases = {
        { "down", "src", "src+ Cargo.toml README.md" }, { "up", "README.md", "src+ Cargo.toml README.md" },
        { "down up up", "src", "src+ Cargo.toml README.md" }, // stays at the top
        { "up down down", "README.md", "src+ Cargo.toml README.md" }, // and at the bottom
        { "down right", "src", "src- a+ b.rs Cargo.toml README.md" }, // expands
        { "down right right", "src/a", "src- a+ b.rs Cargo.toml README.md" }, // into the first child
        { "down right right right right", "src/a/x.rs", "src- a- x.rs b.rs Cargo.toml README.md" },
        { "down right right right right right", "src/a/x.rs", "src- a- x.rs b.rs Cargo.toml README.md" }, // a leaf
        { "down right right right right left", "src/a", "src- a- x.rs b.rs Cargo.toml README.md" }, // to the parent
        { "down right right right right left left", "src/a", "src- a+ b.rs Cargo.toml README.md" }, // collapses
        { "down right right right right left left left", "src", "src- a+ b.rs Cargo.toml README.md" },
        { "down right right right right left left left left", "src", "src+ Cargo.toml README.md" },
        { "down enter", "src", "src- a+ b.rs Cargo.toml README.md" },
        { "down enter enter", "src", "src+ Cargo.toml README.md" },
        { "down down left", "Cargo.toml", "src+ Cargo.toml README.md" }, // top level: nowhere to go
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps open folders and selections from carrying over.
        Fixture f;
        f.w->simulate_keystrokes(c.keys);
        EXPECT_EQ(f.selected_id(), c.selected) << c.keys;
        EXPECT_EQ(f.visible(), c.visible) << c.keys;
    }
}

TEST(Tree, CollapsingMovesASelectionInsideUpToTheFolder)
{
    Fixture f;
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { s.select_item("src/b.rs", cx); });
    // Selecting b.rs opened src and made it row 2; closing row 0 removes that row, so the
    // selection needs a new place.
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { s.set_expanded(0, false, cx); });
    EXPECT_EQ(f.selected_id(), "src");
}

TEST(Tree, ClickSelectsAndTogglesFolders)
{
    Fixture f;
    // The fixture focused the tree, so without this the focus check below would pass even if a
    // click gave no focus.
    f.w->window().blur();
    f.w->simulate_click("item-src");
    EXPECT_EQ(f.selected_id(), "src");
    EXPECT_EQ(f.visible(), "src- a+ b.rs Cargo.toml README.md");
    EXPECT_TRUE(f.s().focus_handle().is_focused(f.w->window())); // keys work after a click
    f.w->simulate_click("item-src/b.rs");
    EXPECT_EQ(f.selected_id(), "src/b.rs");
    f.w->simulate_click("item-src");
    EXPECT_EQ(f.visible(), "src+ Cargo.toml README.md");
}

TEST(Tree, ScrollsASelectedRowIntoView)
{
    std::vector<TreeItem> files;
    for (int i = 0; i < 50; ++i)
        files.push_back(leaf("f" + std::to_string(100 + i)));
    // The folder starts closed. Selecting f140 opens it and puts the file at row 41: the folder is
    // row 0 and f100 row 1.
    std::vector<TreeItem> items { folder("dir", std::move(files)) };
    Fixture f(items, 200);
    EXPECT_FALSE(f.w->find("item-f140"));
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) {
        s.select_item("f140", cx);
        s.scroll_to_selected();
    });
    f.w->draw();
    ASSERT_TRUE(f.w->find("item-f140"));
    // Scrolling down from the top by the least amount leaves the row at the lower edge of the
    // list.
    EXPECT_FLOAT_EQ(f.w->find("item-f140")->bounds.bottom(), f.w->find("tree-rows")->bounds.bottom());
    EXPECT_TRUE(f.w->find("tree-scrollbar"));
}

// Open folders "0" > "1" > … > "`depth - 1`", built in a loop; `free_chain` frees them in
// one too, since freeing a row takes a call per level (the owner bounds real trees).
std::vector<TreeItem> chain(std::size_t depth)
{
    // Starts from the deepest item and wraps outwards: for a depth of 3, leaf "2" goes into "1",
    // and that into "0". The depth must be at least 1, since `depth - 1` wraps around at 0.
    TreeItem item = leaf(std::to_string(depth - 1));
    for (std::size_t i = depth - 1; i-- > 0;) {
        TreeItem parent = folder(std::to_string(i), {}, true);
        // Pushed by move, because an initializer list would copy the whole chain built so far,
        // with a call per level.
        parent.children.push_back(std::move(item));
        item = std::move(parent);
    }
    std::vector<TreeItem> items;
    items.push_back(std::move(item));
    return items;
}
void free_chain(std::vector<TreeItem> items)
{
    while (!items.empty()) {
        // The children are moved out into a local first, as the assignment destroys the item that
        // held them. That item is then childless, so freeing it goes no deeper.
        std::vector<TreeItem> children = std::move(items.front().children);
        items = std::move(children);
    }
}

TEST(Tree, RowsOfAHundredThousandLevelsAreListedAndFound)
{
    Fixture f(chain(100'000));
    ASSERT_EQ(f.s().entries().size(), 100'000u);
    EXPECT_EQ(f.s().entries().back().depth, 99'999u);
    EXPECT_EQ(f.s().entries().back().parent, 99'998u);
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { s.set_expanded(0, false, cx); });
    EXPECT_EQ(f.s().entries().size(), 1u);
    bool found = false;
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { found = s.select_item("99999", cx); });
    EXPECT_TRUE(found);
    EXPECT_EQ(f.selected_id(), "99999");
    EXPECT_EQ(f.s().selected_index(), 99'999u) << "its folders opened";
    // Takes the chain out of the state before the fixture ends; otherwise destroying the state
    // would free 100,000 levels by nested calls.
    std::vector<TreeItem> items;
    f.state.update(f.t.app(), [&](TreeState& s, auto& cx) { items = s.exchange_items({}, cx); });
    free_chain(std::move(items));
}

} // namespace
} // namespace kit
