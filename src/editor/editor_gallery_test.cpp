// Renders the editor on a real source file with changes — inline and split, light and
// dark — and writes PNGs to build/screenshots/editor/ for a person to look at.

#include "editor/editor_test_support.h"
#include "kit/assets.h"
#include "kit/theme.h"
#include "norla_source_dir.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace editor {
namespace {

using namespace std::chrono_literals;

std::string read_source(const std::string& relative)
{
    std::ifstream in(std::string(NORLA_SOURCE_DIR) + "/" + relative);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void replace_once(std::string& text, std::string_view from, std::string_view to)
{
    auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

struct Shot {
    std::string name;
    DiffViewMode mode;
    kit::ThemeMode theme;
};

TEST(EditorGallery, RealFileWithChanges)
{
    std::string head = read_source("src/editor/scroll.cpp");
    std::string work = head;
    replace_once(work, "    return std::clamp(visible - 1.0f, 0.0f, 3.0f);",
        "    // At most three rows of room past the end.\n    return std::clamp(visible - 1.0f, 0.0f, "
        "kMaxOverscroll);");
    replace_once(work, "float effective_row_height(float line_height)\n{\n    return line_height > 0",
        "float effective_row_height(float row_height)\n{\n    return row_height > 0");
    replace_once(work, "    if (rows == 0 || !std::isfinite(scroll_top))\n        return 0;\n", "");
    replace_once(work, "    if (row < top + room)", "    if (row < top + room && row >= 0)");
    replace_once(work, "    return { delta.delta.x, -delta.delta.y, delta.delta.y / -20.0f };",
        "    return { delta.delta.x, -delta.delta.y, delta.delta.y / -kPixelsPerRow };");

    for (const Shot& shot : { Shot { "inline-light", DiffViewMode::Inline, kit::ThemeMode::Light },
             Shot { "inline-dark", DiffViewMode::Inline, kit::ThemeMode::Dark },
             Shot { "split-light", DiffViewMode::Split, kit::ThemeMode::Light },
             Shot { "split-dark", DiffViewMode::Split, kit::ThemeMode::Dark } }) {
        gui::test::TestApp t;
        git_test::ScratchRepo repo;
        repo.write("src/scroll.cpp", head);
        repo.commit_all("base");
        repo.write("src/scroll.cpp", work);
        auto editor = Editor::new_with_paths(repo.path(), repo.file_path("src/scroll.cpp"), t);
        auto window = kit::test::open_kit_window(
            t, [editor](gui::Window&, gui::App&) { return gui::view(editor); }, { 1100, 640 });
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        kit::Theme::change(t, shot.theme);
        t.run_until_parked();
        t.advance_clock(300ms);
        editor.update(t.app(), [&](Editor& e, gui::Context<Editor>& cx) {
            e.set_diff_view_mode(shot.mode);
            e.set_scroll_top(0);
            cx.notify();
        });
        t.advance_clock(300ms);
        window.draw();
        ASSERT_TRUE(editor.read(t).projection());
        ASSERT_TRUE(window.render_to_image((kit::test::screenshot_dir("editor") / (shot.name + ".png")).string()));
    }
}

} // namespace
} // namespace editor
