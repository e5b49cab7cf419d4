/*
 * Keeps the configuration in SQLite through short-lived connections. open_with_tables finds the
 * path, prepares folder and file, and hands back a database whose schema is ready for the calling
 * operation. Single-statement writes go through write and run, one-column lists through
 * load_texts, and the pull-request lists through their own load and transactional save. Errors
 * travel between the helpers as Result or optional values and end as a line printed by report. The
 * replaceable clock is the one piece of changeable state in memory that outlives a call.
 */
#include "workspace/config/config_store.h"

#include "workspace/config/config_paths.h"
#include "workspace/config/sqlite.h"
#include "workspace/core/unicode_text.h"

#include "platform/json/record.h"

#include "gui/keystroke.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace workspace::config {
namespace {

using sqlite::Database;
using sqlite::Statement;

// The CREATE statements below spell these names out again, so renaming a table means changing both
// places.
constexpr std::string_view kRecentRepositoriesTable = "recent_repositories";
constexpr std::string_view kSettingsTable = "settings";
constexpr std::string_view kPinnedReposTable = "pinned_repos";
constexpr std::string_view kShortcutOverridesTable = "shortcut_overrides";
constexpr std::string_view kPullRequestTabsTable = "github_home_pull_request_tabs";

// IF NOT EXISTS leaves a table that is already there untouched, whatever its columns are. A
// settings table from an older schema therefore gets its newer columns from kAddedSettingsColumns,
// not from here. The CHECK on id holds a settings table made here to a single row.
constexpr std::string_view kCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS recent_repositories (path TEXT PRIMARY KEY, last_opened INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS settings (id INTEGER PRIMARY KEY CHECK (id = 1), auto_switch_theme INTEGER NOT NULL "
    "DEFAULT 1, dark_mode INTEGER NOT NULL DEFAULT 0, indent_rainbow INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS pinned_repos (full_name TEXT PRIMARY KEY, pinned_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS shortcut_overrides (shortcut_id TEXT PRIMARY KEY, keystroke TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS github_home_pull_request_tabs (id TEXT PRIMARY KEY, name TEXT NOT NULL, position "
    "INTEGER NOT NULL, filters_json TEXT NOT NULL, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL)",
};

// One column the settings table may lack: `name` is looked up among the existing columns, and
// `clause` is appended to "ALTER TABLE <table>", hence its leading space.
struct AddedColumn {
    std::string_view name;
    std::string_view clause;
};

// Columns later versions added to the settings table, in the order they are added.
constexpr AddedColumn kAddedSettingsColumns[] = {
    { "indent_rainbow", " ADD COLUMN indent_rainbow INTEGER NOT NULL DEFAULT 0" },
    { "font_size", " ADD COLUMN font_size REAL NOT NULL DEFAULT 16.0" },
    { "git_unified_file_view", " ADD COLUMN git_unified_file_view INTEGER NOT NULL DEFAULT 0" },
    { "split_diff_view", " ADD COLUMN split_diff_view INTEGER NOT NULL DEFAULT 0" },
    { "hide_whitespace", " ADD COLUMN hide_whitespace INTEGER NOT NULL DEFAULT 0" },
};

// A function-local static, so the setter and unix_now share one slot. An empty function means the
// system clock is used.
std::function<int64_t()>& clock_override()
{
    static std::function<int64_t()> clock;
    return clock;
}

int64_t unix_now()
{
    if (clock_override())
        return clock_override()();
    auto seconds
        = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    // A system clock set before 1970 gives 0 rather than a negative stamp; the value of a replaced
    // clock is returned above without this limit.
    return std::max<int64_t>(0, seconds.count());
}

// The format string is checked at compile time. The finished message is then printed as an
// argument, so braces inside an error text or a path are not read as fields.
template<typename... Args> void report(fmt::format_string<Args...> format, Args&&... args)
{
    fmt::print(stderr, "{}\n", fmt::format(format, std::forward<Args>(args)...));
}

// SQL parameters cannot stand for table names, so the name is put into the text here while values
// are bound later through ?1, ?2 and so on. Any other brace in `text` would be taken for a format
// field, so the statements passed in must have none besides {table}.
std::string with_table(std::string_view text, std::string_view table)
{
    return fmt::format(fmt::runtime(text), fmt::arg("table", table));
}

// Creates the missing folders of `directory`, each private to the user.
std::optional<std::string> create_private_directories(const std::filesystem::path& directory)
{
    std::filesystem::path partial;
    // The path grows by one component per turn: for "/home/u/.config/norla" the later turns try
    // /home/u, then /home/u/.config, then /home/u/.config/norla. EEXIST counts as done, and a
    // folder that was already there keeps its mode, since 0700 applies just to folders made here.
    for (const auto& component : directory) {
        partial /= component;
        if (mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST)
            continue;
        return std::string(std::strerror(errno));
    }
    // EEXIST is also the answer when the last component is a plain file, so the complete path is
    // checked once more. is_directory leaves `error` empty in that case, which is why a text of
    // its own is needed.
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error))
        return error ? error.message() : std::string("not a directory");
    return std::nullopt;
}

