/*
 * Drives a DiffArea inside a test window against a throwaway git repository, and checks both its
 * state and what the window drew. The usual path is: write files, hand the area a freshly listed
 * status, open a path, let the queued tasks finish, draw a frame, then look up elements by id or
 * read the editor. A recording host stands in for the page around the area, so notifications can
 * be checked too. The order matters: the area knows only the last status it was given, and an
 * element lookup sees only the last frame drawn.
 */
#include "pages/git_page/diff_area.h"

#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/render.h"
#include "git/status.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/off_ui_thread.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/config/config_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace workspace::git_page {
namespace {

using editor::Editor;
using git_test::ScratchRepo;
using namespace std::chrono_literals;

// Keeps what the area reports so that a test can compare it later. selections holds optionals
// because a report may also carry no path.
struct RecordingHost final : DiffAreaHost {
    std::vector<std::pair<std::string, sentry_context::Data>> breadcrumbs;
    std::vector<std::optional<std::string>> selections;
    int closed_by_status = 0;
    void add_git_breadcrumb(std::string_view message, sentry_context::Data data) override
    {
        breadcrumbs.emplace_back(std::string(message), std::move(data));
    }
    void diff_context_changed() override { }
    void selected_file_changed(const std::optional<std::string>& path) override { selections.push_back(path); }
    void file_closed_by_status() override { ++closed_by_status; }
};

// Gives each test its own repository, window, area and config folder. gtest builds a new fixture
// object per test, so no open file or recorded call carries over.
class DiffAreaTest : public ::testing::Test {
protected:
    // The window has to exist before the area, because DiffArea::create takes it. The root
    // callback is therefore installed while area is still empty, and the refresh and draw at the
    // end put the area on screen.
    DiffAreaTest()
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        window.emplace(kit::test::open_kit_window(t,
            [this](gui::Window&, gui::App&) -> gui::AnyElement {
                // Frames drawn before area is assigned get an empty div. The callback captures
                // this and reads area on each render, so a test that replaces the area sees the
                // new one without reopening the window.
                if (area)
                    return gui::view(*area);
                return gui::div();
            },
            { 1100, 700 }));
        area = DiffArea::create(window->window(), t, host);
        t.app().refresh_windows();
        window->draw();
    }

    // Runs f inside an update of the area, then lets background work finish and draws. After it
    // returns, find() sees the settled result. A test that needs the state in between has to call
    // area->update itself.
    template<typename F> void with_area(F f)
    {
        gui::Window& w = window->window();
        area->update(t.app(), [&](DiffArea& a, gui::Context<DiffArea>& cx) { f(a, w, cx); });
        t.run_until_parked();
        window->draw();
    }

    void open(const std::string& path, bool reveal = false)
    {
        with_area([&](DiffArea& a, gui::Window& w, auto& cx) { a.open_file({ repo.path(), path, reveal }, w, cx); });
    }

    // Lists the real repository state and passes it to the area as a poll would, unless another
    // source is given. A failed ASSERT here returns from this helper only: the test is marked
    // failed, but its body goes on.
    void apply_status(SnapshotSource source = SnapshotSource::Poll)
    {
        auto entries = test_support::off_ui_thread([&] { return git::status::list_repo_status(repo.path()); });
        ASSERT_TRUE(entries) << entries.error().to_string();
        with_area([&](DiffArea& a, gui::Window& w, auto& cx) { a.status_changed(*entries, source, w, cx); });
    }

    // Puts the caret at the very start and replaces the empty selection, so the text is prepended:
    // typing "edit " into "a\n" gives "edit a\n". Nothing is saved, which leaves the file with
    // unsaved edits. An editor must be open.
    void type_in_editor(std::string_view text)
    {
        read().editor()->update(t.app(), [&](Editor& e, gui::Context<Editor>& cx) {
            e.set_selection({ 0, 0 }, cx);
            e.replace_text_in_range(std::nullopt, text, cx);
        });
        t.run_until_parked();
        window->draw();
    }
    bool dialog_open() { return kit::has_active_dialog(window->window(), t); }
    // Draws first so that the dialog's buttons are in the frame the click is resolved against, and
    // once more afterwards so that lookups see the state after the answer.
    void answer(std::string_view button)
    {
        window->draw();
        window->simulate_click(button);
        t.run_until_parked();
        window->draw();
    }
    std::string editor_text()
    {
        const auto& document = editor().document();
        return document.slice_to_string(0, document.len());
    }
    // Sets both the stored settings and the app's global copy, so the two agree whichever one the
    // area consults.
    void store_settings(config::AppSettings settings)
    {
        config::ConfigStore::persist_app_settings(settings);
        t.app().set_global(settings);
    }

    const DiffArea& read() { return area->read(t); }
    // Goes through the area on each call, so it follows the editor that is current after an open.
    // It needs an editor to be there; a reference kept across an open may belong to a replaced
    // one.
    const Editor& editor() { return read().editor()->read(t); }

