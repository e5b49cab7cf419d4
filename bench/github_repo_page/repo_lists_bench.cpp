// The repository page's Pull Requests and Issues tabs with 1,000 loaded rows in each list
// (the fake backend answers every state with one page of 1,000, served on loopback):
//
// - a keystroke in each tab's search until painted (target: under 16 ms);
// - a frame of each list scrolling (target: under 4 ms);
// - a filter change: every list marked loading before the next frame, timed.
//
// Run a release build: build/release/bench/github_repo_page/repo_lists_bench

#include "bench_support.h"

#include "pages/github_repo_page/github_repo_page.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

using git_bench::Clock;
using git_bench::ms_since;
using nlohmann::json;
using workspace::github_repo_page::GithubRepoPage;
using Page = GithubRepoPage;
namespace rp = workspace::github_repo_page;

constexpr int kRows = 1'000;

json labels_for(int n)
{
    if (n % 3 == 0)
        return json::array();
    return json::array({ { { "name", fmt::format("area-{}", n % 17) }, { "color", "0e8a16" } },
        { { "name", "bug" }, { "color", "d73a4a" } } });
}

// One page of `kRows` pull requests in `state` ("open", "merged" or "closed").
std::string pull_requests(std::string_view state)
{
    json items = json::array();
    for (int i = 0; i < kRows; ++i) {
        const int n = (state == "open" ? 0 : state == "merged" ? 1 : 2) * kRows + i + 1;
        items.push_back({ { "number", n }, { "title", fmt::format("Pull request {} about item {}", n, n % 97) },
            { "state", state == "open" ? "open" : "closed" }, { "created_at", "2025-03-01T10:00:00Z" },
            { "updated_at", "2025-03-02T10:00:00Z" },
            { "merged_at", state == "merged" ? json("2025-03-02T10:00:00Z") : json(nullptr) },
            { "closed_at", state == "open" ? json(nullptr) : json("2025-03-02T10:00:00Z") }, { "draft", false },
            { "comments_count", n % 5 }, { "author", { { "login", fmt::format("dev-{}", n % 41) } } },
            { "labels", labels_for(n) }, { "repository", { { "owner", "acme" }, { "repo", "atlas" } } } });
    }
    return json {
        { "pullRequests", items }, { "pullRequestCount", kRows }, { "page", 1 }, { "perPage", kRows },
        { "totalPages", 1 }
    }.dump();
}

// One page of `kRows` issues: open ones, or closed ones half completed, half not planned.
std::string issues(bool open)
{
    json items = json::array();
    for (int i = 0; i < kRows; ++i) {
        const int n = (open ? 0 : kRows) + i + 1;
        items.push_back({ { "id", n }, { "number", n }, { "title", fmt::format("Issue {} about item {}", n, n % 97) },
            { "state", open ? "open" : "closed" },
            { "state_reason", open ? json(nullptr) : json(i % 2 ? "completed" : "not_planned") },
            { "created_at", "2025-03-01T10:00:00Z" }, { "updated_at", "2025-03-02T10:00:00Z" },
            { "labels", labels_for(n) }, { "comments_count", n % 4 },
            { "user", { { "login", fmt::format("dev-{}", n % 41) } } },
            { "repository", { { "owner", "acme" }, { "repo", "atlas" } } } });
    }
    return json {
        { "issues", items }, { "issueCount", kRows }, { "page", 1 }, { "perPage", kRows }, { "totalPages", 1 }
    }.dump();
}

class Bench : public test_support::PageTest<GithubRepoPage> {
public:
    void TestBody() override { }

    void open()
    {
        backend({ .world = test_support::world::Size::large });
        for (const char* state : { "open", "merged", "closed" })
            backend().respond(
                "GET", fmt::format("/github/repos/acme/atlas/pr?state={}&page=1", state), 200, pull_requests(state));
        backend().respond("GET", "/github/repos/acme/atlas/issues?state=open&page=1", 200, issues(true));
        backend().respond("GET", "/github/repos/acme/atlas/issues?state=closed&page=1", 200, issues(false));
        workspace::WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        workspace::User user;
        user.github_login = std::string(test_support::world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        open_page({ 1400, 900 });
        workspace::GithubRepoPageHandle::show_with_target(t, "acme", "atlas", workspace::RepoPullRequestListTarget {});
        settle();
    }

    double frame()
    {
        window->window().refresh();
        auto start = Clock::now();
        window->draw();
        return ms_since(start);
    }

    // Times each letter of `text` typed into the focused field until painted.
    std::vector<double> type(std::string_view text)
    {
        std::vector<double> times;
        for (char letter : text) {
            auto start = Clock::now();
            window->simulate_text(std::string(1, letter));
            window->draw();
            times.push_back(ms_since(start));
        }
        return times;
    }

    template<typename State> void scroll(const char* what, const gui::Entity<State>& list)
    {
        const auto& handle = list.read(t).scroll_handle();
        auto frames = git_bench::spread(git_bench::time_each(200, [&] {
            handle.set_scroll_top(std::fmod(handle.scroll_top() + 397.f, 60'000.f));
            frame();
        }));
        std::printf("%s: %zu rows, scrolling median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", what,
            list.read(t).delegate().rows().size(), frames.median, frames.worst);
    }

    void run();
};

void Bench::run()
{
    open();
    const auto& c = state().list_controls;

    scroll("pull requests, Open", c.pull_request_lists[0]);
    window->simulate_click("github-repo-pr-search");
    settle();
    auto search = git_bench::spread(type("item 9"));
    std::printf("pull-request search over 3 x %d rows: median keystroke %.1f ms, worst %.1f ms (target < 16 ms)\n",
        kRows, search.median, search.worst);
    window->simulate_keystrokes("ctrl-a backspace");
    settle();

    // A filter change: every list is marked loading within the update, so the next frame
    // draws the placeholders. (The harness's draw waits for the calls in flight, so the
    // frame itself cannot be timed with the fetch still running.)
    std::vector<double> changes;
    bool loading_marked = true;
    for (int round = 0; round < 6; ++round) {
        auto start = Clock::now();
        on_page([&](Page& page, auto& cx) {
            if (round % 2 == 0)
                page.add_pull_request_filter_token(rp::RepoFilterTokenKind::Labels, "bug", cx);
            else
                page.clear_pull_request_filters(cx);
        });
        changes.push_back(ms_since(start));
        for (const auto& list : c.pull_request_lists)
            loading_marked = loading_marked && list.read(t).delegate().is_loading();
        settle();
    }
    auto change = git_bench::spread(changes);
    std::printf("filter change until every list is marked loading: median %.2f ms, worst %.2f ms; marked: %s\n",
        change.median, change.worst, loading_marked ? "yes" : "NO");

    on_page([&](Page& page, auto& cx) { page.set_active_tab(rp::kIssuesTab, window->window(), cx); });
    settle();
    scroll("issues, Open", c.issue_lists[0]);
    window->simulate_click("github-repo-issue-search");
    settle();
    auto issue_search = git_bench::spread(type("item 9"));
    std::printf("issue search over 2 x %d rows: median keystroke %.1f ms, worst %.1f ms (target < 16 ms)\n", kRows,
        issue_search.median, issue_search.worst);
}

} // namespace

int main()
{
    git_bench::isolate_environment();
    Bench bench;
    bench.run();
    return 0;
}
