/*
 * Drives the store through its public operations against a real SQLite file in a scratch folder,
 * with direct connections to plant rows or look at what was stored. The fixture points the
 * configuration folder at the scratch folder and installs a counting clock, so write order and
 * stamped times are known in advance. Many tests also check standard error, the one place where a
 * failure shows, since the operations return defaults or nothing. Environment variables, the clock
 * and the current directory belong to the whole process, so these tests must not run at the same
 * time in one process.
 */
#include "workspace/config/config_paths.h"
#include "workspace/config/config_store.h"
#include "workspace/config/sqlite.h"

#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace workspace::config;
namespace fs = std::filesystem;
using workspace::app_profile::AppProfile;

// Gives each test its own empty configuration folder and a clock that starts afresh.
class ConfigStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        // database_path below assumes the folder of the production profile, so a profile set in
        // the developer's shell must not leak in.
        unsetenv("NORLA_PROFILE");
        // The first stamped write gets 1001, the next 1002. No two stamps are equal, so lists
        // ordered by time have just one possible order.
        ConfigStore::set_clock_for_testing([this] { return ++now_; });
    }
    void TearDown() override
    {
        // The clock captures `this`, so it has to go before the fixture object does.
        ConfigStore::set_clock_for_testing({});
        unsetenv("XDG_CONFIG_HOME");
    }

    fs::path database_path() const { return root_ / "config" / "norla" / "norla.sqlite"; }

    // Goes around ConfigStore: no tables are made and no mark is set. The folder is created first
    // because some tests plant a table before the store has ever run.
    workspace::sqlite::Database open_directly()
    {
        fs::create_directories(database_path().parent_path());
        return workspace::sqlite::Database::open(database_path()).value();
    }

    // ASSERT_TRUE leaves only this helper when it fails; the test that called it is marked as
    // failed but carries on.
    void execute(std::string_view sql)
    {
        auto db = open_directly();
        ASSERT_TRUE(db.execute(sql)) << sql;
    }

    // Rows of `sql` with every column read as text.
    std::vector<std::vector<std::string>> rows(std::string_view sql, int columns)
    {
        auto db = open_directly();
        auto query = db.prepare(sql).value();
        std::vector<std::vector<std::string>> out;
        // value() throws when a step fails, so a broken query fails the test instead of looking
        // like an empty table.
        while (query.step().value()) {
            std::vector<std::string> row;
            for (int i = 0; i < columns; ++i) {
                // An integer is tried first and text second; "?" stands for a column that can be
                // read as neither.
                auto number = query.column_int64(i);
                row.push_back(number ? std::to_string(*number) : query.column_text(i).value_or("?"));
            }
            out.push_back(row);
        }
        return out;
    }

    // Runs `operation` and returns what it printed on standard error.
    template<typename F> std::string stderr_of(F&& operation)
    {
        // GoogleTest allows one capture of standard error at a time, so calls of this helper
        // cannot be nested.
        testing::internal::CaptureStderr();
        operation();
        return testing::internal::GetCapturedStderr();
    }

    // Must be declared before root_, which refers to a path obtained from it and is initialised
    // right after it.
    test_support::ScratchDir scratch_;
    const fs::path& root_ = scratch_.path();
    int64_t now_ = 1000;
};

