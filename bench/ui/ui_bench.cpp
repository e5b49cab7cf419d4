// What a user waits for in the UI components' big lists, beside the programs they would
// otherwise use on the same data:
//
// - the file search palette over 100,000 paths: a keystroke until the next frame is
//   drawn (the search runs on the UI thread), beside `grep -i -F` over the same paths;
// - a frame of that palette while its list scrolls, and a frame of the variable-height
//   list scrolling through 100,000 rows of two heights, beside the desktop toolkit's own
//   list view painting the same rows (`ui_bench_qt_list`).
//
// Run a release build: build/release/bench/ui/ui_bench

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/list_item.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "ui/search_file_palette.h"
#include "ui/ui_init.h"
#include "ui/variable_list.h"

// Times two list components in process and prints each result beside an outside program working on
// the same rows. main builds one set of strings, hands it to the in-process benchmarks and also
// writes it to temporary files for the child processes that run starts. Each benchmark opens its
// own test app and window, collects one time per step and reduces them with stats. The queries
// recorded while typing are then given to grep, so the file search must be measured before its
// anchor, and the temporary files must stay until the last child has exited.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// The report labels in main spell this number out, so change them together with it.
constexpr std::size_t kEntries = 100'000;
constexpr int kFrames = 300;
// Keep this a whole number: qt_anchor passes int(kStep), and a fraction would make the two lists
// scroll by different distances. 300 frames of 37 px cover 11,100 px, while the mixed rows add up
// to about 6.4 million px, so that list does not reach its end.
constexpr float kStep = 37; // px scrolled per frame
constexpr gui::Size kWindow { 1200, 800 };

// Both values are in milliseconds. qt_anchor sets both to -1 when it got no measurement, which
// report turns into a ratio of 0.
struct Stats {
    double median = 0, worst = 0;
};

// Takes its own copy because it sorts. The list must not be empty, and for an even count the upper
// middle value is used: 300 frames give the 151st smallest.
Stats stats(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Paths shaped like a large monorepo's: several levels, varied names and extensions.
std::vector<std::string> repository_paths()
{
    const char* top[] = { "src", "lib", "tests", "docs", "tools", "third_party", "packages", "apps" };
    const char* area[] = { "core", "net", "ui", "storage", "auth", "search", "render", "io", "text", "sync" };
    const char* part[] = { "widgets", "model", "handlers", "internal", "util", "proto", "cache", "views" };
    const char* stem[] = { "widget", "parser", "buffer", "session", "client", "server", "index", "config", "layout",
        "theme", "command", "history" };
    const char* ext[] = { ".cpp", ".h", ".rs", ".ts", ".tsx", ".py", ".go", ".md", ".json", ".toml" };
    std::vector<std::string> paths;
    paths.reserve(kEntries);
    // The divisors make the directory levels turn over at different speeds, and the index in the
    // name keeps every path unique. For i = 1234 the picks are top[2], area[4], part[7], stem[10]
    // and ext[1], giving "tests/auth/views/command_1234.h".
    for (std::size_t i = 0; i < kEntries; ++i)
        paths.push_back(std::string(top[i % 8]) + "/" + area[(i / 8) % 10] + "/" + part[(i / 80) % 8] + "/"
            + stem[(i * 7) % 12] + "_" + std::to_string(i) + ext[(i / 3) % 10]);
    return paths;
}

// The process id in the name keeps two runs at the same time from writing to one file. The stream
// is flushed and closed on return, so a child started afterwards reads complete rows; the caller
// removes the file.
std::filesystem::path write_lines(const std::vector<std::string>& lines, const std::string& name)
{
    auto path = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".txt");
    std::ofstream out(path);
    for (const auto& line : lines)
        out << line << '\n';
    return path;
}