    // Declaration order counts here. Members are destroyed in reverse, so the area and the window
    // go before the app they run in, and the config folder goes last.
    test_support::ScratchDir scratch;
    gui::test::TestApp t;
    ScratchRepo repo;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<DiffArea>> area;
};

// Only the folder part gives way when the header gets narrow; the name keeps its exact width.
TEST_F(DiffAreaTest, NarrowHeaderTruncatesTheFolderBeforeTheName)
{
    const std::string path = "src/some/deeply/nested/folder/of/the/project/settings_file.cpp";
    repo.write(path, "a\n");
    repo.commit_all("base");
    repo.write(path, "b\n");
    apply_status();
    open(path);
    // Both widths are taken at 1100 pixels and kept as plain numbers, to compare with the layout
    // drawn after the resize to 560.
    const float name = window->find("editor-file-name")->bounds.size.width;
    const float folder = window->find("editor-file-folder")->bounds.size.width;
    window->resize({ 560, 700 });
    window->draw();
    EXPECT_EQ(window->find("editor-file-name")->bounds.size.width, name);
    EXPECT_LT(window->find("editor-file-folder")->bounds.size.width, folder / 2);
}

// The plain case: a tracked, modified text file gets an editor that accepts typing, and the host
// hears of the selection and gets a breadcrumb naming the file.
TEST_F(DiffAreaTest, OpensAChangedTextFileIntoAnEditableEditor)
{
    repo.write("src/main.cpp", "int main() {}\n");
    repo.commit_all("base");
    repo.write("src/main.cpp", "int main() { return 0; }\n");
    apply_status();

    open("src/main.cpp");
    ASSERT_TRUE(read().editor());
    EXPECT_EQ(read().open_path(), "src/main.cpp");
    EXPECT_FALSE(read().binary_preview());
    EXPECT_FALSE(editor().read_only());
    EXPECT_EQ(host->selections.back(), "src/main.cpp");
    ASSERT_FALSE(host->breadcrumbs.empty());
    EXPECT_EQ(host->breadcrumbs.back().first, "Opened file in git page");
    EXPECT_EQ(host->breadcrumbs.back().second.at("file"), "src/main.cpp");
}

