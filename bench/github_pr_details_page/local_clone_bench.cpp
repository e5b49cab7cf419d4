// The local clone's unchanged files with a clone of 200,000 files (fake backend on
// loopback for the pull request):
//
// - listing the clone's HEAD tree (on the blocking pool, never on the UI thread);
// - the Changes tree rebuilt and painted once the list has arrived (target: under 300 ms);
// - a frame of that tree scrolling (target: under 4 ms);
// - searching the unchanged files' contents against `git grep` over the same HEAD (target:
//   no slower, ratio from the same run).
//
// Run a release build: build/release/bench/github_pr_details_page/local_clone_bench

#include "bench_support.h"

#include "git/staging.h"
#include "pages/github_pr_details_page/changed_files.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>

namespace {

using git_bench::Clock;
using git_bench::ms_since;
using workspace::github_pr_details_page::GithubPrDetailsPage;
using Page = GithubPrDetailsPage;

constexpr int kFiles = 200'000;
constexpr std::string_view kBranch = "feature/retry-budget";

// One commit of `kFiles` small files in 2,000 folders, written with fast-import (no
// working tree: the unchanged files are read from HEAD).
std::pair<std::string, std::string> make_clone()
{
    git_bench::isolate_environment();
    std::string dir = git_bench::make_scratch_dir();
    git_bench::run_git_or_die(dir, { "init", "-q", "-b", std::string(kBranch) });
    const std::string stream_path = dir + "/.git/import-stream";
    {
        std::ofstream stream(stream_path);
        stream << "commit refs/heads/" << kBranch << "\ncommitter Bench <bench@example.com> 1700000000 +0000\n"
               << "data 5\nfiles\n";
        for (int i = 0; i < kFiles; ++i) {
            const std::string content
                = fmt::format("// module {}\npub fn value_{}() -> u32 {{ {} }}\n", i, i, i % 97 == 0 ? 4242 : i % 89);
            stream << "M 100644 inline src/m" << i % 2000 << "/f" << i << ".rs\ndata " << content.size() << "\n"
                   << content << "\n";
        }
    }
    const std::string command = fmt::format("git -C '{}' fast-import --quiet < '{}'", dir, stream_path);
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "fast-import failed\n");
        std::exit(1);
    }
    std::string head = git_bench::run_git_or_die(dir, { "rev-parse", "HEAD" });
    while (!head.empty() && (head.back() == '\n' || head.back() == '\r'))
        head.pop_back();
    return { dir, head };
}

class Bench : public test_support::PageTest<GithubPrDetailsPage> {
public:
    void TestBody() override { }

    double frame()
    {
        window->window().refresh();
        auto start = Clock::now();
        window->draw();
        return ms_since(start);
    }

    void run()
    {
        const auto [dir, head] = std::async(std::launch::async, make_clone).get();
        backend();
        workspace::WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        workspace::User user;
        user.github_login = std::string(test_support::world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        // The pull request's head is the clone's.
        auto details = test_support::world::answer("GET", "/github/pr/42?org=acme&repo=widgets");
        auto body = nlohmann::json::parse(details.body);
        body["pullRequest"]["head_ref_name"] = std::string(kBranch);
        body["pullRequest"]["head_sha"] = head;
        backend().respond("GET", "/github/pr/42", details.status, body.dump());
        open_page({ 1400, 900 });
        workspace::GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, workspace::GithubPrOpenTarget { .open_changes = true });
        settle();
        // The clone as the Git page would report it: at the pull request's head.
        workspace::ActiveLocalRepoStore::set(t,
            workspace::ActiveLocalRepo {
                dir, std::string("acme"), std::string("widgets"), std::string(kBranch), head, false });

        // The list alone, as the pool runs it.
        std::vector<double> listings;
        for (int round = 0; round < 3; ++round) {
            auto start = Clock::now();
            auto files = std::async(std::launch::async, [&] { return git::status::list_repo_head_files(dir); }).get();
            listings.push_back(ms_since(start));
            if (!files || files->size() != std::size_t(kFiles)) {
                std::fprintf(stderr, "listing failed\n");
                std::exit(1);
            }
        }
        std::printf("%d files listed from HEAD on the pool: median %.0f ms (the UI thread waits for none of it)\n",
            kFiles, git_bench::median(listings));

        auto start = Clock::now();
        on_page([](Page& page, auto& cx) { page.changes_tab().set_show_local_project_files(page, true, cx); });
        settle();
        const double shown = ms_since(start);
        std::printf("unchanged files switched on until painted (listing included): %.0f ms; %zu rows listed\n", shown,
            state().changes_tab().state().local_project_tree.size());

        // The UI thread's part once the list is in: the tree rebuilt and painted.
        std::vector<double> rebuilds;
        for (int round = 0; round < 5; ++round) {
            auto begin = Clock::now();
            on_page([](Page& page, auto& cx) { page.changes_tab().sync_changes_tree_state(page, cx); });
            window->draw();
            rebuilds.push_back(ms_since(begin));
        }
        const auto rebuilt = git_bench::spread(rebuilds);
        std::printf("tree of %zu paths rebuilt and painted: median %.0f ms, worst %.0f ms (target < 300 ms)\n",
            state().changes_tab().visible_tree_paths().size(), rebuilt.median, rebuilt.worst);

        const auto& tree_scroll = state().changes_tab().tree_state().read(t).scroll_handle();
        auto frames = git_bench::spread(git_bench::time_each(200, [&] {
            tree_scroll.set_scroll_top(std::fmod(tree_scroll.scroll_top() + 37.f, 60'000.f));
            frame();
        }));
        std::printf(
            "tree scrolling: median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", frames.median, frames.worst);

        // Content search of the unchanged files beside `git grep` over the same HEAD.
        workspace::github_pr_details_page::TreeSearchInput input;
        input.query = "4242";
        input.scope = state().changes_tab().visible_tree_paths();
        input.local_repo_path = dir;
        input.search_texts = std::make_shared<workspace::github_pr_details_page::SearchTextCache>();
        input.cancel = std::make_shared<std::atomic<bool>>(false);
        std::vector<double> ours, git;
        std::size_t matches = 0;
        for (int round = 0; round < 3; ++round) {
            auto begin = Clock::now();
            auto result = std::async(std::launch::async, [&] {
                return workspace::github_pr_details_page::perform_tree_text_search(input,
                    [](auto, auto, auto, auto) { return workspace::api::ApiResult<std::optional<std::string>>(); });
            }).get();
            ours.push_back(ms_since(begin));
            matches = result.matches.size();
            git.push_back(std::async(std::launch::async, [&] {
                return git_bench::time_git(dir, { "grep", "-I", "-i", "-l", "-F", "4242", "HEAD" });
            }).get());
        }
        const double ours_median = git_bench::median(ours);
        const double git_median = git_bench::median(git);
        std::printf("content search over %zu files (%zu matches): median %.0f ms; git grep over HEAD %.0f ms "
                    "(ratio %.2f, target <= 1)\n",
            input.scope.size(), matches, ours_median, git_median, ours_median / git_median);
    }
};

} // namespace

int main()
{
    Bench bench;
    bench.run();
    return 0;
}
