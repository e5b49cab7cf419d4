// Writes the diff area as the Git page shows it — a split diff and a Markdown preview, in
// light and dark — to build/screenshots/git_page/ for a person to look at.

#include "pages/git_page/diff_area.h"

#include "git/status.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/off_ui_thread.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/config/app_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace workspace::git_page {
namespace {

using namespace std::chrono_literals;

// Shows a real DiffArea in a test window over a scratch git repository and saves what it draws.
// The tests write files, take the repository status away from the UI thread, hand it to the area
// and open a file, all inside one entity update. They then run pending tasks, step the test clock
// and draw until the content is there, because loading and decoding finish later than the open
// call. The area reports to a host whose callbacks do nothing, so a test checks the area's own
// state.
struct QuietHost final : DiffAreaHost {
    void add_git_breadcrumb(std::string_view, sentry_context::Data) override { }
    void diff_context_changed() override { }
    void selected_file_changed(const std::optional<std::string>&) override { }
    void file_closed_by_status() override { }
};

// A window of `size` showing `area`, which it makes.
gui::test::TestWindow open_area_window(
    gui::test::TestApp& t, std::optional<gui::Entity<DiffArea>>& area, gui::Size size)
{
    // The area needs a window to be created and the window needs a root view, so the builder draws
    // an empty div until `area` is filled. It holds `area` by reference, so the caller's optional
    // must stay in place for as long as the window can draw.
    auto window = kit::test::open_kit_window(
        t,
        [&area](gui::Window&, gui::App&) -> gui::AnyElement {
            if (area)
                return gui::view(*area);
            return gui::div();
        },
        size);
    // Set before the area is made, since its header draws file icons from named assets.
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    area = DiffArea::create(window.window(), t, std::make_shared<QuietHost>());
    return window;
}

// The committed side of the split diff.
constexpr const char* kBase = R"(#include "config/loader.h"

#include <fstream>
#include <string>

namespace config {

// Reads the whole file; an empty text when it cannot be opened.
std::string read_all(const std::string& path)
{
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

bool is_comment(const std::string& line)
{
    return !line.empty() && line[0] == '#';
}

int count_entries(const std::string& text)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!is_comment(line))
            ++count;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

} // namespace config
)";

// The working side. Against kBase it has pure additions (the <optional> include, the `if (!in)`
// check) and edited lines (read_all's signature, both comment conditions), so the picture shows
// both kinds of change.
constexpr const char* kWork = R"(#include "config/loader.h"

#include <fstream>
#include <optional>
#include <string>

namespace config {

// Reads the whole file; none when it cannot be opened.
std::optional<std::string> read_all(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

bool is_comment(const std::string& line)
{
    return !line.empty() && (line[0] == '#' || line[0] == ';');
}

int count_entries(const std::string& text)
{
    int count = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        if (!line.empty() && !is_comment(line))
            ++count;
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return count;
}

} // namespace config
)";

// Covers bold text, a list, inline code, a table and a fenced code block in one preview.
constexpr const char* kReadme = R"(# Loader

Reads **configuration files** line by line and counts the entries.

- Lines starting with `#` or `;` are comments
- Blank lines are skipped

| Option | Default |
|--------|---------|
| `strict` | off |
| `encoding` | UTF-8 |

```cpp
auto text = config::read_all("app.conf");
int n = config::count_entries(text.value_or(""));
```
)";

// One picture: `name` becomes the capture's name, `file` is relative to the repository root, and
// `preview` turns on the rendered preview before drawing.
struct Shot {
    std::string name;
    std::string file;
    bool preview;
};

