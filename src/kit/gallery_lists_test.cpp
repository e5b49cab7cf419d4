// Renders the kit's lists, tree, scrollbar and resizable panels in their main states,
// light and dark, and writes PNGs to build/screenshots/kit/ for a person to look at.

#include <gtest/gtest.h>

#include <filesystem>

#include "gui/div.h"
#include "kit/icon.h"
#include "kit/list.h"
#include "kit/list_item.h"
#include "kit/resizable.h"
#include "kit/theme.h"
#include "kit/tree.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// Branches in two sections; the current one carries the check mark.
struct Branches final : ListDelegate {
    // Pairs a section's heading with its row names; an `IndexPath` picks the pair by `section` and
    // the name by `row`.
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
    // Kept apart from `current`: moving the selection highlights another row, while the check mark
    // stays with the branch named in `current`.
    std::optional<IndexPath> selected;
    std::string current;
    bool is_loading = false;

    std::size_t sections_count(App&) const override { return sections.size(); }
    // The index is not checked, so `s` must be below `sections_count`.
    std::size_t items_count(std::size_t s, App&) const override { return sections[s].second.size(); }
    gui::AnyElement render_section_header(std::size_t s, Window&, ListContext& cx) override
    {
        // A lone section gets an empty element for its header, which is why the one-section
        // samples can leave their heading text empty.
        if (sections.size() < 2)
            return {};
        return gui::div()
            .p_x(gui::rems(0.5f))
            .p_y(gui::rems(0.25f))
            .text_size(gui::rems(0.75f))
            .text_color(Theme::of(cx.app()).colors.muted_foreground)
            .child(sections[s].first);
    }
    gui::AnyElement render_item(IndexPath ix, Window&, ListContext& cx) override
    {
        // The check has to come before the lookups below, since indexing a vector past its end is
        // undefined.
        if (!contains(ix, cx.app()))
            return {};
        const std::string& name = sections[ix.section].second[ix.row];
        // The element id comes from the branch name, so names must differ across sections too. The
        // test finds rows by these ids, such as "branch-origin/main".
        return list_item("branch-" + name)
            .selected(selected == ix)
            .check_icon("check")
            .confirmed(name == current)
            .rounded(gui::px(Theme::of(cx.app()).radius))
            .child(icon("git-branch").size(gui::rems(0.875f)))
            .child(gui::div().truncate().child(name));
    }
    bool loading(App&) const override { return is_loading; }
    // Stores the index as given, and an empty one clears the selection. `render_item` compares
    // against it at the next render.
    void set_selected_index(std::optional<IndexPath> ix, Window&, ListContext&) override { selected = ix; }
};

// Gives either two short sections with headings or one section of 40 rows, enough to overflow the
// height that `frame` allows. `current` is "main" in both, but the long list has no row of that
// name and so shows no check mark.
Branches sample_branches(bool two_sections)
{
    Branches b;
    b.current = "main";
    if (two_sections) {
        b.sections = { { "Local", { "main", "feature/lists", "fix/scrollbar" } },
            { "Remote", { "origin/main", "origin/release-1.2" } } };
        return b;
    }
    // The section has to exist before the loop, which appends to `sections[0]`. The names run from
    // topic/100 to topic/139, so row 20 is topic/120.
    b.sections = { { "", {} } };
    for (int i = 0; i < 40; ++i)
        b.sections[0].second.push_back("topic/" + std::to_string(100 + i));
    return b;
}

// Uses the full path as the id and its last part as the label: "src/kit/list.cpp" gives
// "list.cpp". For a path without a slash, `rfind` gives `npos`, adding 1 wraps it to 0, and the
// whole path becomes the label, as for "CMakeLists.txt".
TreeItem file(std::string path)
{
    return { path, path.substr(path.rfind('/') + 1), {}, false };
}

// The last value is true for src and src/kit, the two folders above the row that the gallery
// selects, and false for docs. The ids are full paths, so equal labels in different folders would
// not clash.
std::vector<TreeItem> sample_tree()
{
    return { { "src", "src",
                 { { "src/kit", "kit", { file("src/kit/list.cpp"), file("src/kit/tree.cpp") }, true },
                     file("src/main.cpp") },
                 true },
        { "docs", "docs", { file("docs/README.md") }, false }, file("CMakeLists.txt") };
}

// Builds the row for one tree entry. The left padding grows with the depth: an entry with
// `e.depth` 2 starts at 12 + 16 * 2 = 44 pixels.
ListItem tree_row(std::size_t, const TreeEntry& e, bool selected, Window&, App& app)
{
    const auto& c = Theme::of(app).colors;
    auto item = list_item("tree-" + e.id())
                    .selected(selected)
                    .rounded(gui::px(Theme::of(app).radius))
                    .pl(gui::px(12 + 16 * float(e.depth)));
    // An entry with children gets a chevron and a folder icon, both following its expanded state;
    // an entry without children gets the file icon alone. An empty folder would therefore look
    // like a file.
    if (e.has_children())
        item.child(icon(e.is_expanded() ? "chevron-down" : "chevron-right")
                       .size(gui::rems(0.75f))
                       .color(c.muted_foreground))
            .child(icon(e.is_expanded() ? "folder-open" : "folder").size(gui::rems(1)));
    else
        item.child(icon("file").size(gui::rems(1)));
    // The label goes in after the icons because children are laid out in the order they are added.
    // `std::move` hands the finished row out of the local variable.
    return std::move(item).child(gui::div().truncate().child(e.label()));
}

struct ListsGallery {
    // These stay empty until the first render, because creating a list state needs the window and
    // the app. They then last across renders, which keeps selection and focus.
    std::optional<gui::Entity<ListState>> sectioned, scrolling, loading, empty;
    std::optional<gui::Entity<TreeState>> files;