// What each kind of file opens as: the editor alone, the editor read-only with its reason,
// or a preview instead of the text.
TEST_F(DiffAreaTest, EachKindOfFileOpensAsItsContentAllows)
{
    enum class Preview { None, Binary, Image };
    // preview and read_only are separate expectations because they vary independently: bundle.zip
    // gets a binary preview although its text is not read-only, and late.txt is read-only without
    // a preview.
    struct Case {
        std::string path;
        std::string bytes;
        Preview preview;
        std::optional<editor::ReadOnlyReason> read_only;
    };
    // The length is given explicitly because the literal contains NUL bytes, where construction
    // from a plain C string would stop.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89", 33);
    // The invalid byte sits at offset 1103 (1100 letters plus "caf"), past the 1024 bytes that the
    // binary probe looks at. In early.txt the same byte is at offset 3, inside the probe, which is
    // why that file becomes a binary preview.
    std::string late_latin1 = std::string(1100, 'a') + "caf\xe9\n";
    const std::vector<Case> cases {
        { "notes.txt", "hello\n", Preview::None, std::nullopt },
        { "logo.png", png, Preview::Image, editor::ReadOnlyReason::NotUtf8 },
        // An empty image decodes as text: nothing to preview.
        { "empty.png", "", Preview::None, std::nullopt },
        // A known binary extension is binary whatever the bytes.
        { "bundle.zip", "plain text\n", Preview::Binary, std::nullopt },
        // A NUL in the probe of a file that is not UTF-8 further on.
        { "blob.dat2", std::string("ab\0cd", 5) + std::string(2000, 'a') + "\xff", Preview::Binary,
            editor::ReadOnlyReason::NotUtf8 },
        { "early.txt", "caf\xe9\n", Preview::Binary, editor::ReadOnlyReason::NotUtf8 },
        // Invalid bytes past the probe: the text editor, read-only with its reason.
        { "late.txt", late_latin1, Preview::None, editor::ReadOnlyReason::NotUtf8 },
        { "icon.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>", Preview::None,
            std::nullopt },
        { "README.md", "# Title\n", Preview::None, std::nullopt },
    };
    for (const auto& c : cases)
        repo.write(c.path, c.bytes);
    // A folder where a file is expected cannot be read.
    std::filesystem::create_directories(repo.file_path("folder.txt"));
    // One status serves the whole table. The files created further down are opened without a new
    // status, so opening must also work for a path the area has not seen listed.
    apply_status();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        open(c.path);
        ASSERT_TRUE(read().editor());
        // The flag and the reason have to agree: a file is read-only exactly when the table names
        // a reason.
        EXPECT_EQ(editor().read_only(), c.read_only.has_value());
        EXPECT_EQ(editor().read_only_reason(), c.read_only);
        const auto& preview = read().binary_preview();
        EXPECT_EQ(preview.has_value(), c.preview != Preview::None);
        if (preview) {
            EXPECT_EQ(preview->image != nullptr, c.preview == Preview::Image);
        }
        // The whitespace toggle belongs to the text view, so it must be gone as soon as a preview
        // takes the place of the text.
        EXPECT_EQ(window->find("editor-whitespace-toggle").has_value(), c.preview == Preview::None);
        EXPECT_EQ(
            window->find("editor-markdown-preview").has_value(), c.path.ends_with(".svg") || c.path.ends_with(".md"));
        // Of the table, only late.txt gets here; the other files that are not UTF-8 show a
        // preview.
        if (c.read_only == editor::ReadOnlyReason::NotUtf8 && c.preview == Preview::None) {
            // Never an empty editable text: the reason is on screen.
            EXPECT_TRUE(editor().notice().has_value());
            EXPECT_EQ(editor_text(), "");
        }
    }

    // An image is decoded off the UI thread, within a pixel limit: a broken one and one
    // declaring four billion pixels both end in the failure message.
    std::string bomb = png;
    // Both replacements keep the length, 8 bytes for 8 and 4 for 4, so the rest of the header
    // stays in place. The checksum is adjusted too, as a decoder may reject a mismatch before it
    // ever looks at the size, and the pixel limit would then go untested.
    bomb.replace(16, 8, std::string("\0\x01\0\0\0\x01\0\0", 8));
    bomb.replace(29, 4, "\x6c\x84\x30\xe3"); // the header's checksum for the new size
    repo.write("bomb.png", bomb);
    for (const char* path : { "logo.png", "bomb.png" }) {
        SCOPED_TRACE(path);
        open(path);
        ASSERT_TRUE(read().binary_preview() && read().binary_preview()->image);
        EXPECT_EQ(read().image_preview().state, DiffArea::RenderedPreview::State::Failed);
        ASSERT_TRUE(window->find("git-image-preview"));
        EXPECT_EQ(window->find("git-image-preview")->text, "Unable to render image preview");
    }

    // Nothing that could hang the read or exhaust memory is read: a pipe, a huge file.
    test_support::FifoTrap fifo(repo.file_path("pipe.txt"));
    repo.write("huge.log", "x");
    // Grows the one-byte file to 67108865 bytes, one more than 64 MiB, without building that
    // content in memory.
    std::filesystem::resize_file(repo.file_path("huge.log"), (uint64_t(64) << 20) + 1);
    for (const char* path : { "folder.txt", "pipe.txt", "huge.log" }) {
        SCOPED_TRACE(path);
        open(path);
        ASSERT_TRUE(read().editor());
        EXPECT_TRUE(editor().read_only());
        EXPECT_EQ(editor().read_only_reason(), editor::ReadOnlyReason::Unreadable);
        EXPECT_TRUE(editor().notice().has_value());
        EXPECT_EQ(editor_text(), "");
    }
    EXPECT_EQ(fifo.readers(), 0);

    // A link shows what git stores for it, the path it points to, and never the file
    // there (here outside the repository).
    test_support::ScratchDir outside;
    std::string target = (outside / "secret.txt").string();
    // Nothing is ever created at the target, so the link dangles. Following it would fail, while
    // reading the link itself gives the path that is expected as the text below.
    std::filesystem::create_symlink(target, repo.file_path("link.txt"));
    open("link.txt");
    ASSERT_TRUE(read().editor());
    EXPECT_EQ(editor_text(), target);
    EXPECT_EQ(editor().read_only_reason(), editor::ReadOnlyReason::SymbolicLink);
    EXPECT_TRUE(editor().repo_file().has_value());
}

// The shown file replaced by a FIFO holds nothing up: nothing opens it, other files
// still open, and once a file stands in its place again its text shows.
TEST_F(DiffAreaTest, AShownFileReplacedByAFifoHoldsNothingUp)
{
    repo.write("w.txt", "one\n");
    repo.write("other.txt", "other\n");
    repo.commit_all("base");
    repo.write("w.txt", "two\n");
    repo.write("other.txt", "other two\n");
    apply_status();
    open("w.txt");
    // Moves the modification time forward, so that a replacement made within the same clock tick
    // still has a time different from the file it replaced.
    auto later = [&](std::filesystem::file_time_type::duration by) {
        std::filesystem::last_write_time(
            repo.file_path("w.txt"), std::filesystem::last_write_time(repo.file_path("w.txt")) + by);
    };
    // The name has to be free before the FIFO can be created under it.
    repo.remove("w.txt");
    {
        test_support::FifoTrap fifo(repo.file_path("w.txt"));
        later(2s);
        // Makes the editor's own poll due, then apply_status brings the change in through the
        // area. Neither may open the pipe, and the text already loaded, "two\n", stays.
        t.advance_clock(Editor::kPollInterval);
        apply_status();
        EXPECT_EQ(read().open_path(), "w.txt");
        EXPECT_EQ(editor_text(), "two\n");
        open("other.txt");
        EXPECT_EQ(editor_text(), "other two\n");
        // Coming back from other.txt starts a new load, which finds the pipe and ends as
        // unreadable, unlike the editor above that kept its old text.
        open("w.txt");
        ASSERT_TRUE(read().editor());
        EXPECT_EQ(editor().read_only_reason(), editor::ReadOnlyReason::Unreadable);
        t.advance_clock(Editor::kPollInterval);
        EXPECT_EQ(fifo.readers(), 0);
    }
    repo.remove("w.txt");
    repo.write("w.txt", "three\n");
    later(4s);
    t.advance_clock(Editor::kPollInterval);
    apply_status();
    // w.txt was not opened again: the poll and the status alone bring in the new text and lift the
    // read-only state.
    EXPECT_EQ(editor_text(), "three\n");
    EXPECT_FALSE(editor().read_only());
}