TEST(DiffAreaGallery, SplitDiffAndMarkdownPreview)
{
    // Points the config folder into the scratch directory, so settings of the person running the
    // test neither change the pictures nor get changed.
    test_support::ScratchDir scratch;
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    // Each shot builds its own app and repository, so no state carries over from the split diff to
    // the preview.
    for (const Shot& shot : { Shot { "diff-split", "src/config/loader.cpp", false },
             Shot { "markdown-preview", "docs/README.md", true } }) {
        gui::test::TestApp t;
        git_test::ScratchRepo repo;
        repo.write("src/config/loader.cpp", kBase);
        // A short README is committed so that the longer text written below counts as a
        // modification of a tracked file.
        repo.write("docs/README.md", "# Loader\n");
        repo.commit_all("base");
        // Written after the commit and left uncommitted, which is what gives both files a diff.
        repo.write("src/config/loader.cpp", kWork);
        repo.write("docs/README.md", kReadme);
        t.app().set_global(config::AppSettings { .split_diff_view = true });

        // Declared before the window so that it is destroyed after it; the window's builder refers
        // to it.
        std::optional<gui::Entity<DiffArea>> area;
        auto window = open_area_window(t, area, { 1100, 640 });
        auto entries = test_support::off_ui_thread([&] { return git::status::list_repo_status(repo.path()); });
        ASSERT_TRUE(entries);
        // Status goes in before the open, so the area already has the file's entry when it opens
        // it.
        area->update(t.app(), [&](DiffArea& a, gui::Context<DiffArea>& cx) {
            a.status_changed(*entries, SnapshotSource::Poll, window.window(), cx);
            a.open_file({ repo.path(), shot.file }, window.window(), cx);
        });
        // Lets the load finish first, so the toggle below acts on a file that is already shown.
        t.run_until_parked();
        if (shot.preview)
            area->update(t.app(), [](DiffArea& a, gui::Context<DiffArea>& cx) { a.toggle_markdown_preview(cx); });
        t.app().refresh_windows();
        t.run_until_parked();
        t.advance_clock(300ms);
        window.draw();
        t.advance_clock(300ms);
        window.draw();
        // A failed ASSERT returns from the test body, so a first shot that fails also skips the
        // second.
        ASSERT_TRUE(area->read(t).editor());
        ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", shot.name));
    }
}

// An image preview, and the unsaved-edits question over an edited file.
TEST(DiffAreaGallery, ImagePreviewAndUnsavedQuestion)
{
    test_support::ScratchDir scratch;
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    gui::test::TestApp t;
    git_test::ScratchRepo repo;
    // Drawn from inline SVG, so the test needs no stored picture.
    auto picture = gui::Image::render_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                          "<rect width=\"320\" height=\"200\" rx=\"16\" fill=\"#2563eb\"/>"
                                          "<circle cx=\"160\" cy=\"100\" r=\"60\" fill=\"#f59e0b\"/></svg>",
        1);
    ASSERT_TRUE(picture);
    // Creates the file and its folder before save_png overwrites it with the real bytes.
    repo.write("assets/logo.png", "");
    ASSERT_TRUE(picture->save_png(repo.file_path("assets/logo.png")));
    repo.write("notes.txt", "first\n");
    // Nothing is committed here, so both files are untracked in this status.
    auto entries = test_support::off_ui_thread([&] { return git::status::list_repo_status(repo.path()); });
    ASSERT_TRUE(entries);

    std::optional<gui::Entity<DiffArea>> area;
    auto window = open_area_window(t, area, { 900, 520 });
    // Reuses the one status list for every open. Tasks and draws alternate twice, so work that the
    // first draw starts can show in the second.
    auto open = [&](const std::string& path) {
        area->update(t.app(), [&](DiffArea& a, gui::Context<DiffArea>& cx) {
            a.status_changed(*entries, SnapshotSource::Poll, window.window(), cx);
            a.open_file({ repo.path(), path }, window.window(), cx);
        });
        t.run_until_parked();
        window.draw();
        t.run_until_parked();
        window.draw();
    };
    open("assets/logo.png");
    // Checked before the capture so that a picture of the loading message cannot pass for the
    // preview.
    ASSERT_TRUE(area->read(t).binary_preview());
    ASSERT_EQ(area->read(t).image_preview().state, DiffArea::RenderedPreview::State::Rendered);
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", "image-preview"));

    open("notes.txt");
    // Leaves the editor with unsaved text, which the next open has to ask about.
    area->read(t).editor()->update(t.app(), [](editor::Editor& e, gui::Context<editor::Editor>& cx) {
        e.replace_text_in_range(std::nullopt, "edited ", cx);
    });
    // This open must raise the question instead of replacing the edited file.
    open("assets/logo.png");
    ASSERT_TRUE(kit::has_active_dialog(window.window(), t));
    t.advance_clock(300ms);
    window.draw();
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "git_page", "unsaved-question"));
}

} // namespace
} // namespace workspace::git_page