// Creates the database file readable by the user alone (the database engine would use the
// default mode), and closes a file an earlier version left open to others. Its journal
// files take the same mode.
std::optional<std::string> make_private_file(const std::filesystem::path& path)
{
    // Without O_EXCL an existing file is opened as it is, and the mode 0600 then has no effect, so
    // the mode is checked separately below. O_NOFOLLOW makes the open fail when the last component
    // is a symbolic link.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::string(std::strerror(errno));
    struct stat info { };
    std::optional<std::string> error;
    // The checks work on the open descriptor, so they concern the very file that was opened even
    // if the path is changed meanwhile. Masking with 0700 drops the bits of group and others and
    // keeps the user's own: 0644 becomes 0600. A file without such bits is not changed, and
    // `error` is set before close so that errno is still the one that matters.
    if (::fstat(fd, &info) != 0)
        error = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        error = "not a regular file";
    else if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0)
        error = std::strerror(errno);
    ::close(fd);
    return error;
}

// Compares the columns the table has with kAddedSettingsColumns and adds those that are absent. A
// table just made by kCreateTables has id and three settings and gains four columns; one that
// lacks indent_rainbow too gains five. Both end with eight. Each added column is NOT NULL with a
// default, so rows already there receive that default.
Result<void> add_missing_settings_columns(Database& db)
{
    auto query = TRY(db.prepare(with_table("PRAGMA table_info({table})", kSettingsTable)));
    std::set<std::string> present;
    // Column 1 of table_info is the column's name. The names are all collected before the first
    // ALTER TABLE changes the table.
    while (TRY(query.step()))
        present.insert(TRY(query.column_text(1)));
    for (const auto& column : kAddedSettingsColumns) {
        if (present.contains(std::string(column.name)))
            continue;
        TRY(db.execute(with_table("ALTER TABLE {table}", kSettingsTable) + std::string(column.clause)));
    }
    return {};
}

// Names the id alone, so the other columns take their declared defaults. A row that is already
// there is left as it is, which makes the statement repeatable.
constexpr std::string_view kSeedSettings = "INSERT INTO {table} (id) VALUES (1)\n         ON CONFLICT(id) DO NOTHING";

// A mark of the schema above, kept in the file's user version: a database that carries it
// was made or brought up to this schema already, so the statements need not run at every
// open (every read and write opens the database, start-up many times). Any change to the
// statements changes the mark.
std::int64_t schema_mark()
{
    // An FNV-1a hash, which xors each byte in and then multiplies; unsigned arithmetic makes the
    // overflow wrap in a defined way.
    std::uint32_t hash = 2166136261u;
    auto add = [&](std::string_view text) {
        for (unsigned char c : text)
            hash = (hash ^ c) * 16777619u;
        // Ends each text with a byte that UTF-8 text never contains, so that the boundaries count
        // too: without it "ab", "c" and "a", "bc" would give the same hash.
        hash = (hash ^ 0xffu) * 16777619u;
    };
    for (auto create : kCreateTables)
        add(create);
    add(kSeedSettings);
    for (const auto& column : kAddedSettingsColumns)
        add(column.clause);
    // SQLite keeps the user version as a signed 32-bit number, so the top bit is cleared to get
    // the same value back on reading. Setting the lowest bit rules out 0: a hash of 0x80000004
    // becomes 4 and then 5.
    return std::int64_t(hash & 0x7fffffffu) | 1; // positive and never 0, a new file's
}

// A version that cannot be read counts as no mark. That costs a repeat of the schema steps, which
// can run again on a finished database without changing it.
bool has_schema_mark(Database& db)
{
    auto query = db.prepare("PRAGMA user_version");
    if (!query)
        return false;
    auto row = query->step();
    if (!row || !*row)
        return false;
    auto version = query->column_int64(0);
    return version && *version == schema_mark();
}