// Calls build_binary_preview directly to pin the edge of the probe at 1024 bytes and the part
// played by the extension.
TEST_F(DiffAreaTest, BinaryProbeLooksAtTheFirstKilobyteOnly)
{
    std::string text(1023, 'a');
    // A character cut by the probe's end counts as not valid.
    EXPECT_TRUE(build_binary_preview("x.unknown", text + "\xc3\xa9"));
    // With 1024 letters in front, the bad byte is the first one outside the probe, so the file
    // still counts as text. In the case above, the two-byte character starts at offset 1023 and
    // only its first half is seen.
    EXPECT_FALSE(build_binary_preview("x.unknown", text + "a\xff"));
    EXPECT_TRUE(build_binary_preview("x.unknown", std::string(1000, 'a') + '\0' + "\xff"));
    // Without content only the extension can decide: an unknown one gives no preview, .exe gives
    // one.
    EXPECT_FALSE(build_binary_preview("x.unknown", std::nullopt));
    EXPECT_TRUE(build_binary_preview("x.exe", std::nullopt));
}

// The last file asked for wins, whatever happens to loads started before it.
TEST_F(DiffAreaTest, AnEarlierLoadIsDroppedWhenAnotherFileWasOpenedMeanwhile)
{
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    apply_status();
    // Both opens happen in a single update, so the tasks do not run between them and the load of
    // a.txt is still pending when b.txt is requested.
    with_area([&](DiffArea& a, gui::Window& w, auto& cx) {
        a.open_file({ repo.path(), "a.txt" }, w, cx);
        a.open_file({ repo.path(), "b.txt" }, w, cx);
    });
    ASSERT_TRUE(read().editor());
    EXPECT_EQ(read().open_path(), "b.txt");
    EXPECT_TRUE(editor().file_path().ends_with("/b.txt"));

    // The same file again reloads nothing and records nothing.
    auto before = host->breadcrumbs.size();
    auto editor_id = read().editor()->entity_id();
    // The leading "./" checks that the path is normalized before it is compared with the open one.
    // An unchanged entity id proves that the editor was kept, not rebuilt with equal text.
    open("./b.txt");
    EXPECT_EQ(read().editor()->entity_id(), editor_id);
    EXPECT_EQ(host->breadcrumbs.size(), before);
}

// The split choice is a lasting preference, while the mode of one editor also depends on the file.
// The two are checked separately here.
TEST_F(DiffAreaTest, SplitChoiceIsStoredAndOnlyOfferedWhereBothSidesExist)
{
    // Starts from inline so that a single click must turn split on.
    store_settings({ .split_diff_view = false });
    repo.write("kept.txt", "one\n");
    repo.commit_all("base");
    repo.write("kept.txt", "one\ntwo\n");
    repo.write("new.txt", "fresh\n");
    apply_status();

    open("kept.txt");
    EXPECT_EQ(editor().diff_view_mode(), editor::DiffViewMode::Inline);
    window->simulate_click("editor-diff-toggle");
    t.run_until_parked();
    EXPECT_TRUE(read().split_diff_view());
    EXPECT_EQ(editor().diff_view_mode(), editor::DiffViewMode::Split);
    // Reads the settings back from the store, which shows that the click was saved and not just
    // kept in memory.
    EXPECT_TRUE(config::ConfigStore::load_app_settings().split_diff_view);
    EXPECT_EQ(host->breadcrumbs.back().first, "Toggled git diff view");
    EXPECT_EQ(host->breadcrumbs.back().second.at("diff_view"), "split");

    // An untracked file has one side only: inline, and the toggle does nothing.
    open("new.txt");
    EXPECT_TRUE(read().split_disabled_for_path("new.txt"));
    EXPECT_EQ(editor().diff_view_mode(), editor::DiffViewMode::Inline);
    // The preference has to survive this: had the toggle flipped it here, kept.txt would open
    // inline later although the user saw nothing change.
    with_area([](DiffArea& a, gui::Window&, auto& cx) { a.toggle_diff_view(cx); });
    EXPECT_TRUE(read().split_diff_view());
    EXPECT_TRUE(config::ConfigStore::load_app_settings().split_diff_view);

    // A fresh area (the next run) reads the stored choice when it opens a file.
    t.app().set_global(config::ConfigStore::load_app_settings());
    area = DiffArea::create(window->window(), t, host);
    t.app().refresh_windows();
    apply_status();
    open("kept.txt");
    EXPECT_EQ(editor().diff_view_mode(), editor::DiffViewMode::Split);
}

