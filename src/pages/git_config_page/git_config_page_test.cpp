#include "pages/git_config_page/git_config_page.h"

#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace workspace::git_config_page {
namespace {

namespace fs = std::filesystem;
using editor::Editor;

std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, std::string_view text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct stat stat_of(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

// The private HOME of the test process (never the user's own).
fs::path isolated_home()
{
    git_test::isolate_git_environment();
    fs::path home = std::getenv("HOME");
    if (!home.string().starts_with(fs::temp_directory_path().string()))
        throw std::runtime_error("HOME is not a scratch folder: " + home.string());
    return home;
}

// A page on the isolated test HOME's configuration file, in a kit window.
class GitConfigPageTest : public ::testing::Test {
protected:
    GitConfigPageTest()
    {
        fs::remove(config);
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        Router::init(t);
        NavigationHistory::install(t);
    }

    void open()
    {
        auto window = kit::test::open_kit_window(t,
            [this](gui::Window& w, gui::App& app) {
                if (!page)
                    page = GitConfigPage::create(w, app);
                return gui::view(*page);
            },
            { 900, 400 });
        this->window.emplace(window);
        t.run_until_parked();
        window.draw();
    }

    gui::Entity<Editor> editor() { return *page->read(t).editor(); }

    gui::test::TestApp t;
    fs::path home = isolated_home();
    fs::path config = home / ".gitconfig";
    std::optional<gui::Entity<GitConfigPage>> page;
    std::optional<gui::test::TestWindow> window;
};

TEST_F(GitConfigPageTest, MissingFileIsCreatedEmptyInTheHomeFolderAndShown)
{
    ASSERT_FALSE(fs::exists(config));
    EXPECT_EQ(resolve_git_config_path(), config.string()) << "no global file: the home folder's";
    open();
    ASSERT_TRUE(page->read(t).editor());
    EXPECT_FALSE(page->read(t).load_error());
    EXPECT_TRUE(fs::is_regular_file(config));
    EXPECT_EQ(fs::file_size(config), 0u);
    EXPECT_EQ(editor().read(t).file_path(), config.string());
    EXPECT_EQ(window->find("git-config-file-name")->text, ".gitconfig");
    EXPECT_EQ(window->find("git-config-directory")->text, "- " + home.string());
    EXPECT_FALSE(window->find("git-config-save")->enabled);
    EXPECT_FALSE(window->find("git-config-unsaved"));
}

TEST_F(GitConfigPageTest, ExistingFileIsNeverRewrittenAtStart)
{
    write_file(config, "[user]\n\tname = Someone\n");
    ::chmod(config.c_str(), 0640);
    struct stat before = stat_of(config);
    open();
    EXPECT_EQ(read_file(config), "[user]\n\tname = Someone\n");
    struct stat after = stat_of(config);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(editor().read(t).text().slice_to_string(0, editor().read(t).text().len()), "[user]\n\tname = Someone\n");
}

// Editing shows the unsaved dot and enables Save; Save replaces the file in one rename
// (a new inode, the old mode kept) and clears both.
TEST_F(GitConfigPageTest, EditAndSaveAtomically)
{
    write_file(config, "[core]\n");
    ::chmod(config.c_str(), 0600);
    struct stat before = stat_of(config);
    open();
    editor().update(t, [](Editor& e, gui::Context<Editor>& cx) {
        e.replace_text_in_range(std::pair<uint64_t, uint64_t> { 7, 7 }, "\teditor = vi\n", cx);
    });
    t.run_until_parked();
    window->draw();
    EXPECT_TRUE(window->find("git-config-unsaved"));
    ASSERT_TRUE(window->find("git-config-save")->enabled);

    window->simulate_click("git-config-save");
    t.run_until_parked();
    window->draw();
    EXPECT_EQ(read_file(config), "[core]\n\teditor = vi\n");
    struct stat after = stat_of(config);
    EXPECT_NE(after.st_ino, before.st_ino) << "written to a new file and renamed over the old one";
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_FALSE(window->find("git-config-unsaved"));
    EXPECT_FALSE(window->find("git-config-save")->enabled);
    for (const auto& entry : fs::directory_iterator(home))
        EXPECT_TRUE(entry.path().filename() == ".gitconfig" || entry.path().filename() == ".config")
            << "left behind: " << entry.path();
}

// The page lives from the start, mostly hidden: its file is polled only while it shows,
// and a change made meanwhile is read as soon as it shows again.
TEST_F(GitConfigPageTest, TheFileIsPolledOnlyWhileThePageShows)
{
    write_file(config, "[user]\n\tname = One\n");
    bool shown = true;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& w, gui::App& app) -> gui::AnyElement {
            if (!page)
                page = GitConfigPage::create(w, app);
            return shown ? gui::AnyElement(gui::view(*page)) : gui::AnyElement(gui::div());
        },
        { 900, 400 });
    t.run_until_parked();
    window.draw();
    const auto text = [&] { return editor().read(t).text().slice_to_string(0, editor().read(t).text().len()); };

    write_file(config, "[user]\n\tname = Two\n");
    t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(text(), "[user]\n\tname = Two\n") << "shown: polled";

    shown = false;
    window.window().refresh();
    window.draw();
    t.advance_clock(Editor::kPollInterval);
    write_file(config, "[user]\n\tname = Three\n");
    for (int i = 0; i < 4; ++i)
        t.advance_clock(Editor::kPollInterval);
    EXPECT_EQ(text(), "[user]\n\tname = Two\n") << "hidden: not polled";

    shown = true;
    window.window().refresh();
    window.draw();
    t.run_until_parked();
    EXPECT_EQ(text(), "[user]\n\tname = Three\n") << "shown again: read at once";
}