// Each failure is reported here, so callers just test for a missing database and return their
// default without printing a second line.
std::optional<Database> open_with_tables()
{
    auto path = config_database_path(app_profile::current());
    // The bare file name used when no configuration folder is known has no parent, and then there
    // is nothing to create.
    if (path.has_parent_path()) {
        if (auto error = create_private_directories(path.parent_path())) {
            report("Failed to create config directory {}: {}", path.parent_path().string(), *error);
            return std::nullopt;
        }
    }
    // Must come before Database::open, which would otherwise be the one to create the file and
    // choose its mode.
    if (auto error = make_private_file(path)) {
        report("Failed to open config database {}: {}", path.string(), *error);
        return std::nullopt;
    }
    auto db = Database::open(path);
    if (!db) {
        report("Failed to open config database {}: {}", path.string(), db.error().to_string());
        return std::nullopt;
    }
    // The short way for a prepared file: no table, seed or column statement runs. Rows or tables
    // removed from outside after marking are therefore not restored here.
    if (has_schema_mark(*db))
        return std::move(*db);
    for (auto create : kCreateTables) {
        if (auto done = db->execute(create); !done) {
            report("Failed to initialize config tables: {}", done.error().to_string());
            return std::nullopt;
        }
    }
    if (auto seeded = db->execute(with_table(kSeedSettings, kSettingsTable)); !seeded) {
        report("Failed to initialize default config values: {}", seeded.error().to_string());
        return std::nullopt;
    }
    // Comes before the mark is written, as do the tables and the seed row. If one of these steps
    // fails the file stays unmarked, and the next open tries them all again.
    if (auto migrated = add_missing_settings_columns(*db); !migrated) {
        report("Failed to initialize settings schema: {}", migrated.error().to_string());
        return std::nullopt;
    }
    // Without the mark the next open only prepares again.
    (void)db->execute(fmt::format("PRAGMA user_version = {}", schema_mark()));
    return std::move(*db);
}

// Prepares and runs a statement with text and integer parameters, in order from ?1.
using Param = std::variant<std::string_view, int64_t, double>;

// The statement is bound, run and destroyed within this call, so text parameters may be views of
// temporaries in the caller's argument list, such as the JSON text write_tabs passes.
Result<void> run(Database& db, const std::string& sql, std::initializer_list<Param> params)
{
    auto statement = TRY(db.prepare(sql));
    int index = 1;
    for (const auto& param : params) {
        // visit picks the bind overload for the type the parameter holds. The first failed binding
        // ends the function before the statement runs.
        TRY(std::visit([&](auto value) { return statement.bind(index, value); }, param));
        ++index;
    }
    return statement.run();
}

// All or nothing: the first column that cannot be read returns its error, so a caller never sees
// stored values mixed with defaults. The indexes 0 to 6 follow the order of the SELECT list, and
// the two must change together.
Result<AppSettings> read_app_settings(Database& db)
{
    auto query = TRY(db.prepare(with_table("SELECT auto_switch_theme, dark_mode, indent_rainbow, font_size, "
                                           "git_unified_file_view, split_diff_view, hide_whitespace FROM {table} "
                                           "WHERE id = 1",
        kSettingsTable)));
    if (!TRY(query.step()))
        return platform::fail("query returned no rows");
    AppSettings settings;
    settings.auto_switch_theme = TRY(query.column_int64(0)) != 0;
    settings.dark_mode = TRY(query.column_int64(1)) != 0;
    settings.indent_rainbow = TRY(query.column_int64(2)) != 0;
    // The column holds a double. A float widened to double when stored comes back exactly, so a
    // saved size such as 13.5 compares equal after loading.
    settings.font_size = static_cast<float>(TRY(query.column_double(3)));
    settings.git_unified_file_view = TRY(query.column_int64(4)) != 0;
    settings.split_diff_view = TRY(query.column_int64(5)) != 0;
    settings.hide_whitespace = TRY(query.column_int64(6)) != 0;
    return settings;
}

// Whether the settings row is there; false also when the table cannot be read.
bool row_exists(Database& db)
{
    auto query = db.prepare(with_table("SELECT 1 FROM {table} WHERE id = 1", kSettingsTable));
    if (!query)
        return false;
    auto row = query->step();
    return row && *row;
}