TEST_F(DiffAreaTest, WhitespaceSwitchLastsUntilTheNextOpen)
{
    store_settings({ .hide_whitespace = true });
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    apply_status();
    open("a.txt");
    EXPECT_TRUE(read().ignore_whitespace());
    EXPECT_EQ(window->find("editor-whitespace-toggle").has_value(), true);
    window->simulate_click("editor-whitespace-toggle");
    t.run_until_parked();
    EXPECT_FALSE(read().ignore_whitespace());
    open("b.txt");
    EXPECT_TRUE(read().ignore_whitespace());
}

TEST_F(DiffAreaTest, MarkdownPreviewShowsTheEditedTextAndStaysAcrossMarkdownFiles)
{
    repo.write("README.md", "# Title\n\nSome *text*.\n");
    repo.write("docs/other.md", "# Other\n");
    repo.write("main.c", "int x;\n");
    apply_status();
    open("README.md");
    window->simulate_click("editor-markdown-preview");
    t.run_until_parked();
    window->draw();
    EXPECT_TRUE(read().markdown_preview());
    EXPECT_EQ(host->breadcrumbs.back().first, "Toggled markdown preview");
    EXPECT_EQ(host->breadcrumbs.back().second.at("enabled"), true);
    ASSERT_TRUE(window->find("git-markdown-preview-text").has_value());
    EXPECT_NE(window->find("git-markdown-preview-text")->text.find("Title"), std::string::npos);
    // The preview follows the unsaved text.
    type_in_editor("# Fresh heading\n\n");
    EXPECT_NE(window->find("git-markdown-preview-text")->text.find("Fresh heading"), std::string::npos);
    // The preview took its text from the editor: the file on disk still has the old heading.
    EXPECT_EQ(repo.read("README.md"), "# Title\n\nSome *text*.\n");
    EXPECT_EQ(read().diff_view_label(), "markdown_preview");
    EXPECT_EQ(editor().diff_view_mode(), editor::DiffViewMode::Inline);

    open("docs/other.md");
    // README.md has unsaved edits, so the open waits for this answer. Without it, the path checked
    // next would still be README.md.
    answer("unsaved-discard");
    EXPECT_EQ(read().open_path(), "docs/other.md");
    EXPECT_TRUE(read().markdown_preview());
    open("main.c");
    EXPECT_FALSE(read().markdown_preview());
    // Preview on a C file leaves it off and records nothing.
    auto before = host->breadcrumbs.size();
    // Calls the toggle directly, since the guard must hold in the method itself and not just
    // through a hidden button.
    with_area([](DiffArea& a, gui::Window&, auto& cx) { a.toggle_markdown_preview(cx); });
    EXPECT_FALSE(read().markdown_preview());
    EXPECT_EQ(host->breadcrumbs.size(), before);
}

// A Markdown file longer than a comment may be is parsed off the UI thread, once: the
// preview says it loads until the parse lands, and later frames parse nothing.
TEST_F(DiffAreaTest, LongMarkdownFilePreviewIsParsedOffTheUiThread)
{
    std::string text = "# Long preview\n\n";
    // Adds whole paragraphs until the size is over the limit, so the text stays valid Markdown and
    // is just long enough for a background parse.
    while (text.size() <= gfm_markdown_viewer::kBackgroundParseBytes)
        text += "A paragraph of the long previewed file, with *emphasis*.\n\n";
    repo.write("LONG.md", text);
    apply_status();
    open("LONG.md");
    // The count is for this thread. Finding the same number at the end proves that neither the
    // first frame nor the later ones parsed here.
    const std::uint64_t parses = gfm_markdown_viewer::markdown_parses_on_this_thread();
    // Avoids with_area on purpose: that helper runs the pending tasks before drawing, and the
    // loading text would be gone before it could be checked.
    area->update(t.app(), [](DiffArea& a, gui::Context<DiffArea>& cx) { a.toggle_markdown_preview(cx); });
    // With caching on, a frame could reuse the earlier view, and the three extra frames below
    // would say nothing about repeated parsing.
    window->window().set_view_caching(false);
    window->window().refresh();
    window->window().draw();
    // Read without drawing again (which would wait for the parse).
    const gui::ElementRecord* first = window->window().find_record("git-markdown-preview-text");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "Loading\xE2\x80\xA6");
    t.run_until_parked();
    for (int frame = 0; frame < 3; ++frame) {
        window->window().refresh();
        window->draw();
    }
    EXPECT_TRUE(window->find("git-markdown-preview-text")->text.starts_with("Long preview"));
    EXPECT_EQ(gfm_markdown_viewer::markdown_parses_on_this_thread(), parses);
}

