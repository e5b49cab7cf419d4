// The Git page's history sidebar and branch dropdown on a large repository, beside the
// git program a user would otherwise run on the same repository:
//
// - 100,000 commits (refs packed and git's commit-graph written, as `git gc` leaves them):
//   from switching the sidebar to History until the frame that shows the tree (target:
//   under 100 ms), beside `git log --graph --oneline -200`;
// - a frame of the history tree scrolling (target: under 4 ms), beside the same git log;
// - 5,000 branches: one keystroke typed into the open branch dropdown until its frame is
//   drawn (target: under 16 ms), beside `git branch --list '*<query>*'`.
//
// Frames are timed whole: the scene, rasterised and copied to a window. Repositories are
// generated with `git fast-import` in a temporary folder and removed at the end, also
// when the run is interrupted; a failed removal is said.
// Run a release build: build/release/bench/git_page/history_branches_bench

#include "bench_support.h"

#include "bench/support/frame_presenter.h"

#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "pages/git_page/git_page.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"
#include "workspace/stores/active_local_repo_store.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using git_bench::Clock;
using git_bench::median;
using git_bench::ms_since;
using git_bench::time_git;
using workspace::git_page::GitPage;
using workspace::git_page::GitSidebarMode;

// A linear history of `commits` commits, each rewriting one of 100 files, and
// `branches` branches spread over it, written with git fast-import.
std::string make_repository(int commits, int branches)
{
    std::string dir = git_bench::make_scratch_dir();
    git_bench::run_git_or_die(dir, { "init", "-q", "-b", "main" });
    std::string command = fmt::format("git -C '{}' fast-import --quiet", dir);
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) {
        std::fprintf(stderr, "git fast-import did not start\n");
        std::exit(1);
    }
    std::string chunk;
    for (int i = 1; i <= commits; ++i) {
        std::string message = fmt::format("Change {} of file {}", i, i % 100);
        std::string content = fmt::format("line {}\n", i);
        chunk += fmt::format("commit refs/heads/main\nmark :{}\ncommitter Bench <bench@example.com> {} +0000\n"
                             "data {}\n{}\n",
            i, 1'600'000'000 + i, message.size(), message);
        if (i > 1)
            chunk += fmt::format("from :{}\n", i - 1);
        chunk += fmt::format("M 100644 inline dir/file{:02}.txt\ndata {}\n{}\n", i % 100, content.size(), content);
        if (chunk.size() > (1 << 20)) {
            std::fwrite(chunk.data(), 1, chunk.size(), pipe);
            chunk.clear();
        }
    }
    for (int b = 0; b < branches; ++b)
        chunk += fmt::format(
            "reset refs/heads/team-{:02}/feature-{:04}\nfrom :{}\n\n", b % 40, b, 1 + (b * 7919) % commits);
    std::fwrite(chunk.data(), 1, chunk.size(), pipe);
    if (::pclose(pipe) != 0) {
        std::fprintf(stderr, "git fast-import failed\n");
        std::exit(1);
    }
    git_bench::run_git_or_die(dir, { "reset", "-q", "--hard" });
    // What `git gc` leaves: packed refs and the commit-graph.
    git_bench::run_git_or_die(dir, { "pack-refs", "--all" });
    git_bench::run_git_or_die(dir, { "commit-graph", "write", "--reachable" });
    return dir;
}

struct PageWindow {
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<GitPage>> page;
    // Frames are timed whole: the scene, rasterised and copied to a window.
    std::optional<bench::FramePresenter> presenter;

    PageWindow()
    {
        presenter.emplace(gui::Size { 1200, 800 });
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        workspace::ActiveLocalRepoStore::install(t);
        window.emplace(kit::test::open_kit_window(t,
            [this](gui::Window& window, gui::App& app) -> gui::AnyElement {
                if (!page)
                    page = GitPage::create(window, app);
                return gui::view(*page);
            },
            { 1200, 800 }));
        settle_until([&] { return !page->read(t).status_refreshing() && !page->read(t).branches_loading(); });
    }
    template<typename F> void settle_until(F done)
    {
        for (;;) {
            t.run_until_parked();
            if (done())
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        window->draw();
        presenter->present(window->scene());
    }
};

} // namespace