// None when the table cannot be queried; rows that cannot be used are left out.
std::optional<std::vector<api::GithubHomePullRequestTab>> load_tabs(Database& db)
{
    auto query = db.prepare(
        with_table("SELECT id, name, filters_json FROM {table} ORDER BY position ASC", kPullRequestTabsTable));
    if (!query) {
        report("Failed to load GitHub home pull request tabs: {}", query.error().to_string());
        return std::nullopt;
    }
    std::vector<api::GithubHomePullRequestTab> tabs;
    bool first = true;
    while (true) {
        auto row = query->step();
        // Just a failure of the first step marks the table as unreadable. A later one ends the
        // loop, and the lists read so far are returned without a message.
        if (!row && first) {
            report("Failed to read GitHub home pull request tabs: {}", row.error().to_string());
            return std::nullopt;
        }
        first = false;
        if (!row || !*row)
            break;
        auto id = query->column_text(0);
        auto name = query->column_text(1);
        auto filters = query->column_text(2);
        // A row with an unreadable column, or with filters that do not parse below, is passed over
        // while the loop goes on; the row itself stays in the table.
        if (!id || !name || !filters)
            continue;
        auto parsed = platform::json::read<api::GithubPullRequestSearchFilters>(*filters);
        if (!parsed)
            continue;
        tabs.push_back(api::normalize_github_home_pull_request_tab({ *id, *name, std::move(*parsed) }));
    }
    // Tested after normalising, because a name of nothing but spaces becomes empty only then.
    std::erase_if(tabs, [](const auto& tab) { return tab.id.empty() || tab.name.empty(); });
    return tabs;
}

// The message says which step failed; the caller rolls back.
Result<void> write_tabs(Database& db, const std::vector<api::GithubHomePullRequestTab>& tabs)
{
    if (auto cleared = db.execute(with_table("DELETE FROM {table}", kPullRequestTabsTable)); !cleared)
        return std::unexpected(cleared.error().context("Failed to clear GitHub home pull request tabs"));
    // Read once, so all lists of one save carry the same time. As every row is deleted and
    // inserted anew, created_at is the time of the last save as well.
    int64_t now = unix_now();
    int64_t position = 0;
    for (const auto& tab : tabs) {
        // Normalising can make two ids equal: "dup" and " dup" both become "dup", and the second
        // insert then breaks the primary key and fails the whole save.
        auto stored = api::normalize_github_home_pull_request_tab(tab);
        auto inserted = run(db,
            with_table("INSERT INTO {table} (id, name, position, filters_json, created_at, updated_at)\n"
                       "           VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                kPullRequestTabsTable),
            { stored.id, stored.name, position, platform::json::write(stored.filters), now, now });
        if (!inserted)
            return std::unexpected(inserted.error().context("Failed to persist GitHub home pull request tab"));
        ++position;
    }
    return {};
}

// Replaces the stored lists with `tabs`. BEGIN IMMEDIATE asks for the write lock at once, so when
// another connection holds it the save stops before anything has been deleted.
void persist_tabs(Database& db, const std::vector<api::GithubHomePullRequestTab>& tabs)
{
    // One transaction, so a failure half-way never leaves a partial set of lists.
    if (auto begun = db.execute("BEGIN IMMEDIATE"); !begun) {
        report("Failed to clear GitHub home pull request tabs: {}", begun.error().to_string());
        return;
    }
    // The result of COMMIT takes the place of the write's result, so a failed commit is rolled
    // back and reported in the same way as a failed insert.
    auto written = write_tabs(db, tabs);
    if (written)
        written = db.execute("COMMIT");
    if (!written) {
        (void)db.execute("ROLLBACK");
        report("{}", written.error().to_string());
    }
}

// Runs `sql` with `params` on a freshly opened store; prints `failure` with the error.
void write(std::string_view failure, const std::string& sql, std::initializer_list<Param> params)
{
    auto db = open_with_tables();
    if (!db)
        return;
    if (auto done = run(*db, sql, params); !done)
        report("{}: {}", failure, done.error().to_string());
}

// Reads the first text column of each row; `on_bad_row` decides what an unreadable row does.
enum class BadRow { SkipSilently, Report };

// `read_failure` is printed when the very first step fails, `bad_row_message` for trouble after
// that and only under BadRow::Report. With SkipSilently the message is not used and may stay
// empty.
std::vector<std::string> load_texts(std::string_view load_failure, std::string_view read_failure,
    const std::string& sql, BadRow bad_row, std::string_view bad_row_message = {})
{
    auto db = open_with_tables();
    if (!db)
        return {};
    auto query = db->prepare(sql);
    if (!query) {
        report("{}: {}", load_failure, query.error().to_string());
        return {};
    }
    std::vector<std::string> out;
    bool first = true;
    while (true) {
        auto row = query->step();
        // A failed step ends the reading but keeps the texts gathered so far, whereas a text that
        // cannot be decoded, further down, costs just its own row.
        if (!row) {
            if (first)
                report("{}: {}", read_failure, row.error().to_string());
            else if (bad_row == BadRow::Report)
                report("{}: {}", bad_row_message, row.error().to_string());
            break;
        }
        first = false;
        if (!*row)
            break;
        auto text = query->column_text(0);
        if (text)
            out.push_back(std::move(*text));
        else if (bad_row == BadRow::Report)
            report("{}: {}", bad_row_message, text.error().to_string());
    }
    return out;
}

} // namespace