TEST_F(DiffAreaTest, SvgPreviewRendersLocallyAndFetchesNothing)
{
    test_support::FakeHttpServer server;
    // Answers any request with 200, so a fetch of the linked image would succeed and be recorded.
    // The empty request list is then real evidence that none was made.
    server.set_fallback([](const test_support::RecordedRequest&) { return test_support::CannedResponse { 200 }; });
    repo.write("icon.svg",
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" "
        "height=\"20\"><rect width=\"40\" height=\"20\" fill=\"red\"/><image width=\"10\" height=\"10\" xlink:href=\""
            + server.url("/tracker.png") + "\"/></svg>");
    repo.write("broken.svg", "<svg");
    apply_status();

    open("icon.svg");
    with_area([](DiffArea& a, gui::Window&, auto& cx) { a.toggle_markdown_preview(cx); });
    t.run_until_parked();
    window->draw();
    ASSERT_EQ(read().svg_preview().state, DiffArea::RenderedPreview::State::Rendered);
    EXPECT_EQ(read().svg_preview().image->pixel_width(), 40);
    EXPECT_TRUE(server.requests().empty());

    // The preview mode is still on from icon.svg, so this file goes straight to rendering without
    // another toggle. Its markup is cut off, which must end in a failed state with an error text.
    open("broken.svg");
    window->draw();
    t.run_until_parked();
    window->draw();
    EXPECT_EQ(read().svg_preview().state, DiffArea::RenderedPreview::State::Failed);
    EXPECT_FALSE(read().svg_preview().error.empty());
}

// Follows two files through each possible answer. The contents build on one another: a.txt is
// "edit a\n" after the first save and must still be that at the end.
TEST_F(DiffAreaTest, OpeningAnotherFileAsksAboutUnsavedEdits)
{
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    apply_status();
    open("a.txt");
    type_in_editor("edit ");
    ASSERT_TRUE(read().has_unsaved_edits(t));

    // Cancel keeps the edited file.
    open("b.txt");
    ASSERT_TRUE(dialog_open());
    answer("unsaved-cancel");
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(read().open_path(), "a.txt");
    EXPECT_EQ(editor_text(), "edit a\n");

    // Save writes the file, then the other one opens.
    open("b.txt");
    answer("unsaved-save");
    EXPECT_EQ(repo.read("a.txt"), "edit a\n");
    EXPECT_EQ(read().open_path(), "b.txt");

    // Enter is the default button, Save.
    type_in_editor("keyed ");
    // The request to open a.txt is held while the dialog is up; Enter has to save b.txt and then
    // carry the request out.
    open("a.txt");
    window->draw();
    ASSERT_TRUE(dialog_open());
    EXPECT_TRUE(window->simulate_keystrokes("enter"));
    t.run_until_parked();
    window->draw();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(repo.read("b.txt"), "keyed b\n");
    EXPECT_EQ(read().open_path(), "a.txt");

    // Discard drops the edits.
    type_in_editor("lost ");
    open("b.txt");
    answer("unsaved-discard");
    EXPECT_EQ(read().open_path(), "b.txt");
    // "lost " was typed but never written, so the file still has the text of the earlier save.
    EXPECT_EQ(repo.read("a.txt"), "edit a\n");

    // Closing (a repository switch) asks too, and goes on only once answered.
    type_in_editor("x");
    bool closed = false;
    // The callback marks the point where a caller may continue. It must not run while the question
    // is open, since the edits could still be kept.
    with_area([&](DiffArea& a, gui::Window& w, auto& cx) { a.close_file(w, cx, [&](gui::App&) { closed = true; }); });
    EXPECT_FALSE(closed);
    answer("unsaved-discard");
    EXPECT_TRUE(closed);
    EXPECT_FALSE(read().open_path());
}

// A status that drops the open file closes it only if nothing would be lost; otherwise the user is
// asked, and asked once.
TEST_F(DiffAreaTest, AnEditedFileSurvivesAStatusThatNoLongerListsIt)
{
    repo.write("a.txt", "a\n");
    repo.write("b.txt", "b\n");
    apply_status();
    open("a.txt");
    type_in_editor("mine ");
    // Commits what is on disk, "a\n", not the edited text. Both files become clean for git while
    // the editor still holds "mine a\n".
    repo.commit_all("committed elsewhere");

    apply_status();
    EXPECT_EQ(read().open_path(), "a.txt");
    ASSERT_TRUE(dialog_open());
    answer("unsaved-cancel");
    // The next poll does not ask again, and the edits stay.
    apply_status();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(editor_text(), "mine a\n");
    EXPECT_EQ(host->closed_by_status, 0);

    // A file without edits that leaves the status is closed.
    repo.write("b.txt", "b2\n");
    apply_status();
    open("b.txt");
    // The edits in a.txt were kept by the earlier cancel, so leaving it asks again.
    answer("unsaved-discard");
    ASSERT_EQ(read().open_path(), "b.txt");
    repo.commit_all("b");
    apply_status();
    EXPECT_FALSE(read().open_path());
    // Only the close caused by the status is counted. Leaving a.txt by opening another file did
    // not add to it.
    EXPECT_EQ(host->closed_by_status, 1);
}

