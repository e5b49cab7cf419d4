/*
 * Drives the palettes through a test window and checks what ends up on screen: the rows of the
 * file search and the dialog a global command leaves open. Each test opens a window over an empty
 * div, triggers the palette code, lets queued work finish and draws, because the assertions look
 * elements up in the window after a draw.
 */
#include "workspace/palette/page_palettes.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "kit/root.h"
#include "tests/support/kit/kit_test_window.h"
#include "workspace/palette/file_search_palette.h"

namespace workspace::palette {
namespace {

using ui::search_file_palette::SearchFileEntry;

TEST(FileSearchPalette, SortsByPathBytesWhenAskedAndOpensEvenWithoutFiles)
{
    gui::test::TestApp t;
    auto window = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::div(); });
    // With no entries at all, the dialog and its list element must still appear.
    file_search_palette::open_file_search_palette(window.window(), t.app(), {}, nullptr, true);
    t.run_until_parked();
    window.draw();
    ASSERT_TRUE(kit::has_active_dialog(window.window(), t.app()));
    EXPECT_TRUE(window.find("search-file-list"));
    kit::close_dialog(window.window(), t.app());
    window.draw();

    struct Case {
        bool sort;
        std::vector<std::string> shown;
    };
    // By bytes 'R' sorts before 's', and "src/a.rs" before "src/a.rs/c.rs" before "src/b.rs";
    // without sorting the given order stays. A row reads as file name, then directory if there is
    // one.
    for (const Case& c : { Case { true, { "README.md", "a.rs src", "c.rs src/a.rs", "b.rs src" } },
             Case { false, { "b.rs src", "README.md", "a.rs src", "c.rs src/a.rs" } } }) {
        std::vector<SearchFileEntry> entries;
        for (std::string p : { "src/b.rs", "README.md", "src/a.rs", "src/a.rs/c.rs" })
            entries.push_back({ p, p });
        file_search_palette::open_file_search_palette(window.window(), t.app(), entries, nullptr, c.sort);
        t.run_until_parked();
        window.draw();
        std::vector<std::string> shown;
        // Stops at the first missing index, so a lost or extra row shows as a difference in
        // length.
        for (int i = 0; auto row = window.find("search-file-item-" + std::to_string(i)); ++i)
            shown.push_back(row->text);
        EXPECT_EQ(shown, c.shown) << c.sort;
        kit::close_dialog(window.window(), t.app());
        window.draw();
    }
}

TEST(GlobalActions, SendFeedbackOpensTheFeedbackDialogAfterThePaletteFrame)
{
    gui::test::TestApp t;
    auto window = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::div(); });
    const auto answer = handle_global_action(
        CommandPaletteAction { CommandPaletteAction::SendFeedback {} }, window.window(), t.app());
    ASSERT_TRUE(answer) << "the shell carries the command out instead of answering it is not available";
    // The title is looked up only after this frame, the work queued behind it and a second draw.
    window.draw();
    t.run_until_parked();
    window.draw();
    ASSERT_TRUE(kit::has_active_dialog(window.window(), t.app()));
    EXPECT_EQ(window.find("alert-dialog-title")->text, "Send Feedback");
}

} // namespace
} // namespace workspace::palette
