// Renders the editor on a real source file with changes — inline and split, light and
// dark — and writes PNGs to build/screenshots/editor/ for a person to look at.

#include "editor/editor_test_support.h"
#include "kit/assets.h"
#include "kit/button.h"
#include "norla_source_dir.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace editor {
namespace {

using namespace std::chrono_literals;

// Reads a file of this source tree as it stands now, so the pictures show current code and the
// edits below must match it. A file that cannot be opened gives an empty string, which shows up
// later as a failed match in replace_once.
std::string read_source(const std::string& relative)
{
    std::ifstream in(std::string(NORLA_SOURCE_DIR) + "/" + relative);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Changes the first occurrence only and leaves the text alone when there is none. The fatal
// assertion returns from this helper, not from the test that called it; it also needs a void
// function, which is why the text is changed in place.
void replace_once(std::string& text, std::string_view from, std::string_view to)
{
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// One picture to take: the mode to draw in, and the name its capture is saved under.
struct Shot {
    std::string name;
    DiffViewMode mode;
};

TEST(EditorGallery, RealFileWithChanges)
{
    // The committed text and the edited one start equal, and the replacements then make up the
    // whole diff. Their search strings repeat scroll.cpp word for word, so a change to those
    // places there has to be made here too.
    std::string head = read_source("src/editor/scroll.cpp");
    std::string work = head;
    replace_once(work, "    return std::clamp(visible - 1.0f, 0.0f, 3.0f);",
        "    // At most three rows of room past the end.\n    return std::clamp(visible - 1.0f, 0.0f, "
        "kMaxOverscroll);");
    // Two changed lines with an untouched brace between them.
    replace_once(work, "float effective_row_height(float line_height)\n{\n    return line_height > 0",
        "float effective_row_height(float row_height)\n{\n    return row_height > 0");
    // A pure removal: these rows have no new text to stand beside in the split view.
    replace_once(work, "    if (rows == 0 || !std::isfinite(scroll_top))\n        return 0;\n", "");
    // A small change inside one line, where most of the line stays the same.
    replace_once(work, "    if (row < top + room)", "    if (row < top + room && row >= 0)");
    replace_once(work, "    return { delta.delta.x, -delta.delta.y, delta.delta.y / -20.0f };",
        "    return { delta.delta.x, -delta.delta.y, delta.delta.y / -kPixelsPerRow };");

    // Each mode gets its own app, repository and window, so no scroll position or view state
    // carries over from one picture to the next.
    for (const Shot& shot : { Shot { "inline", DiffViewMode::Inline }, Shot { "split", DiffViewMode::Split } }) {
        gui::test::TestApp t;
        git_test::ScratchRepo repo;
        repo.write("src/scroll.cpp", head);
        repo.commit_all("base");
        // Written but not committed, which is what gives the editor a diff against the base.
        repo.write("src/scroll.cpp", work);
        auto editor = Editor::new_with_paths(repo.path(), repo.file_path("src/scroll.cpp"), t);
        auto window = kit::test::open_kit_window(
            t, [editor](gui::Window&, gui::App&) { return gui::view(editor); }, { 1100, 640 });
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        t.run_until_parked();
        // The test clock moves only when told to, so work that waits on a timer gets its turn
        // here, before the mode changes.
        t.advance_clock(300ms);
        editor.update(t.app(), [&](Editor& e, gui::Context<Editor>& cx) {
            e.set_diff_view_mode(shot.mode);
            e.set_scroll_top(0);
            // Neither setter above is given the context, so the redraw is asked for here.
            cx.notify();
        });
        t.advance_clock(300ms);
        window.draw();
        // Without a projection there would be no diff rows to show in the picture.
        ASSERT_TRUE(editor.read(t).projection());
        ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "editor", shot.name));
    }
}

// What a page shows over a conflicted file: the three choices beside each region.
struct ConflictPage {
    gui::Entity<Editor> editor;
    // Lays the buttons over the editor instead of inside it. The root is positioned relative so
    // that the absolute offsets below count from the editor's own corner.
    gui::AnyElement render(gui::Window&, gui::Context<ConflictPage>& cx)
    {
        auto root = gui::div().relative_position().size_full().child(gui::view(editor));
        // Reading the entity gives a const reference, but conflict_regions needs a mutable editor.
        Editor& e = const_cast<Editor&>(editor.read(cx));
        float height = e.metrics().line_height;
        for (const auto& region : *e.conflict_regions()) {
            // A line without a display row has no place on screen, so its region gets no buttons.
            auto row = e.display_row_for_line(region.start_line);
            if (!row)
                continue;
            // The scroll position counts rows, not pixels. With 20 px rows, row 10 scrolled by 2
            // sits at (10 - 2) * 20 = 160 px; a region scrolled out above gets a negative top.
            float top = (static_cast<float>(*row) - e.scroll_top()) * height;
            // The start line keeps the button ids of different regions apart, and the test finds a
            // button by it.
            std::string line = std::to_string(region.start_line);
            root.child(gui::h_flex()
                           .absolute()
                           .top(gui::px(top + 1))
                           .right(gui::px(16))
                           .gap(gui::px(4))
                           .child(kit::button("accept-current-" + line).label("Accept Current").xsmall().outline())
                           .child(kit::button("accept-incoming-" + line).label("Accept Incoming").xsmall().outline())
                           .child(kit::button("accept-both-" + line).label("Accept Both").xsmall().outline()));
        }
        return root;
    }
};

// Two scenes in separate blocks, so the first app, window and repository are gone before the
// second scene starts.
TEST(EditorGallery, SelectionFindAndConflicts)
{
    {
        gui::test::TestApp t;
        git_test::ScratchRepo repo;
        std::string source = read_source("src/editor/cursor_blink.cpp");
        repo.write("cursor_blink.cpp", source);
        repo.commit_all("base");
        auto editor = Editor::new_with_paths(repo.path(), repo.file_path("cursor_blink.cpp"), t);
        auto window = kit::test::open_kit_window(
            t, [editor](gui::Window&, gui::App&) { return gui::view(editor); }, { 1000, 560 });
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        t.run_until_parked();
        t.advance_clock(300ms);
        editor.update(t.app(), [&](Editor& e, gui::Context<Editor>& cx) {
            // Find seeds its query from the selection: the word "epoch".
            uint64_t at = e.text().slice_to_string(0, e.text().len()).find("(uint64_t epoch") + 10;
            // The prefix "(uint64_t " is 10 characters long, so the offset lands on the "e" and
            // the 5 after it cover "epoch". The selection has to be set before the panel opens,
            // since the query comes from it.
            e.set_selection({ at, at + 5 }, cx);
            e.open_find_panel(window.window(), cx);
            e.step_find_match(false);
            // Lines count from zero. This selection over several lines replaces the one that
            // seeded the query, so the picture shows a find and a wide selection together.
            uint64_t start = e.text().line_to_char(21) + 4;
            e.set_selection({ start, e.text().line_to_char(24) + 10 }, cx);
        });
        t.advance_clock(300ms);
        window.draw();
        ASSERT_TRUE(window.find("editor-find-panel"));
        ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "editor", "selection-find"));
    }
    {
        gui::test::TestApp t;
        git_test::ScratchRepo repo;
        std::string base = read_source("src/editor/cursor_blink.cpp");
        repo.write("cursor_blink.cpp", base);
        repo.commit_all("base");
        // Both sides change the same two places in different ways, so the merge cannot settle
        // either of them alone.
        std::string theirs = base;
        replace_once(theirs, "    return blink;", "    blink.visible_ = true;\n    return blink;");
        replace_once(theirs, "    visible_ = !visible_;\n    cx.notify();",
            "    visible_ = !visible_;\n    cx.notify(); // redraw the caret");
        std::string ours = base;
        replace_once(ours, "    return blink;", "    blink.paused_ = false;\n    return blink;");
        replace_once(ours, "    visible_ = !visible_;\n    cx.notify();",
            "    visible_ = !visible_;\n    cx.notify(); // show or hide");
        (void)repo.merge_conflicting("cursor_blink.cpp", theirs, ours);
        auto editor = Editor::new_with_paths(repo.path(), repo.file_path("cursor_blink.cpp"), t);
        auto page = t.app().new_entity(ConflictPage { editor });
        auto window
            = kit::test::open_kit_window(t, [page](gui::Window&, gui::App&) { return gui::view(page); }, { 1000, 560 });
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        t.run_until_parked();
        t.advance_clock(300ms);
        // A scroll other than zero makes the picture show whether the buttons follow their
        // regions.
        editor.update(t.app(), [&](Editor& e, gui::Context<Editor>&) { e.set_scroll_top(2); });
        t.advance_clock(300ms);
        window.draw();
        auto regions = const_cast<Editor&>(editor.read(t)).conflict_regions();
        // One region for each place that both sides changed.
        ASSERT_EQ(regions->size(), 2u);
        ASSERT_TRUE(window.find("accept-current-" + std::to_string(regions->front().start_line)));
        ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "editor", "conflicts"));
    }
}

} // namespace
} // namespace editor