AppSettings ConfigStore::load_app_settings()
{
    auto db = open_with_tables();
    if (!db)
        return {};
    auto settings = read_app_settings(*db);
    // A row that exists but cannot be read is not seeded over, as the insert would leave it
    // unchanged anyway. row_exists is also false for an unreadable table; if the insert then
    // fails, `settings` still holds the first error for the report below.
    if (!settings && !row_exists(*db)) {
        // Deleted from outside after the schema was marked: seed it again, so this and every
        // later load read the column defaults instead of failing.
        if (auto seeded = db->execute(with_table(kSeedSettings, kSettingsTable)); seeded)
            settings = read_app_settings(*db);
    }
    if (!settings) {
        report("Failed to load app settings: {}", settings.error().to_string());
        return {};
    }
    return *settings;
}

void ConfigStore::persist_app_settings(const AppSettings& s)
{
    // Param has no bool alternative, so flags are turned into the integers 0 and 1 explicitly.
    auto flag = [](bool value) { return static_cast<int64_t>(value ? 1 : 0); };
    // The row is inserted if it has gone missing and updated otherwise; `excluded` names the
    // values the insert would have stored. A new setting needs a place in the column list, the SET
    // list and the bound values here, and in read_app_settings.
    write("Failed to persist app settings",
        with_table("INSERT INTO {table} (id, auto_switch_theme, dark_mode, indent_rainbow, font_size, "
                   "git_unified_file_view, split_diff_view, hide_whitespace)\n"
                   "         VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7)\n"
                   "         ON CONFLICT(id) DO UPDATE\n"
                   "         SET auto_switch_theme = excluded.auto_switch_theme,\n"
                   "             dark_mode = excluded.dark_mode,\n"
                   "             indent_rainbow = excluded.indent_rainbow,\n"
                   "             font_size = excluded.font_size,\n"
                   "             git_unified_file_view = excluded.git_unified_file_view,\n"
                   "             split_diff_view = excluded.split_diff_view,\n"
                   "             hide_whitespace = excluded.hide_whitespace",
            kSettingsTable),
        { flag(s.auto_switch_theme), flag(s.dark_mode), flag(s.indent_rainbow), static_cast<double>(s.font_size),
            flag(s.git_unified_file_view), flag(s.split_diff_view), flag(s.hide_whitespace) });
}

shortcuts::ShortcutOverrideMap ConfigStore::load_shortcut_overrides()
{
    auto db = open_with_tables();
    if (!db)
        return {};
    auto query = db->prepare(
        with_table("SELECT shortcut_id, keystroke FROM {table} ORDER BY shortcut_id ASC", kShortcutOverridesTable));
    if (!query) {
        report("Failed to load shortcut overrides: {}", query.error().to_string());
        return {};
    }
    shortcuts::ShortcutOverrideMap overrides;
    bool first = true;
    while (true) {
        // A failure of the first step is reported and gives an empty map. A later one ends the
        // loop silently with the overrides read up to then.
        auto row = query->step();
        if (!row && first)
            report("Failed to read shortcut overrides: {}", row.error().to_string());
        first = false;
        if (!row || !*row)
            break;
        auto key = query->column_text(0);
        auto keystroke = query->column_text(1);
        if (!key || !keystroke)
            continue;
        // Filters what the caller gets, not what is stored: a key that names no shortcut yields no
        // id, and its row remains for a version that knows it.
        auto id = shortcuts::ShortcutId::from_storage_key(*key);
        // The parse only checks the text; the stored text is kept as it is.
        if (!id || !gui::Keystroke::parse(*keystroke))
            continue;
        overrides.emplace(*id, std::move(*keystroke));
    }
    return overrides;
}