int main()
{
    git_bench::isolate_environment();
    std::string config = git_bench::make_scratch_dir();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("SHELL", "/bin/true", 1);
    workspace::register_actions();

    std::printf("Generating 100,000 commits and 5,000 branches with git fast-import...\n");
    auto generated = Clock::now();
    std::string repo = make_repository(100'000, 5'000);
    std::printf("  generated in %.1f s\n", ms_since(generated) / 1000);
    std::vector<std::string> git_log { "log", "--graph", "--oneline", "-200" };
    (void)time_git(repo, git_log); // warm the page cache for both sides
    workspace::config::ConfigStore::persist_recent_repository(repo);

    // History: switching to it until the frame that shows the tree.
    std::vector<double> open_times, log_times;
    for (int round = 0; round < 7; ++round) {
        PageWindow w;
        auto start = Clock::now();
        w.page->update(w.t, [&](GitPage& p, gui::Context<GitPage>& cx) {
            p.set_sidebar_mode(GitSidebarMode::History, w.window->window(), cx);
        });
        w.settle_until([&] { return !w.page->read(w.t).history().loading(); });
        open_times.push_back(ms_since(start));
        if (!w.window->find("git-history-tree") || w.page->read(w.t).history().commits().size() != 200) {
            std::fprintf(stderr, "the history tree did not show 200 commits\n");
            return 1;
        }
        log_times.push_back(time_git(repo, git_log));
    }
    const double open = median(open_times), log = median(log_times);
    std::vector<double> list_times, revision_times;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        (void)git::history::list_commit_history(repo, 200);
        list_times.push_back(ms_since(start));
        start = Clock::now();
        (void)git::history::current_history_revision(repo);
        revision_times.push_back(ms_since(start));
    }
    std::printf("  of which reading 200 commits: %.1f ms, the history revision: %.1f ms\n", median(list_times),
        median(revision_times));
    std::printf("history first page painted: %.1f ms (target < 100 ms)   git log --graph -200: %.1f ms   ratio %.2f\n",
        open, log, open / log);

    // Scrolling the tree, with every tenth commit expanded and its files loaded.
    {
        PageWindow w;
        w.page->update(w.t, [&](GitPage& p, gui::Context<GitPage>& cx) {
            p.set_sidebar_mode(GitSidebarMode::History, w.window->window(), cx);
        });
        w.settle_until([&] { return !w.page->read(w.t).history().loading(); });
        const auto& commits = w.page->read(w.t).history().commits();
        w.page->update(w.t, [&](GitPage& p, gui::Context<GitPage>& cx) {
            for (std::size_t i = 0; i < commits.size(); i += 10)
                p.history().queue_commit_files_load(commits[i].id, w.window->window(), cx);
        });
        w.window->draw();
        w.settle_until([&] { return w.page->read(w.t).history().state().loaded_files.size() == 20; });
        auto tree = *w.page->read(w.t).history().state().tree;
        tree.update(w.t, [](kit::TreeState& s, gui::Context<kit::TreeState>& cx) {
            for (std::size_t row = 0; row < s.entries().size(); ++row)
                if (s.entries()[row].item->children.size() == 1 && s.entries()[row].depth == 0) {
                    const auto& child = s.entries()[row].item->children.front();
                    if (child.id.starts_with("history-file:"))
                        s.set_expanded(row, true, cx);
                }
        });
        w.window->draw();
        const auto& scroll = tree.read(w.t).scroll_handle();
        w.presenter->present(w.window->scene());
        auto frames = git_bench::spread(git_bench::time_each(300, [&] {
            scroll.set_scroll_top(std::fmod(scroll.scroll_top() + 37.f, 5'000.f));
            w.window->window().refresh();
            w.window->draw();
            w.presenter->present(w.window->scene());
        }));
        const double frame = frames.median;
        std::printf("history tree scrolling: median whole frame %.2f ms, worst %.2f ms (target < 4 ms)   "
                    "git log --graph -200: %.1f ms   ratio %.3f\n",
            frame, frames.worst, log, frame / log);
    }

    // The branch dropdown: each keystroke of a query until its frame is drawn.
    {
        PageWindow w;
        if (w.page->read(w.t).branch_items().size() != 5'001) {
            std::fprintf(
                stderr, "expected 5,001 branches, the page lists %zu\n", w.page->read(w.t).branch_items().size());
            return 1;
        }
        std::vector<double> keys;
        for (int round = 0; round < 5; ++round) {
            w.window->simulate_click("git-header-branch-select");
            w.t.run_until_parked();
            w.window->draw();
            for (char c : std::string("team-17/feature-01")) {
                auto start = Clock::now();
                w.window->simulate_text(std::string(1, c));
                w.t.run_until_parked();
                w.window->draw();
                w.presenter->present(w.window->scene());
                keys.push_back(ms_since(start));
            }
            w.window->simulate_keystrokes("escape");
            w.t.run_until_parked();
            w.window->draw();
            // Clear the query for the next round.
            w.window->simulate_click("git-header-branch-select");
            w.t.run_until_parked();
            w.window->draw();
            for (int i = 0; i < 18; ++i)
                w.window->simulate_keystrokes("backspace");
            w.window->simulate_keystrokes("escape");
            w.t.run_until_parked();
            w.window->draw();
        }
        std::vector<double> anchor;
        for (int round = 0; round < 7; ++round)
            anchor.push_back(time_git(repo, { "branch", "--list", "*team-17/feature-01*" }));
        const auto spread = git_bench::spread(keys);
        const double key = spread.median, git = median(anchor);
        std::printf("branch dropdown, 5,000 branches: median keystroke %.2f ms, worst %.2f ms (target < 16 ms)   "
                    "git branch --list: %.1f ms   ratio %.2f\n",
            key, spread.worst, git, key / git);
    }
    return 0;
}