TEST_F(ConfigStoreTest, FreshStartCreatesPrivateFolderTablesAndDefaultSettings)
{
    // A missing database is the normal first start, not a failure, so nothing may be printed.
    EXPECT_EQ(stderr_of([] { EXPECT_EQ(ConfigStore::load_app_settings(), AppSettings {}); }), "");

    ASSERT_TRUE(fs::exists(database_path()));
    struct stat info { };
    ASSERT_EQ(stat(database_path().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    auto tables = rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", 1);
    EXPECT_EQ(tables,
        (std::vector<std::vector<std::string>> { { "github_home_pull_request_tabs" }, { "pinned_repos" },
            { "recent_repositories" }, { "settings" }, { "shortcut_overrides" } }));
    // Looks at the row itself, since equal settings alone could also come from the fallback. The
    // size is cast to text so that it can be compared as "16.0".
    EXPECT_EQ(rows("SELECT id, auto_switch_theme, dark_mode, indent_rainbow, git_unified_file_view, "
                   "split_diff_view, hide_whitespace, CAST(font_size AS TEXT) FROM settings",
                  8),
        (std::vector<std::vector<std::string>> { { "1", "1", "0", "0", "0", "0", "0", "16.0" } }));
}

TEST_F(ConfigStoreTest, DatabaseFileIsReadableByTheUserAlone)
{
    struct Case {
        const char* name;
        std::optional<mode_t> existing; // a file an earlier run left, with this mode
    };
    const Case cases[] = { { "fresh", std::nullopt }, { "left open to others", 0644 }, { "private", 0600 } };
    // With umask 022 a file created as 0644 would keep its read bits for group and others, so the
    // 0600 expected below has to come from the store. A stricter umask in the shell could hide a
    // missing mode.
    const mode_t saved_umask = ::umask(022);
    for (const auto& c : cases) {
        fs::remove_all(root_ / "config");
        if (c.existing) {
            // The returned connection is dropped at once; just the file it leaves behind is
            // wanted, and its mode is set next.
            open_directly();
            ::chmod(database_path().c_str(), *c.existing);
        }
        // Any operation would do, as each one opens the file through the same preparation. The
        // load further down shows that the database still works with the changed mode.
        ConfigStore::pin_repo("a/b");
        struct stat info { };
        ASSERT_EQ(stat(database_path().c_str(), &info), 0) << c.name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << c.name;
        EXPECT_EQ(ConfigStore::load_pinned_repos(), std::vector<std::string> { "a/b" }) << c.name;
    }
    ::umask(saved_umask);
}

TEST(ConfigPaths, FollowProfileAndEnvironment)
{
    struct Case {
        const char* xdg;
        const char* home;
        AppProfile profile;
        fs::path expected;
    };
    // The first two rows show XDG_CONFIG_HOME winning over HOME, with the profile changing just
    // the folder. "relative" is ignored and HOME takes over. The last two have no usable variable,
    // an empty one counting as unset, and there the profile changes the file name.
    const Case cases[] = {
        { "/x/cfg", "/home/u", AppProfile::Production, "/x/cfg/norla/norla.sqlite" },
        { "/x/cfg", "/home/u", AppProfile::Dev, "/x/cfg/norla.dev/norla.sqlite" },
        { nullptr, "/home/u", AppProfile::Production, "/home/u/.config/norla/norla.sqlite" },
        { "relative", "/home/u", AppProfile::Production, "/home/u/.config/norla/norla.sqlite" },
        { nullptr, nullptr, AppProfile::Production, "norla.sqlite" },
        { "", "", AppProfile::Dev, "norla.dev.sqlite" },
    };
    const char* saved_home = std::getenv("HOME");
    // setenv may invalidate the pointer getenv returned, so the text is copied. Afterwards
    // saved_home just tells whether HOME was set at all.
    std::string home_copy = saved_home ? saved_home : "";
    for (const auto& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(config_database_path(c.profile), c.expected)
            << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
    unsetenv("XDG_CONFIG_HOME");
    saved_home ? setenv("HOME", home_copy.c_str(), 1) : unsetenv("HOME");
}

TEST_F(ConfigStoreTest, WithoutConfigDirectoryTheFileGoesToTheCurrentDirectory)
{
    // Copied before HOME is removed, so that it can be put back once the store has run.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    auto cwd = fs::current_path();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    setenv("NORLA_PROFILE", "dev", 1);
    // The expected path is a bare file name, so the working directory decides where it lands; the
    // scratch folder keeps it out of the source tree.
    fs::current_path(root_);

    ConfigStore::pin_repo("a/b");

    fs::current_path(cwd);
    setenv("HOME", home.c_str(), 1);
    unsetenv("NORLA_PROFILE");
    EXPECT_TRUE(fs::exists(root_ / "norla.dev.sqlite"));
}

TEST_F(ConfigStoreTest, OldSettingsTableGainsMissingColumnsAndKeepsItsValues)
{
    // A settings table with three columns and no mark, as an older schema would leave it. CREATE
    // TABLE IF NOT EXISTS passes over it, and the five missing columns are added: 3 + 5 = 8, the
    // count checked at the end.
    execute("CREATE TABLE settings (id INTEGER PRIMARY KEY CHECK (id = 1), auto_switch_theme INTEGER NOT NULL "
            "DEFAULT 1, dark_mode INTEGER NOT NULL DEFAULT 0)");
    execute("INSERT INTO settings (id, auto_switch_theme, dark_mode) VALUES (1, 0, 1)");

    // The two planted values differ from the defaults, so they prove the row was kept; the
    // remaining fields must equal the defaults of the new columns.
    AppSettings expected;
    expected.auto_switch_theme = false;
    expected.dark_mode = true;
    EXPECT_EQ(ConfigStore::load_app_settings(), expected);
    EXPECT_EQ(rows("SELECT name FROM pragma_table_info('settings') ORDER BY cid", 1).size(), 8u);
}

TEST_F(ConfigStoreTest, SettingsRoundTripAndUnreadableRowFallsBackWhole)
{
    // Each field differs from its default, so a setting that was not stored or not read would show
    // up as a difference.
    AppSettings custom { false, true, true, 13.5f, true, true, true };
    ConfigStore::persist_app_settings(custom);
    EXPECT_EQ(ConfigStore::load_app_settings(), custom);

    // An older or hand-edited file may hold anything in a column, NULL included.
    for (const char* bad : { "NULL", "'yes'" }) {
        // Removing the file removes the mark too, so the full preparation runs on the planted
        // table. That table has all the columns, so none is added, but no NOT NULL rule, so it can
        // hold the bad value.
        fs::remove(database_path());
        execute("CREATE TABLE settings (id INTEGER PRIMARY KEY, auto_switch_theme, dark_mode, indent_rainbow, "
                "font_size, git_unified_file_view, split_diff_view, hide_whitespace)");
        execute(std::string("INSERT INTO settings VALUES (1, 0, ") + bad + ", 1, 12.0, 1, 1, 1)");
        // The other columns hold readable values such as 12.0 for the size, yet none of them may
        // come through: one bad column discards the whole row.
        std::string printed = stderr_of([] { EXPECT_EQ(ConfigStore::load_app_settings(), AppSettings {}); });
        EXPECT_TRUE(printed.starts_with("Failed to load app settings: ")) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }

    // A row deleted from outside comes back with the column defaults.
    execute("DELETE FROM settings");
    EXPECT_EQ(ConfigStore::load_app_settings(), AppSettings {});
}

TEST_F(ConfigStoreTest, ASettingsRowDeletedWhileRunningComesBackWithItsDefaultsQuietly)
{
    ConfigStore::persist_app_settings({ false, true, true, 13.5f, true, true, true });
    ConfigStore::load_app_settings(); // the schema is in place and marked
    // The mark is set by now, so opening no longer seeds the row; load_app_settings has to notice
    // that it is gone and put it back.
    execute("DELETE FROM settings");
    // The second round starts with the row the first one restored, and shows that it stays in
    // place and loads without a message.
    for (int load = 0; load < 2; ++load) {
        EXPECT_EQ(stderr_of([] { EXPECT_EQ(ConfigStore::load_app_settings(), AppSettings {}); }), "") << load;
        EXPECT_EQ(rows("SELECT id, auto_switch_theme, dark_mode FROM settings", 3),
            (std::vector<std::vector<std::string>> { { "1", "1", "0" } }))
            << load;
    }
}

TEST_F(ConfigStoreTest, ShortcutOverridesKeepOnlyKnownParsableRowsButLeaveTheRestStored)
{
    using workspace::shortcuts::ShortcutId;
    using workspace::shortcuts::ShortcutOverrideMap;
    ConfigStore::persist_shortcut_override(ShortcutId::OpenSettingsPage, "ctrl-,");
    ConfigStore::persist_shortcut_override(ShortcutId::ShowCommandPalette, "ctrl-p");
    // The second write for the same shortcut replaces the first, so it adds no row.
    ConfigStore::persist_shortcut_override(ShortcutId::ShowCommandPalette, "shift-ctrl-p");
    // Three rows that must not load: a key that names no shortcut, a key in the wrong letter case,
    // and a keystroke that does not parse.
    execute("INSERT INTO shortcut_overrides VALUES ('retired_shortcut', 'ctrl-r')");
    execute("INSERT INTO shortcut_overrides VALUES ('Pull_Changes', 'ctrl-r')");
    execute("INSERT INTO shortcut_overrides VALUES ('push_changes', 'hyper-k')");

    // The text is kept exactly as stored, not rewritten in canonical order.
    EXPECT_EQ(ConfigStore::load_shortcut_overrides(),
        (ShortcutOverrideMap {
            { ShortcutId::ShowCommandPalette, "shift-ctrl-p" }, { ShortcutId::OpenSettingsPage, "ctrl-," } }));
    // Two rows from the store and three planted ones: loading skipped the latter but did not
    // delete them.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM shortcut_overrides", 1)[0][0], "5");
    EXPECT_EQ(
        rows("SELECT shortcut_id FROM shortcut_overrides WHERE keystroke = 'ctrl-,'", 1)[0][0], "open_settings_page");

    ConfigStore::clear_shortcut_override(ShortcutId::OpenSettingsPage);
    // This shortcut has no stored override; clearing it must leave the others alone.
    ConfigStore::clear_shortcut_override(ShortcutId::NextPageTab);
    EXPECT_EQ(ConfigStore::load_shortcut_overrides(),
        (ShortcutOverrideMap { { ShortcutId::ShowCommandPalette, "shift-ctrl-p" } }));
}

TEST_F(ConfigStoreTest, RecentRepositoriesMoveToTheFrontWithoutDuplicates)
{
    // The stamps are 1001 for a, 1002 for b and then 1003 for a again, so a comes first and has a
    // single row.
    ConfigStore::persist_recent_repository("/src/a");
    ConfigStore::persist_recent_repository("/src/b");
    ConfigStore::persist_recent_repository("/src/a");
    EXPECT_EQ(ConfigStore::load_recent_repositories(), (std::vector<RecentRepository> { { "/src/a" }, { "/src/b" } }));

    // A lossy copy would name a different folder, so such a path is refused.
    std::string printed = stderr_of([] { ConfigStore::persist_recent_repository("/src/bad\xFF"); });
    EXPECT_TRUE(printed.starts_with("Failed to persist recent repository: ")) << printed;
    EXPECT_EQ(ConfigStore::load_recent_repositories().size(), 2u);

    // A blob stays a blob in a TEXT column and cannot be read as text. Its high time sorts it to
    // the top, so the two paths still returned show that reading goes on after a bad row.
    execute("INSERT INTO recent_repositories (path, last_opened) VALUES (X'00', 99999)");
    printed = stderr_of([] { EXPECT_EQ(ConfigStore::load_recent_repositories().size(), 2u); });
    EXPECT_TRUE(printed.starts_with("Failed to decode recent repository row: ")) << printed;
}

TEST_F(ConfigStoreTest, PinnedReposKeepTheirFirstPinOrder)
{
    ConfigStore::pin_repo("o/one");
    ConfigStore::pin_repo("o/two");
    // Pinning again neither adds a row nor moves the repository behind "o/two".
    ConfigStore::pin_repo("o/one");
    EXPECT_EQ(ConfigStore::load_pinned_repos(), (std::vector<std::string> { "o/one", "o/two" }));
    ConfigStore::unpin_repo("o/one");
    EXPECT_EQ(ConfigStore::load_pinned_repos(), (std::vector<std::string> { "o/two" }));
}

TEST_F(ConfigStoreTest, FailuresToOpenPrintOneLineAndFallBack)
{
    // A file where the folder should be (root ignores permission bits, so no chmod here).
    std::ofstream(root_ / "blocker") << "x";
    setenv("XDG_CONFIG_HOME", (root_ / "blocker").c_str(), 1);
    // One load and one write, since both kinds of operation must fall back. Each opens the store
    // anew, so the same line is expected twice.
    std::string printed = stderr_of([] {
        EXPECT_EQ(ConfigStore::load_app_settings(), AppSettings {});
        ConfigStore::pin_repo("o/r");
    });
    // Creating "blocker" answers that it exists, and creating "norla" below it then fails because
    // "blocker" is a file; that system message ends the line.
    std::string expected_line
        = "Failed to create config directory " + (root_ / "blocker" / "norla").string() + ": Not a directory\n";
    EXPECT_EQ(printed, expected_line + expected_line);

    // The database path taken by a folder.
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    // A folder cannot be opened for reading and writing, so the failure comes from preparing the
    // file, before SQLite is involved.
    fs::create_directories(database_path());
    printed = stderr_of([] { EXPECT_TRUE(ConfigStore::load_pinned_repos().empty()); });
    EXPECT_TRUE(printed.starts_with("Failed to open config database " + database_path().string() + ": ")) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
}

using workspace::api::GithubHomePullRequestTab;
using Tabs = std::vector<GithubHomePullRequestTab>;

const Tabs kSeed = workspace::api::seed_github_home_pull_request_tabs();

// Builds a list whose filters are the defaults apart from the labels.
GithubHomePullRequestTab tab(std::string id, std::string name, std::vector<std::string> labels = {})
{
    GithubHomePullRequestTab made { .id = std::move(id), .name = std::move(name) };
    made.filters.labels = std::move(labels);
    return made;
}

TEST_F(ConfigStoreTest, SavedListsAreSeededOnceAndStoredWithPositionsAndOneTime)
{
    EXPECT_EQ(ConfigStore::load_or_seed_github_home_pull_request_tabs(), kSeed);
    // Pins the exact JSON text, because it is what stays in users' files and has to remain
    // readable.
    EXPECT_EQ(rows("SELECT filters_json FROM github_home_pull_request_tabs ORDER BY position", 1)[0][0],
        R"({"repos":[],"labels":[],"authors":["@me"],"assignees":[],"requested_reviewers":[],)"
        R"("review_status":"any","include_drafts":true,"base":null,"sort":"updated_desc"})");

    // Input that normalising changes: outer spaces around id and name, labels that differ only in
    // space and case, an empty label, and a name that is blank.
    ConfigStore::persist_github_home_pull_request_tabs(
        { tab(" a ", " First ", { " bug", "Bug", "" }), tab("b", "   "), tab("c", "Third") });
    // The seeding above used the stamp 1001. This save reads the clock once, so its three rows
    // share 1002 in both time columns, and the positions count from 0 in the order given.
    EXPECT_EQ(rows("SELECT id, name, position, created_at, updated_at FROM github_home_pull_request_tabs "
                   "ORDER BY position",
                  5),
        (std::vector<std::vector<std::string>> {
            { "a", "First", "0", "1002", "1002" },
            { "b", "", "1", "1002", "1002" },
            { "c", "Third", "2", "1002", "1002" },
        }));
    // Stored normalised; the blank-named list is stored but not loaded.
    EXPECT_EQ(ConfigStore::load_or_seed_github_home_pull_request_tabs(),
        (Tabs { tab("a", "First", { "bug" }), tab("c", "Third") }));
}

TEST_F(ConfigStoreTest, StoredFilterTextsLoadAndBrokenOnesAreDroppedAndAnEmptyResultReseeds)
{
    // Saving one list first makes the store create the table, which the direct statements below
    // then refill.
    ConfigStore::persist_github_home_pull_request_tabs({ tab("seeded", "Seeded") });
    // Texts as earlier versions wrote them, with keys missing, still load; texts that are not
    // a filter set are skipped.
    execute("DELETE FROM github_home_pull_request_tabs");
    execute("INSERT INTO github_home_pull_request_tabs VALUES "
            "('x', 'X', 0, '{', 1, 1), ('y', 'Y', 1, '{\"labels\":[\"ui\"]}', 1, 1), ('z', 'Z', 2, '[1]', 1, 1)");
    // '{' is broken JSON and '[1]' is no object, so just "y" is left, with its missing keys at
    // their defaults.
    EXPECT_EQ(ConfigStore::load_or_seed_github_home_pull_request_tabs(), (Tabs { tab("y", "Y", { "ui" }) }));

    // The rows x and z are still stored, so the table is not empty, yet no row is usable. That
    // must count as empty and bring the defaults back.
    execute("DELETE FROM github_home_pull_request_tabs WHERE id = 'y'");
    EXPECT_EQ(ConfigStore::load_or_seed_github_home_pull_request_tabs(), kSeed);
    // The unusable rows are gone as well, since seeding replaces the whole table.
    EXPECT_EQ(rows("SELECT id FROM github_home_pull_request_tabs ORDER BY position", 1),
        (std::vector<std::vector<std::string>> { { "github-home-my-open-prs" }, { "github-home-need-review" } }));
}

TEST_F(ConfigStoreTest, FailedSaveHalfWayKeepsTheEarlierLists)
{
    ConfigStore::persist_github_home_pull_request_tabs({ tab("old", "Old") });

    // Both ids trim to "dup", so the second insert breaks the primary key.
    std::string printed = stderr_of([] {
        // When the third insert fails, the old list has been deleted and two new rows are in. The
        // rollback has to undo all of that.
        ConfigStore::persist_github_home_pull_request_tabs({ tab("new", "New"), tab("dup", "A"), tab(" dup", "B") });
    });
    EXPECT_TRUE(printed.starts_with("Failed to persist GitHub home pull request tab: ")) << printed;
    EXPECT_EQ(ConfigStore::load_or_seed_github_home_pull_request_tabs(), (Tabs { tab("old", "Old") }));
}

TEST_F(ConfigStoreTest, UnreadableSavedListTableIsNotRewritten)
{
    // This table has no position column, and the store leaves an existing table as it is, so the
    // load query cannot even be prepared.
    execute("CREATE TABLE github_home_pull_request_tabs (id TEXT PRIMARY KEY, name TEXT NOT NULL, filters_json TEXT)");
    execute("INSERT INTO github_home_pull_request_tabs VALUES ('mine', 'Mine', '{}')");

    std::string printed
        = stderr_of([] { EXPECT_EQ(ConfigStore::load_or_seed_github_home_pull_request_tabs(), kSeed); });
    EXPECT_TRUE(printed.starts_with("Failed to load GitHub home pull request tabs: ")) << printed;
    // The defaults were returned but not written: the user's row is still the only one.
    EXPECT_EQ(rows("SELECT id FROM github_home_pull_request_tabs", 1),
        (std::vector<std::vector<std::string>> { { "mine" } }));
}

} // namespace
