// What a user waits for in the issue sheet with an issue of 1,000 comments and 200
// distinct code links (fake backend on loopback):
//
// - the sheet painted after the issue's answer (target: under 300 ms), beside the
//   request and its JSON alone;
// - a frame of the comments scrolling (target: under 4 ms);
// - a frame of the resize handle being dragged (target: under 4 ms).
//
// Run a release build: build/release/bench/github_repo_page/issue_sheet_bench

#include "bench_support.h"

#include "gui/executor.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using git_bench::Clock;
using git_bench::median;
using git_bench::ms_since;
using workspace::github_repo_page::GithubIssueDetailsSheetView;
using workspace::github_repo_page::GithubRepoPage;
using Page = GithubRepoPage;
namespace world = test_support::world;

constexpr int kComments = 1'000;
constexpr int kLinks = 200;

// Issue #17 of acme/widgets with `kComments` comments, every fifth one holding a code
// link of its own (`kLinks` in all) and some Markdown.
std::string big_issue()
{
    nlohmann::json comments = nlohmann::json::array();
    for (int i = 0; i < kComments; ++i) {
        std::string body = fmt::format("Comment {} on the retry loop: the **backoff** doubles each time, see #{}.\n\n"
                                       "- attempt {}\n- waited `{} ms`\n",
            i, 1 + i % 30, i % 7, 100 * (i % 9));
        if (i % 5 == 0) {
            const int link = i / 5;
            body += fmt::format("\nhttps://github.com/acme/widgets/blob/main/src/fetch.rs#L{}-L{}\n", 1 + link % 10,
                1 + link % 10 + link / 10);
        }
        comments.push_back({ { "id", 100000 + i }, { "body", body }, { "created_at", "2025-02-12T09:00:00Z" },
            { "updated_at", "2025-02-12T09:00:00Z" },
            { "user", { { "login", i % 3 == 0 ? "mira-dev" : "jonas-k" } } } });
    }
    nlohmann::json issue = { { "id", 2000017 }, { "number", 17 }, { "title", "Fetcher retries forever on 503" },
        { "body", "When the upstream answers 503 the fetcher retries without limit." }, { "state", "open" },
        { "state_reason", nullptr }, { "created_at", "2025-02-11T15:30:00Z" }, { "updated_at", "2025-03-04T18:00:00Z" },
        { "closed_at", nullptr }, { "labels", nlohmann::json::array() }, { "user", { { "login", "jonas-k" } } },
        { "repository", { { "owner", "acme" }, { "repo", "widgets" } } }, { "comments", comments } };
    return nlohmann::json { { "issue", issue } }.dump();
}

class Bench : public test_support::PageTest<GithubRepoPage> {
public:
    void TestBody() override { }

    void open()
    {
        backend();
        backend().respond("GET", "/github/repos/acme/widgets/issues/17", 200, big_issue());
        workspace::WorkspaceApi::get(t).set_bearer_token(std::string(world::kToken));
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        workspace::User user;
        user.github_login = std::string(world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        open_page({ 1400, 900 });
        workspace::GithubRepoPageHandle::show_with_target(
            t, "acme", "widgets", workspace::RepoIssueListTarget { 17, std::nullopt });
        settle();
    }

    gui::Entity<GithubIssueDetailsSheetView> sheet() { return *state().issue_sheet.upgrade(); }

    // From the load's start until the answer is applied and painted, without waiting for
    // the code fetches it starts.
    double load_until_painted()
    {
        auto start = Clock::now();
        sheet().update(t, [](GithubIssueDetailsSheetView& v, auto& cx) { v.load_issue("acme", "widgets", 17, cx); });
        while (sheet().read(t).loading) {
            gui::Dispatcher::current()->drain_foreground();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        window->window().draw_if_dirty();
        return ms_since(start);
    }

    void run();
};

void Bench::run()
{
    open();
    settle();
    const auto& view = sheet().read(t);
    std::printf("issue #17: %zu comments, %zu distinct code links fetched\n", view.issue->comments.size(),
        view.code_reference_previews.size());

    const workspace::api::ApiClient client = workspace::WorkspaceApi::get(t);
    std::vector<double> answers;
    std::vector<double> loads;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        (void)client.fetch_github_repository_issue_details("acme", "widgets", 17);
        answers.push_back(ms_since(start));
        loads.push_back(load_until_painted());
        settle(); // the code fetches, outside the timing
    }
    std::printf("sheet loaded until painted: median %.1f ms; the request and its JSON alone: median %.1f ms; after "
                "the answer: %.1f ms (target < 300 ms)\n",
        median(loads), median(answers), median(loads) - median(answers));

    // Scrolling down the comments and back.
    const auto list = window->find("github-issue-details-sheet-scroll");
    const gui::Point centre = list->bounds.center();
    float step = -240;
    float offset = 0;
    auto scroll_frames = git_bench::spread(git_bench::time_each(300, [&] {
        if (offset < -60'000 || offset > 0)
            step = -step;
        offset += step;
        window->simulate_scroll(centre, { 0, step });
    }));
    std::printf("comments scrolling: median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", scroll_frames.median,
        scroll_frames.worst);

    // Dragging the resize handle back and forth.
    window->simulate_drag_start("github-repo-issue-sheet-resize-handle-17");
    int round = 0;
    auto drag_frames = git_bench::spread(git_bench::time_each(200, [&] {
        const float x = 250 + float((round++ * 37) % 500);
        window->simulate_drag_over_at({ x, 400 });
    }));
    window->simulate_drop();
    std::printf("resize handle dragged: median frame %.2f ms, worst %.2f ms (target < 4 ms); width now %.0f px\n",
        drag_frames.median, drag_frames.worst, state().issue_sheet_width);
}

} // namespace

int main()
{
    git_bench::isolate_environment();
    Bench bench;
    bench.run();
    return 0;
}