    gui::AnyElement render(Window& window, App& app)
    {
        // `sectioned` stands for the whole group: when it is empty, the five states are created
        // together. Doing this at each render would throw away the selection made by the test.
        if (!sectioned) {
            sectioned = ListState::create(window, app, sample_branches(true));
            scrolling = ListState::create(window, app, sample_branches(false));
            scrolling->update(app, [](ListState& s, ListContext&) { s.set_searchable(false); });
            // The busy list keeps its sample rows, so the loading state comes from the flag and
            // not from a lack of data.
            Branches busy = sample_branches(true);
            busy.is_loading = true;
            loading = ListState::create(window, app, std::move(busy));
            Branches none;
            // The empty list has one section without rows, so `sections_count` is 1 and
            // `items_count` is 0.
            none.sections = { { "", {} } };
            empty = ListState::create(window, app, std::move(none));
            files = TreeState::create(app);
            files->update(app, [](TreeState& s, gui::Context<TreeState>& cx) {
                // The items go in before the selection, which names one of them by its id.
                s.set_items(sample_tree(), cx);
                s.select_item("src/kit/tree.cpp", cx);
            });
        }
        const auto& c = Theme::of(app).colors;
        // Wraps a state in a bordered box of fixed width. The height limit of 240 pixels is what
        // makes the 40-row list scroll. The lambda borrows `c` and `app`, so it must not outlive
        // this render.
        auto frame = [&](gui::Entity<ListState> state, const char* id) {
            return list(std::move(state))
                .id(id)
                .w(gui::px(260))
                .border()
                .border_color(c.border)
                .rounded(gui::px(Theme::of(app).radius))
                .max_h(gui::px(240));
        };
        // The lists stand in one row above a 700-pixel split. The tree's panel asks for 240
        // pixels, inside its range of 160 to 400, and the test checks that it gets that width.
        return gui::v_flex()
            .p(gui::px(20))
            .gap(gui::px(16))
            .child(gui::h_flex()
                       .items_start()
                       .gap(gui::px(16))
                       .child(kit::test::gallery_section("Sections, selection, check", 6)
                                  .child(frame(*sectioned, "list-sectioned").search_placeholder("Search branches...")))
                       .child(kit::test::gallery_section("Scrollbar, no search field", 6)
                                  .child(frame(*scrolling, "list-scrolling")))
                       .child(kit::test::gallery_section("Loading", 6).child(frame(*loading, "list-busy")))
                       .child(kit::test::gallery_section("Empty", 6).child(frame(*empty, "list-none"))))
            .child(kit::test::gallery_section("Resizable panels with a tree", 6)
                       .child(gui::div()
                                  .w(gui::px(700))
                                  .h(gui::px(220))
                                  .border()
                                  .border_color(c.border)
                                  .child(h_resizable("gallery-split")
                                             .child(resizable_panel().size(240).size_range(160, 400).child(
                                                 tree(*files, tree_row).id("tree").p(gui::px(4))))
                                             .child(resizable_panel().size_range(100).child(
                                                 v_resizable("gallery-stack")
                                                     .child(resizable_panel().size(120).size_range(60).child(
                                                         gui::div()
                                                             .p(gui::px(8))
                                                             .text_color(c.muted_foreground)
                                                             .child("Editor")))
                                                     .child(resizable_panel().child(gui::div()
                                                                                        .p(gui::px(8))
                                                                                        .text_color(c.muted_foreground)
                                                                                        .child("Terminal"))))))));
    }
};

TEST(GalleryLists, RendersListsLightAndDark)
{
    gui::test::TestApp t;
    // Declared before the window, since the render callback holds a reference to it and locals are
    // destroyed in reverse order.
    ListsGallery gallery;
    auto w = test::open_kit_window(
        t, [&](Window& window, App& app) { return gallery.render(window, app); }, { 1160, 700 });
    // The keystrokes below go to the focused element, so the list takes the focus first. The
    // entity can be used here because opening the window has already rendered the gallery once.
    gallery.sectioned->read(t.app()).focus(w.window(), t.app());
    w.draw();
    // Nothing is selected at first, so the first Down lands on "main" and the second on
    // "feature/lists", section 0 and row 1.
    w.simulate_keystrokes("down down");
    w.simulate_mouse_move(w.find("branch-origin/main")->bounds.center()); // hover
    // This selection is set through the state rather than by keys, as the focus is on the other
    // list. Row 20 is the one named topic/120.
    gallery.scrolling->update(t.app(), [&](ListState& s, ListContext& cx) {
        s.set_selected_index(IndexPath { 0, 20 }, w.window(), cx);
    });
    w.draw();

    EXPECT_TRUE(w.find("branch-feature/lists")->selected);
    EXPECT_TRUE(w.find("branch-topic/120")->selected);
    EXPECT_TRUE(w.find("list-scrollbar"));
    EXPECT_TRUE(w.find("list-loading"));
    EXPECT_EQ(w.find("list-empty")->text, "No results");
    EXPECT_TRUE(w.find("tree-src/kit/tree.cpp")->selected);
    EXPECT_FLOAT_EQ(w.find("gallery-split-panel-0")->bounds.size.width, 240);

    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "lists"));

    // The pointer on the tree's scroll bar widens its thumb over a track.
    w.simulate_mouse_move(w.find("tree-scrollbar")->bounds.center());
    // The name differs from the first capture, so the hovered pictures do not replace the earlier
    // ones.
    ASSERT_TRUE(test::capture_light_and_dark(t, w, "kit", "lists-scrollbar-hovered"));
}

} // namespace
} // namespace kit