// Made at start-up and hidden, the page reads no git state (so the git library does not
// start before the first frame); the first time it shows, the file's HEAD text is read as
// for any editor, here of a home folder kept in git.
TEST_F(GitConfigPageTest, NoGitStateIsReadBeforeThePageFirstShows)
{
    git_test::ScratchRepo home;
    home.write(".gitconfig", "[user]\n\tname = One\n");
    home.commit_all("config");
    home.write(".gitconfig", "[user]\n\tname = Two\n");
    bool shown = false;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window&, gui::App& app) -> gui::AnyElement {
            if (!page)
                page = GitConfigPage::create_for_path(home.file_path(".gitconfig"), app);
            return shown ? gui::AnyElement(gui::view(*page)) : gui::AnyElement(gui::div());
        },
        { 900, 400 });
    t.run_until_parked();
    window.draw();
    t.run_until_parked();
    EXPECT_FALSE(editor().read(t).git_state().bases) << "hidden: nothing read";

    shown = true;
    window.window().refresh();
    window.draw();
    t.run_until_parked();
    ASSERT_TRUE(editor().read(t).git_state().bases) << "shown: read";
    EXPECT_EQ(editor().read(t).git_state().bases->head, "[user]\n\tname = One\n");
}

TEST_F(GitConfigPageTest, CloseGoesBack)
{
    open();
    NavigationHistory::set_pathname(t, "/settings");
    NavigationHistory::navigate(t, "/git-config");
    window->draw();
    ASSERT_EQ(NavigationHistory::entries(t), std::vector<std::string> { "/settings" });
    window->simulate_click("git-config-close");
    EXPECT_EQ(Router::pathname(t), "/settings");
    NavigationHistory::navigate(t, "/git-config");
    // The page's focus handle is the editor's: arriving on the page puts the keyboard in
    // the text, and the page's close action is reached from there.
    window->window().focus(page->read(t).focus_handle());
    window->draw();
    ASSERT_TRUE(window->dispatch_action(CloseWorkspacePage {}));
    EXPECT_EQ(Router::pathname(t), "/settings");
}

// What preparing the file does with what it finds at the path.
TEST(PrepareGitConfigFile, CreatesOnlyWhatIsMissing)
{
    test_support::ScratchDir dir;

    // Missing folders are created with the file.
    fs::path nested = dir / "a" / "b" / "config";
    EXPECT_EQ(prepare_git_config_file(nested.string()), std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(nested));
    EXPECT_EQ(fs::file_size(nested), 0u);

    // A link whose target is missing cannot be read, yet it is not replaced.
    fs::path link = dir / "link";
    fs::create_symlink(dir / "dotfiles" / "gitconfig", link);
    EXPECT_EQ(prepare_git_config_file(link.string()), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(fs::exists(dir / "dotfiles"));

    // An existing file keeps its bytes.
    write_file(dir / "kept", "[alias]\n\tco = checkout\n");
    EXPECT_EQ(prepare_git_config_file((dir / "kept").string()), std::nullopt);
    EXPECT_EQ(read_file(dir / "kept"), "[alias]\n\tco = checkout\n");

    // A folder that cannot be made: a file stands where it would go.
    write_file(dir / "plain", "x");
    fs::path under_file = dir / "plain" / "sub" / "config";
    EXPECT_EQ(prepare_git_config_file(under_file.string()).value_or(""),
        "Failed to create Git config directory " + (dir / "plain" / "sub").string() + ": Not a directory");

    // A file that cannot be made.
    fs::path too_long = dir / std::string(300, 'n');
    EXPECT_EQ(prepare_git_config_file(too_long.string()).value_or(""),
        "Failed to create " + too_long.string() + ": File name too long");
}

TEST_F(GitConfigPageTest, FailureShowsTheErrorFace)
{
    test_support::ScratchDir dir;
    write_file(dir / "plain", "x");
    auto window = kit::test::open_kit_window(t, [&](gui::Window&, gui::App& app) {
        if (!page)
            page = GitConfigPage::create_for_path((dir / "plain" / "config").string(), app);
        return gui::view(*page);
    });
    t.run_until_parked();
    window.draw();
    EXPECT_FALSE(page->read(t).editor());
    EXPECT_EQ(window.find("git-config-error")->text,
        "Failed to create Git config directory " + (dir / "plain").string() + ": Not a directory");
    EXPECT_FALSE(window.find("git-config-save"));
    EXPECT_TRUE(window.find("git-config-close"));
}

// Leaves build/screenshots/git_config_page/ PNGs for a person to look at.
TEST_F(GitConfigPageTest, ScreenshotsLightAndDark)
{
    write_file(config,
        "[user]\n\tname = Test Author\n\temail = author@example.com\n[core]\n\teditor = vi\n"
        "\tautocrlf = input\n[alias]\n\tco = checkout\n\tst = status -sb\n[pull]\n\trebase = true\n");
    open();
    editor().update(t, [](Editor& e, gui::Context<Editor>& cx) {
        e.replace_text_in_range(std::pair<uint64_t, uint64_t> { 0, 0 }, "# personal settings\n", cx);
    });
    t.run_until_parked();
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, *window, "git_config_page", "git-config-page"));
}

TEST_F(GitConfigPageTest, ErrorScreenshotsLightAndDark)
{
    auto failed = GitConfigPage::create_for_path("/proc/norla/.gitconfig", t);
    auto error_window
        = kit::test::open_kit_window(t, [failed](gui::Window&, gui::App&) { return gui::view(failed); }, { 900, 300 });
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, error_window, "git_config_page", "git-config-error"));
}

} // namespace
} // namespace workspace::git_config_page
