#include "pages/git_page/diff_area.h"

#include "git/status.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/root.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/config/config_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace workspace::git_page {
namespace {

using editor::Editor;
using git_test::ScratchRepo;
using namespace std::chrono_literals;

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

class DiffAreaTest : public ::testing::Test {
protected:
    DiffAreaTest()
    {
        ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        window.emplace(kit::test::open_kit_window(
            t, [this](gui::Window&, gui::App&) -> gui::AnyElement {
                if (area)
                    return gui::view(*area);
                return gui::div();
            },
            { 1100, 700 }));
        area = DiffArea::create(window->window(), t, host);
        t.app().refresh_windows();
        window->draw();
    }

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

    void apply_status(bool from_reload = false)
    {
        auto entries = git::status::list_repo_status(repo.path());
        ASSERT_TRUE(entries) << entries.error().to_string();
        with_area([&](DiffArea& a, gui::Window& w, auto& cx) { a.status_changed(*entries, from_reload, w, cx); });
    }

    const DiffArea& read() { return area->read(t); }
    const Editor& editor() { return read().editor()->read(t); }

    test_support::ScratchDir scratch;
    gui::test::TestApp t;
    ScratchRepo repo;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<DiffArea>> area;
};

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

} // namespace
} // namespace workspace::git_page
