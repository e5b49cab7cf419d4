// What a user waits for on the Git page, beside `git status` on the same tree:
//
// - opening the page on a 50,000-file repository with 200 changed files until the first
//   frame that shows the changes list, beside `git --no-optional-locks status
//   --porcelain=v2` run once;
// - the CPU time of one poll that finds nothing new, beside the CPU time of that git
//   status as a process;
// - a frame of the changes list scrolling through 1,000 entries (target: under 4 ms);
// - a frame where the pointer moves between two rows of that list (target: under 1 ms),
//   with unchanged views reused and with every view rendered.
//
// Frames are timed whole: the scene, rasterised and copied to a window. The repositories
// are removed at the end, also when the run is interrupted; a failed removal is said.
//
// Run a release build: build/release/bench/git_page/git_page_bench

#include "bench_support.h"

#include "bench/support/frame_presenter.h"

#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "pages/git_page/git_page.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "workspace/config/config_store.h"
#include "workspace/stores/active_local_repo_store.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using git_bench::Clock;
using git_bench::cpu_ms;
using git_bench::median;
using git_bench::ms_since;
using workspace::git_page::GitPage;

const std::vector<std::string> kGitStatus { "status", "--porcelain=v2" };

// A committed tree of `files` files in folders of 100, then `changed` of them rewritten.
std::string make_tree(int files, int changed)
{
    std::string dir = git_bench::make_scratch_dir();
    git_bench::run_git_or_die(dir, { "init", "-q", "-b", "main" });
    for (int i = 0; i < files; ++i)
        git_bench::write_file(fmt::format("{}/dir{:04}/file{:03}.txt", dir, i / 100, i % 100), fmt::format("{}\n", i));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    git_bench::run_git_or_die(dir, { "add", "-A" });
    git_bench::run_git_or_die(dir, { "commit", "-q", "-m", "base" });
    for (int i = 0; i < changed; ++i) {
        int n = i * (files / changed);
        git_bench::write_file(fmt::format("{}/dir{:04}/file{:03}.txt", dir, n / 100, n % 100), "changed\n");
    }
    return dir;
}

struct PageWindow {
    gui::test::TestApp t;
    std::optional<gui::test::TestWindow> window;
    std::optional<gui::Entity<GitPage>> page;
    // Frames are timed whole: the scene, rasterised and copied to a window.
    std::optional<bench::FramePresenter> presenter;

    explicit PageWindow()
    {
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        workspace::ActiveLocalRepoStore::install(t);
    }
    // Opens the page on the most recent repository; returns the ms until the first frame
    // that shows `rows` changes.
    double open(std::size_t rows)
    {
        presenter.emplace(gui::Size { 1200, 800 });
        auto start = Clock::now();
        window.emplace(kit::test::open_kit_window(t,
            [this](gui::Window& window, gui::App& app) -> gui::AnyElement {
                if (!page)
                    page = GitPage::create(window, app);
                return gui::view(*page);
            },
            { 1200, 800 }));
        while (page->read(t).status().entries.size() != rows) {
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        window->draw();
        presenter->present(window->scene());
        return ms_since(start);
    }
};

} // namespace

int main()
{
    git_bench::isolate_environment();
    std::string config = git_bench::make_scratch_dir();
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("SHELL", "/bin/true", 1);

    std::printf("Generating a 50,000-file tree with 200 changes...\n");
    std::string big = make_tree(50'000, 200);
    (void)git_bench::time_git(big, kGitStatus); // warm the page cache for both sides

    std::vector<double> open_times, git_times;
    for (int round = 0; round < 5; ++round) {
        workspace::config::ConfigStore::persist_recent_repository(big);
        PageWindow page;
        open_times.push_back(page.open(200));
        git_times.push_back(git_bench::time_git(big, kGitStatus));
    }
    double open = median(open_times), git = median(git_times);
    std::printf("open page to first list frame: %.1f ms   git status: %.1f ms   ratio %.2f\n", open, git, open / git);

    std::vector<double> poll_cpu, git_cpu;
    workspace::git_page::StatusPollRequest request { big, false, std::nullopt, true, 0 };
    for (int round = 0; round < 7; ++round) {
        double before = cpu_ms(RUSAGE_SELF);
        (void)workspace::git_page::take_poll_snapshot(request);
        poll_cpu.push_back(cpu_ms(RUSAGE_SELF) - before);
        before = cpu_ms(RUSAGE_CHILDREN);
        (void)git_bench::time_git(big, kGitStatus);
        git_cpu.push_back(cpu_ms(RUSAGE_CHILDREN) - before);
    }
    std::vector<double> status_cpu;
    for (int round = 0; round < 7; ++round) {
        double before = cpu_ms(RUSAGE_SELF);
        (void)git::status::list_repo_status(big);
        status_cpu.push_back(cpu_ms(RUSAGE_SELF) - before);
    }
    std::printf("  of which the status listing alone: %.1f ms CPU\n", median(status_cpu));
    double poll = median(poll_cpu), anchor = median(git_cpu);
    std::printf(
        "poll without changes, CPU: %.1f ms   git status CPU: %.1f ms   ratio %.2f\n", poll, anchor, poll / anchor);

    std::printf("Generating 1,000 changed files...\n");
    std::string wide = make_tree(2'000, 1'000);
    workspace::config::ConfigStore::persist_recent_repository(wide);
    PageWindow page;
    page.open(1'000);
    const auto& scroll = page.page->read(page.t).file_list().read(page.t).scroll_handle();
    std::vector<double> scene_ms;
    auto frames = git_bench::spread(git_bench::time_each(300, [&] {
        const auto start = Clock::now();
        // Asked for as the wheel and the scroll bar ask for it.
        scroll.set_scroll_top(std::fmod(scroll.scroll_top() + 37.f, 30'000.f));
        page.window->window().redraw_scrolled();
        page.window->draw();
        scene_ms.push_back(ms_since(start));
        page.presenter->present(page.window->scene());
    }));
    std::printf("changes list of 1,000 scrolling: median whole frame %.2f ms, worst %.2f ms (target < 4 ms); the scene "
                "alone %.2f ms\n",
        frames.median, frames.worst, median(scene_ms));

    // The pointer moving between two rows of the list: one element changes. Timed with the
    // views that did not change reusing their last frame, and with every view rendered.
    for (const bool reuse : { true, false }) {
        page.window->window().set_view_caching(reuse);
        std::vector<double> hover_scene_ms;
        int step = 0;
        auto hovers = git_bench::spread(git_bench::time_each(300, [&] {
            const gui::Point at { 200, ++step % 2 ? 210.f : 242.f };
            const auto start = Clock::now();
            page.window->window().dispatch_mouse_move({ at, std::nullopt, {} });
            page.window->draw();
            hover_scene_ms.push_back(ms_since(start));
            page.presenter->present(page.window->scene());
        }));
        std::printf("hover moving between two rows (%s): median whole frame %.2f ms, worst %.2f ms (target < 1 ms); "
                    "the scene alone %.2f ms\n",
            reuse ? "unchanged views reused" : "every view rendered", hovers.median, hovers.worst,
            median(hover_scene_ms));
    }
    return 0;
}