TEST_F(DiffAreaTest, ConflictedFileHeaderStepsThroughRegionsAndAcceptsAll)
{
    repo.write("app.txt", "one\ntwo\nthree\nfour\nfive\nsix\nseven\n");
    repo.commit_all("base");
    (void)repo.merge_conflicting(
        "app.txt", "ONE\ntwo\nthree\nfour\nfive\nsix\nSEVEN\n", "uno\ntwo\nthree\nfour\nfive\nsix\nsiete\n");
    apply_status();
    ASSERT_EQ(read().status_entries().size(), 1u);
    ASSERT_EQ(read().status_entries()[0].kind, git::status::ChangeKind::Conflicted);

    open("app.txt", /*reveal=*/true);
    ASSERT_TRUE(read().editor());
    EXPECT_EQ(window->find("editor-status-letter")->text, "U");
    EXPECT_EQ(window->find("editor-conflict-counter")->text, "1/2");
    // true steps forward, and the step after the last region wraps round: 1/2, 2/2, then 1/2
    // again.
    with_area([](DiffArea& a, gui::Window&, auto& cx) { a.navigate_conflict(true, cx); });
    EXPECT_EQ(window->find("editor-conflict-counter")->text, "2/2");
    with_area([](DiffArea& a, gui::Window&, auto& cx) { a.navigate_conflict(true, cx); });
    EXPECT_EQ(window->find("editor-conflict-counter")->text, "1/2");
    EXPECT_TRUE(window->find("editor-accept-all-current")->enabled);

    window->simulate_click("editor-accept-all-current");
    t.run_until_parked();
    window->draw();
    // Each region takes the text given last to merge_conflicting, "uno" and "siete", which is
    // therefore the current side. The lines in between are untouched.
    EXPECT_EQ(editor_text(), "uno\ntwo\nthree\nfour\nfive\nsix\nsiete\n");
    EXPECT_FALSE(window->find("editor-conflict-counter"));
    EXPECT_FALSE(window->find("editor-accept-all-current")->enabled);
    // Accepting changes only the editor's text, so there is something to save although no conflict
    // remains.
    EXPECT_TRUE(window->find("editor-save")->enabled);
}