// Runs `argv` with its output thrown away; the wall time until it exits, in ms, and its
// standard output when `capture` is set.
double run(std::vector<std::string> argv, std::string* capture = nullptr)
{
    // These pointers refer to the strings in the by-value argv, which must not change until the
    // spawn is done. The closing null is how the child finds the end of its arguments.
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    int pipe_fds[2] = { -1, -1 };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (capture) {
        if (pipe(pipe_fds) != 0)
            return -1;
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The clock starts before the spawn, so the returned time includes starting the process as
    // well as its work.
    auto start = Clock::now();
    pid_t pid = 0;
    // A bare name such as "grep" is looked up in PATH, while a name with a slash is used as a
    // path. Failure comes back as the return value, not through errno.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    if (capture) {
        // The parent has to drop its copy of the write end, or read would never see the end of the
        // output and the loop below would hang.
        close(pipe_fds[1]);
        char buffer[256];
        // The pipe is drained before waitpid, since a child that fills the pipe would block while
        // the parent waited for it to exit.
        for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            capture->append(buffer, std::size_t(n));
        close(pipe_fds[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return ms_since(start);
}

// Queued work runs first and the frame is drawn after it, so a time taken around this call covers
// both.
void settle(gui::test::TestApp& t, const gui::test::TestWindow& window)
{
    t.run_until_parked();
    window.draw();
}

// Frames drawn while `scroll` moves down by `kStep` each.
Stats scroll_frames(const gui::test::TestWindow& window, const gui::ListScrollHandle& scroll)
{
    std::vector<double> frames;
    for (int i = 0; i < kFrames; ++i) {
        auto start = Clock::now();
        // The new position is worked out from the one read back, and the scroll, the refresh and
        // the draw all fall inside the timed span.
        scroll.set_scroll_top(scroll.scroll_top() + kStep);
        window.window().refresh();
        window.draw();
        frames.push_back(ms_since(start));
    }
    return stats(frames);
}

// The asset source is set before the window opens and ui::init runs after it; bench_variable_list
// follows the same order with a page builder of its own.
gui::test::TestWindow open_window(gui::test::TestApp& t)
{
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    auto window = kit::test::open_kit_window(
        t, [](gui::Window&, gui::App& app) { return gui::div().size_full().bg(kit::Theme::of(app).colors.background); },
        kWindow);
    ui::init(t.app());
    return window;
}

// The queries typed, one keystroke each, and cleared in one edit between words.
const std::vector<std::string> kWords { "widget_9", "src/ui", "PARSER", "sync/cache" };

// Holds the samples of both measurements together with the strings that grep_anchor must search to
// do comparable work.
struct FileSearchResult {
    Stats keystroke, frame;
    std::vector<std::string> queries; // every query the keystrokes searched
};

FileSearchResult bench_file_search(const std::vector<std::string>& paths)
{
    gui::test::TestApp t;
    auto window = open_window(t);
    std::vector<ui::search_file_palette::SearchFileEntry> entries;
    entries.reserve(paths.size());
    for (const auto& p : paths)
        entries.push_back({ p, p });
    auto palette = ui::search_file_palette::open_search_file_palette(window.window(), t.app(), std::move(entries),
        ui::search_file_palette::make_open_handler(
            [](std::string, gui::Window&, gui::App&) -> ui::search_file_palette::SearchFileResult { return {}; }));
    // Opening the palette and its first frames are settled here, outside the timed part.
    settle(t, window);
    settle(t, window);

    FileSearchResult result;
    std::vector<double> keystrokes;
    // The four words have 30 letters, and with one clearing edit each that makes 34 samples a
    // round, 102 in all. Queries are recorded in the first round only, as later rounds repeat
    // them, and grep_anchor runs its own three rounds.
    for (int round = 0; round < 3; ++round) {
        for (const auto& word : kWords) {
            for (std::size_t i = 0; i < word.size(); ++i) {
                auto start = Clock::now();
                // One byte is typed at a time, so the words must stay ASCII; a longer character
                // would be sent in pieces.
                window.simulate_text(word.substr(i, 1));
                settle(t, window);
                keystrokes.push_back(ms_since(start));
                if (round == 0)
                    result.queries.push_back(word.substr(0, i + 1));
            }
            // Selecting the text is left out of the sample; the clock starts at the deletion that
            // changes the query.
            window.simulate_keystrokes("ctrl-a");
            auto start = Clock::now();
            window.simulate_keystrokes("backspace"); // back to every path
            settle(t, window);
            keystrokes.push_back(ms_since(start));
            if (round == 0)
                result.queries.push_back("");
        }
    }
    result.keystroke = stats(keystrokes);

    // The last edit cleared the query, so the scrolling runs over the full list and not over a few
    // matches.
    result.frame = scroll_frames(window, palette.read(t.app()).list().read(t.app()).scroll_handle());
    return result;
}

// Rows like the GitHub lists': every third one taller (a pull request with labels).
struct MixedRows {
    std::vector<std::string> titles;
    std::size_t items_count() const { return titles.size(); }
    // These heights must equal those of MixedHeights in the Qt program, or the two lists would
    // show a different number of rows per frame. Rows 0, 3 and 6 are 80 px, the others 56 px, and
    // an index past the end has no height.
    float item_height(std::size_t i) const { return i >= titles.size() ? 0 : i % 3 == 0 ? 80 : 56; }
    std::optional<kit::ListItem> render_item(
        std::size_t i, gui::Window&, ui::variable_list::VariableListContext<MixedRows>& cx)
    {
        if (i >= titles.size())
            return std::nullopt;
        const auto& colors = kit::Theme::of(cx.app()).colors;
        return kit::list_item(gui::ElementId("bench-row", std::int64_t(i)))
            .h(gui::px(item_height(i)))
            .child(gui::v_flex()
                       .flex_1()
                       .min_w(gui::px(0))
                       .gap(gui::rems(0.25f))
                       .child(gui::div().truncate().child(titles[i]))
                       .child(gui::div()
                                  .text_size(gui::rems(0.75f))
                                  .text_color(colors.muted_foreground)
                                  .child("#" + std::to_string(i) + " opened 3 days ago by mona")));
    }
    gui::AnyElement render_empty(gui::Window&, ui::variable_list::VariableListContext<MixedRows>&)
    {
        return gui::div();
    }
    bool is_loading() const { return false; }
    // The titles are fixed, so a search has nothing to do and is finished at once.
    gui::Task<void> perform_search(const std::string&, gui::Window&, ui::variable_list::VariableListContext<MixedRows>&)
    {
        return gui::ready();
    }
    void set_selected_index(std::optional<std::size_t>) { }
};

Stats bench_variable_list(const std::vector<std::string>& titles)
{
    gui::test::TestApp t;
    std::optional<gui::Entity<ui::variable_list::VariableListState<MixedRows>>> state;
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    auto window = kit::test::open_kit_window(
        t,
        [&state](gui::Window&, gui::App& app) -> gui::AnyElement {
            auto page = gui::div().size_full().bg(kit::Theme::of(app).colors.background);
            // The window has to exist before the list state can be created, so the first page may
            // be built without a list. The builder holds `state` by reference, and the refresh
            // after the assignment lets it add the list.
            if (state)
                page.child(ui::variable_list::variable_list(*state));
            return page;
        },
        kWindow);
    ui::init(t.app());
    state = ui::variable_list::VariableListState<MixedRows>::create(MixedRows { titles }, window.window(), t.app());
    window.window().refresh();
    settle(t, window);

    return scroll_frames(window, state->read(t.app()).scroll_handle());
}

Stats grep_anchor(const std::filesystem::path& file, const std::vector<std::string>& queries)
{
    std::vector<double> times;
    // Each query starts a new grep, so process start and reading the file are part of every
    // sample. The "--" ends the options, so a query is taken as text whatever it begins with.
    for (int round = 0; round < 3; ++round)
        for (const auto& q : queries)
            times.push_back(run({ "grep", "-i", "-F", "--", q, file.string() }));
    return stats(times);
}

Stats qt_anchor(
    const std::filesystem::path& self_dir, const std::filesystem::path& rows, const std::string& mode, gui::Size view)
{
    std::string out;
    // The wall time returned by run is ignored, since the child times its own frames and prints
    // the result. Sizes are sent as whole numbers because it reads them with atoi.
    run({ (self_dir / "ui_bench_qt_list").string(), rows.string(), mode, std::to_string(kFrames),
            std::to_string(int(kStep)), std::to_string(int(view.width)), std::to_string(int(view.height)) },
        &out);
    Stats s;
    // A child that could not start or printed no pair of numbers ends here, and report then still
    // prints a line.
    if (std::sscanf(out.c_str(), "%lf %lf", &s.median, &s.worst) != 2)
        return { -1, -1 };
    return s;
}

void report(const char* what, Stats ours, const char* anchor_name, Stats anchor)
{
    // The ratio is our median over the anchor's: 3 ms against 6 ms prints 0.50, so below 1 means
    // ours is faster.
    std::printf("%-58s ours %7.2f ms (worst %6.2f) | %-14s %7.2f ms (worst %6.2f) | ratio %.2f\n", what, ours.median,
        ours.worst, anchor_name, anchor.median, anchor.worst, anchor.median > 0 ? ours.median / anchor.median : 0.0);
}

} // namespace

int main(int, char** argv)
{
    // The Qt program is looked for beside this one, so start the benchmark by its path; a bare
    // name would resolve against the current directory.
    const auto self_dir = std::filesystem::absolute(argv[0]).parent_path();
    auto paths = repository_paths();
    auto paths_file = write_lines(paths, "ui-bench-paths");

    FileSearchResult search = bench_file_search(paths);
    report("file search, keystroke to frame (100,000 paths)", search.keystroke, "grep -i -F",
        grep_anchor(paths_file, search.queries));
    // The palette's list is 624 px wide and 512 px high at most, less its search field.
    report("file search, frame while scrolling", search.frame, "Qt QListView",
        qt_anchor(self_dir, paths_file, "uniform", { 624, 477 }));

    std::vector<std::string> titles;
    titles.reserve(kEntries);
    // 7919 shares no factor with 100,000, so each path is used exactly once but neighbours come
    // from far apart: row 1 takes path 7919 and row 13 takes path 2947.
    for (std::size_t i = 0; i < kEntries; ++i)
        titles.push_back(paths[(i * 7919) % kEntries] + ": update the handling of edge cases");
    auto titles_file = write_lines(titles, "ui-bench-titles");
    report("variable list, frame while scrolling (100,000 mixed rows)", bench_variable_list(titles), "Qt QListView",
        qt_anchor(self_dir, titles_file, "variable", kWindow));

    // Both files go only now, after the last child that reads them has exited.
    std::filesystem::remove(paths_file);
    std::filesystem::remove(titles_file);
    return 0;
}