// The keystroke is stored unchecked. A text that does not parse is written all the same and then
// skipped by load_shortcut_overrides.
void ConfigStore::persist_shortcut_override(shortcuts::ShortcutId id, std::string_view keystroke)
{
    write("Failed to persist shortcut override",
        with_table("INSERT INTO {table} (shortcut_id, keystroke) VALUES (?1, ?2)\n"
                   "         ON CONFLICT(shortcut_id) DO UPDATE SET keystroke = excluded.keystroke",
            kShortcutOverridesTable),
        { id.storage_key(), keystroke });
}

// Deleting an override that was never stored is no failure in SQL, so nothing is printed then.
void ConfigStore::clear_shortcut_override(shortcuts::ShortcutId id)
{
    write("Failed to clear shortcut override",
        with_table("DELETE FROM {table} WHERE shortcut_id = ?1", kShortcutOverridesTable), { id.storage_key() });
}

std::vector<RecentRepository> ConfigStore::load_recent_repositories()
{
    auto paths = load_texts("Failed to load recent repositories", "Failed to read recent repositories",
        with_table("SELECT path FROM {table} ORDER BY last_opened DESC", kRecentRepositoriesTable), BadRow::Report,
        "Failed to decode recent repository row");
    std::vector<RecentRepository> out;
    for (auto& path : paths)
        out.push_back({ std::move(path) });
    return out;
}

void ConfigStore::persist_recent_repository(const std::filesystem::path& path)
{
    // The lossy text serves the message alone; it never reaches the table.
    if (!is_valid_utf8(path.native())) {
        report("Failed to persist recent repository: path is not valid UTF-8: {}", to_utf8_lossy(path.native()));
        return;
    }
    // The path is the primary key, so opening a folder again changes the time of its one row.
    // Paths are compared as plain text: "/src/a" and "/src/a/" are two entries.
    write("Failed to persist recent repository",
        with_table("INSERT INTO {table} (path, last_opened) VALUES (?1, ?2)\n"
                   "         ON CONFLICT(path) DO UPDATE SET last_opened = excluded.last_opened",
            kRecentRepositoriesTable),
        { std::string_view(path.native()), unix_now() });
}

// A name that cannot be read is left out without a word, but a failed open, prepare or first step
// is still reported.
std::vector<std::string> ConfigStore::load_pinned_repos()
{
    return load_texts("Failed to load pinned repos", "Failed to read pinned repos",
        with_table("SELECT full_name FROM {table} ORDER BY pinned_at ASC", kPinnedReposTable), BadRow::SkipSilently);
}

// DO NOTHING leaves pinned_at alone, and with it the repository's place in the list, unlike the
// recent list, where the time is overwritten.
void ConfigStore::pin_repo(std::string_view full_name)
{
    write("Failed to pin repo",
        with_table("INSERT INTO {table} (full_name, pinned_at) VALUES (?1, ?2)\n"
                   "         ON CONFLICT(full_name) DO NOTHING",
            kPinnedReposTable),
        { full_name, unix_now() });
}

void ConfigStore::unpin_repo(std::string_view full_name)
{
    write("Failed to unpin repo", with_table("DELETE FROM {table} WHERE full_name = ?1", kPinnedReposTable),
        { full_name });
}

std::vector<api::GithubHomePullRequestTab> ConfigStore::load_or_seed_github_home_pull_request_tabs()
{
    auto seed = api::seed_github_home_pull_request_tabs();
    auto db = open_with_tables();
    if (!db)
        return seed;
    auto tabs = load_tabs(*db);
    // A table that cannot be read is left alone: rewriting it would lose the user's lists.
    if (!tabs)
        return seed;
    // Empty also covers a table whose rows were all dropped as unusable. The save below then
    // deletes those rows along with storing the defaults.
    if (!tabs->empty())
        return *tabs;
    persist_tabs(*db, seed);
    // Reads the rows back, so the call that seeds returns the stored form that later calls will
    // load. The seed itself stands in if this read fails.
    return load_tabs(*db).value_or(seed);
}

void ConfigStore::persist_github_home_pull_request_tabs(const std::vector<api::GithubHomePullRequestTab>& tabs)
{
    auto db = open_with_tables();
    if (!db)
        return;
    persist_tabs(*db, tabs);
}

// Passing an empty function brings the system clock back.
void ConfigStore::set_clock_for_testing(std::function<int64_t()> clock)
{
    clock_override() = std::move(clock);
}

} // namespace workspace::config