// Staging works on the file as saved, so the buttons stay visible but disabled while the editor
// and the disk differ.
TEST_F(DiffAreaTest, HoveredChangeOffersStageAndRestoreOnlyAgainstTheSavedFile)
{
    std::string base;
    for (int i = 1; i <= 30; ++i)
        base += "line " + std::to_string(i) + "\n";
    repo.write("list.txt", base);
    repo.commit_all("base");
    std::string work = base;
    work.replace(work.find("line 5\n"), 7, "line five\n");
    repo.write("list.txt", work);
    apply_status();
    open("list.txt");
    t.advance_clock(300ms);
    window->draw();
    ASSERT_FALSE(editor().group_overlays().empty());

    // Finds the first group anew on each call, since edits can move or add groups. The pointer
    // goes to the middle of its row: with row 4, no scrolling and a line height of 20, that is (4
    // - 0 + 0.5) * 20 = 90 pixels below the header. A failed ASSERT inside leaves only the lambda.
    auto hover_first_group = [&] {
        const auto& e = editor();
        uint64_t row = e.group_overlays().front().row;
        auto header = window->find("git-editor-header");
        ASSERT_TRUE(header);
        float y = header->bounds.origin.y + header->bounds.size.height
            + (static_cast<float>(row) - e.scroll_top() + 0.5f) * e.metrics().line_height;
        window->simulate_mouse_move({ 400, y });
        t.run_until_parked();
        window->draw();
    };
    hover_first_group();
    ASSERT_TRUE(window->find("stage-hunk"));
    ASSERT_TRUE(window->find("restore-hunk"));
    EXPECT_FALSE(window->find("unstage-hunk"));
    EXPECT_TRUE(window->find("stage-hunk")->enabled);

    // With unsaved edits the buttons wait for a save.
    type_in_editor("x");
    hover_first_group();
    ASSERT_TRUE(window->find("stage-hunk"));
    EXPECT_FALSE(window->find("stage-hunk")->enabled);
    read().editor()->update(t.app(), [](Editor& e, gui::Context<Editor>& cx) {
        e.undo();
        cx.notify();
    });
    read().editor()->update(t.app(), [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
    t.run_until_parked();
    t.advance_clock(300ms);
    hover_first_group();
    ASSERT_TRUE(window->find("stage-hunk"));
    ASSERT_TRUE(window->find("stage-hunk")->enabled);
    window->simulate_click("stage-hunk");
    t.run_until_parked();
    t.advance_clock(300ms);
    // Asks git itself: the index now differs from the last commit in this file.
    EXPECT_EQ(repo.git({ "diff", "--cached", "--name-only" }), "list.txt\n");
}

// The page that embeds the area hears from it while it is itself updating the area.
TEST_F(DiffAreaTest, HostMayUpdateThePageThatUpdatesTheArea)
{
    // Owns the area, as an embedding page does, and notes the selections that reach it through the
    // host.
    struct Page {
        std::optional<gui::Entity<DiffArea>> area;
        std::vector<std::optional<std::string>> selected;
    };
    struct PageHost final : DiffAreaHost {
        // A weak handle, because the page owns the area and the area is given this host; a strong
        // one could close a cycle that keeps them alive.
        gui::WeakEntity<Page> page;
        gui::App* app = nullptr;
        void add_git_breadcrumb(std::string_view, sentry_context::Data) override { }
        void diff_context_changed() override { }
        void selected_file_changed(const std::optional<std::string>& path) override
        {
            (void)page.update(*app, [&](Page& p, gui::Context<Page>&) { p.selected.push_back(path); });
        }
        void file_closed_by_status() override { }
    };
    repo.write("a.txt", "a\n");
    apply_status();
    auto page_host = std::make_shared<PageHost>();
    auto page = t.app().new_entity<Page>(Page {});
    page_host->page = page.downgrade();
    page_host->app = &t.app();
    gui::Window& w = window->window();
    // Creates the area and opens the file within one update of the page. If the area called the
    // host straight from open_file, selected_file_changed would update the page while that update
    // is still running. The selection is therefore checked after the pending tasks have run.
    page.update(t.app(), [&](Page& p, gui::Context<Page>& cx) {
        p.area = DiffArea::create(w, cx, page_host);
        p.area->update(cx, [&](DiffArea& a, gui::Context<DiffArea>& acx) {
            a.open_file({ repo.path(), "a.txt" }, w, acx);
        });
    });
    t.run_until_parked();
    ASSERT_EQ(page.read(t).selected.size(), 1u);
    EXPECT_EQ(page.read(t).selected[0], "a.txt");
}

TEST_F(DiffAreaTest, FindOpensOnTheDiffEditor)
{
    repo.write("main.c", "int alpha;\nint beta;\nint alpha_two;\n");
    apply_status();
    // No file is open yet, so there is no editor to search; the call must simply pass. The one
    // after the open is the one that shows the panel.
    with_area([](DiffArea& a, gui::Window& w, auto& cx) { a.find(w, cx); });
    open("main.c");
    with_area([](DiffArea& a, gui::Window& w, auto& cx) { a.find(w, cx); });
    ASSERT_TRUE(editor().find_panel_open());
    // The find input has the keyboard: typing searches the diff.
    window->draw();
    window->simulate_text("alpha");
    window->draw();
    // "alpha" matches in alpha and in alpha_two but not in beta, and the panel's 1/2 says that the
    // first match is the current one.
    EXPECT_EQ(editor().find_matches().size(), 2u);
    ASSERT_TRUE(window->find("editor-find-panel"));
    EXPECT_NE(window->find("editor-find-panel")->text.find("1/2"), std::string::npos);
    with_area([](DiffArea& a, gui::Window& w, auto& cx) { a.close_find(w, cx); });
    EXPECT_FALSE(editor().find_panel_open());
}

// The list follows the status, not the order in which the files were written: b.txt was created
// first but comes second.
TEST_F(DiffAreaTest, FileSearchListsTheChangesInStatusOrderAndOpensThePick)
{
    repo.write("b.txt", "b\n");
    repo.write("a\nb.txt", "odd\n");
    repo.write("z/c.txt", "c\n");
    apply_status();
    auto entries = read().file_search_entries();
    ASSERT_EQ(entries.size(), 3u);
    // The label drops the line break so that it fits on one row, while path keeps the real name,
    // which is needed to open the file.
    EXPECT_EQ(entries[0].label, "ab.txt");
    EXPECT_EQ(entries[0].path, "a\nb.txt");
    EXPECT_EQ(entries[1].path, "b.txt");
    EXPECT_EQ(entries[2].path, "z/c.txt");

    // The pick opens the file; the next frame gives the keyboard to what is there then.
    auto page_focus = gui::FocusHandle::create();
    // Takes a weak handle to the area, and the page's focus handle as another place for the
    // keyboard to go.
    auto pick = DiffArea::file_search_open_handler(area->downgrade(), repo.path(), page_focus);
    EXPECT_TRUE((*pick)("z/c.txt", window->window(), t));
    window->draw();
    t.run_until_parked();
    window->draw();
    EXPECT_EQ(read().open_path(), "z/c.txt");
    const auto& focus_of_editor = editor().focus_handle();
    // Either place is accepted, because the focus depends on whether the editor was already there
    // in the frame that assigned it. The second pick reloads nothing, so there the editor itself
    // must have it.
    EXPECT_TRUE(focus_of_editor.is_focused(window->window()) || page_focus.is_focused(window->window()));
    // Picking the open file again keeps its editor, which takes the keyboard.
    EXPECT_TRUE((*pick)("z/c.txt", window->window(), t));
    window->draw();
    window->draw();
    EXPECT_TRUE(editor().focus_handle().is_focused(window->window()));
}

} // namespace
} // namespace workspace::git_page
