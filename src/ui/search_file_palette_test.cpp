/*
 * Drives the palette as a user would, in a test window with simulated keys and text.
 * `PaletteWindow` opens the dialog with a handler that records each path and answers with prepared
 * errors first; the tests then read the drawn rows, the list's height, the error text and whether
 * the dialog is still open. Each input is followed by `settle`, so that lookups see the redrawn
 * state. Only the test of `row_parts` needs no window.
 */
#include "ui/search_file_palette.h"

#include <gtest/gtest.h>

#include "gui/test/test_app.h"
#include "kit/root.h"
#include "tests/support/kit/kit_test_window.h"

namespace ui::search_file_palette {
namespace {

std::vector<SearchFileEntry> entries(std::vector<std::string> paths)
{
    std::vector<SearchFileEntry> out;
    for (auto& p : paths)
        out.push_back({ p, p });
    return out;
}

// The order of the fields matters: `window` is built from `t`, and reverse destruction releases
// `palette` before both. The handler captures `this`, so the object must stay where it is while
// the palette is in use.
struct PaletteWindow {
    gui::test::TestApp t;
    gui::test::TestWindow window
        = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::div(); }, { 1000, 800 });
    std::vector<std::string> opened;
    std::vector<std::string> failures; // answered in turn, then success
    std::optional<gui::Entity<SearchFilePalette>> palette;

    void open(std::vector<std::string> paths, bool with_handler = true)
    {
        // Stays null without a handler, the case the last test relies on.
        SearchFileOpenHandler handler;
        if (with_handler)
            handler = make_open_handler([this](std::string path, gui::Window&, gui::App&) -> SearchFileResult {
                opened.push_back(path);
                // The path is recorded first, so the count starts at 1: with two failures, calls
                // one and two return entries 0 and 1, and the third succeeds.
                if (opened.size() <= failures.size())
                    return std::unexpected(failures[opened.size() - 1]);
                return {};
            });
        palette = open_search_file_palette(window.window(), t.app(), entries(std::move(paths)), handler);
        settle();
    }
    void settle()
    {
        // The second round runs and draws whatever the first draw has queued.
        for (int i = 0; i < 2; ++i) {
            t.run_until_parked();
            window.draw();
        }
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
    std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        // Row ids count up from 0 without gaps, so the first id not found ends the list.
        for (int i = 0; auto row = window.find("search-file-item-" + std::to_string(i)); ++i)
            out.push_back(row->text);
        return out;
    }
    bool is_open() { return kit::has_active_dialog(window.window(), t.app()); }
};

TEST(SearchFilePalette, RowsShowTheFileNameBesideItsDirectory)
{
    struct Case {
        std::string path;
        std::optional<std::string> name, directory;
    };
    // The last two cases each spoil one part with a byte that is not UTF-8 and expect the other
    // part to survive.
    const Case cases[] = {
        { "src/main.rs", "main.rs", "src" },
        { "README.md", "README.md", std::nullopt },
        { "./build.rs", "build.rs", std::nullopt },
        { "a/b/c/deep.txt", "deep.txt", "a/b/c" },
        { "docs/", std::nullopt, "docs" },
        { "bad\xff/name.txt", "name.txt", std::nullopt },
        { "dir/bad\xfe.txt", std::nullopt, "dir" },
    };
    for (const auto& c : cases) {
        auto parts = row_parts(c.path);
        EXPECT_EQ(parts.file_name, c.name) << c.path;
        EXPECT_EQ(parts.directory, c.directory) << c.path;
    }
}

TEST(SearchFilePalette, FiltersByPathIgnoringCaseAndOpensTheMatchedRow)
{
    PaletteWindow p;
    p.open({ "Cargo.toml", "src/lib.rs", "src/main.rs", "tests/main_test.rs", "README.md" });
    EXPECT_EQ(p.rows().size(), 5u);
    EXPECT_FLOAT_EQ(p.window.find("search-file-list")->bounds.size.height, 5 * 32 + 35);

    // Upper case on purpose: the query matches the lower-case labels of two files, one of them
    // only inside "main_test.rs".
    p.type("MAIN");
    EXPECT_EQ(p.rows(), (std::vector<std::string> { "main.rs src", "main_test.rs tests" }));
    EXPECT_FLOAT_EQ(p.window.find("search-file-list")->bounds.size.height, 2 * 32 + 35);
    p.keys("ctrl-a backspace");
    // Matches across the slash, which shows that the search covers the path and not just the name.
    // The one match is entry 2 of the host's list but row 0 here.
    p.type("SRC/MAIN");
    // The first row of the narrowed list, not the first entry.
    p.keys("enter");
    EXPECT_EQ(p.opened, (std::vector<std::string> { "src/main.rs" }));
    EXPECT_FALSE(p.is_open());
}

TEST(SearchFilePalette, OpenErrorsStayUnderTheListAndTheNextReplacesThem)
{
    PaletteWindow p;
    p.failures = { "File is too large to open", "File no longer exists" };
    p.open({ "a.txt", "b.txt", "c.txt" });
    // Three rows: 3 × 32 + 35 = 131.
    EXPECT_FLOAT_EQ(p.window.find("search-file-list")->bounds.size.height, 131);
    p.keys("enter");
    EXPECT_EQ(p.window.find("search-file-error")->text, "File is too large to open");
    // Moving down from the first row also shows that the failed attempt left the selection in
    // place.
    p.keys("down enter");
    EXPECT_EQ(p.window.find("search-file-error")->text, "File no longer exists");
    EXPECT_EQ(p.opened, (std::vector<std::string> { "a.txt", "b.txt" }));
    EXPECT_TRUE(p.is_open());

    // With no match only the 35 px of search field and border remain, and Enter has no entry to
    // look up, so the handler is not called a third time.
    p.type("zzz");
    EXPECT_TRUE(p.rows().empty());
    EXPECT_FLOAT_EQ(p.window.find("search-file-list")->bounds.size.height, 35);
    p.keys("enter"); // nothing to confirm
    EXPECT_EQ(p.opened.size(), 2u);
    EXPECT_TRUE(p.is_open());
}

TEST(SearchFilePalette, WithoutAHandlerNothingOpens)
{
    PaletteWindow p;
    p.open({ "a.txt" }, false);
    p.keys("enter");
    EXPECT_TRUE(p.is_open());
    // The path is dropped before any result exists, so there is no error to show either.
    EXPECT_FALSE(p.window.find("search-file-error"));
}

} // namespace
} // namespace ui::search_file_palette
