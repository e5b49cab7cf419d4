// What a user waits for with many review comments and code links (fake backend on loopback):
//
// - a file with 500 review threads: one sync of the diff editor's comments (rows, anchors,
//   previews) (target: under 16 ms), and a frame of the diff scrolling past the threads
//   (target: under 4 ms);
// - a description with 1,000 distinct code links: scheduling their fetches, the UI-thread
//   cost of one arriving preview (stored, synced and painted), and a frame of the Overview
//   once all have arrived (target: no frame over 16 ms while they arrive).
//
// Run a release build: build/release/bench/github_pr_details_page/review_comments_bench

#include "bench_support.h"

#include "gfm_markdown_viewer/preview_segments.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"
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
using workspace::github_pr_details_page::GithubPrDetailsPage;
using Page = GithubPrDetailsPage;
namespace world = test_support::world;

constexpr int kThreads = 500;
constexpr int kLinks = 1'000;
constexpr int kLateLinks = 30; // in no body, fetched one at a time after the others

class Bench : public test_support::PageTest<GithubPrDetailsPage> {
public:
    void TestBody() override { }

    void open()
    {
        backend();
        workspace::WorkspaceApi::get(t).set_bearer_token(std::string(world::kToken));
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        workspace::User user;
        user.github_login = std::string(world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        open_page({ 1400, 900 });
        workspace::GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, workspace::GithubPrOpenTarget { .open_changes = true });
        settle();
    }

    double frame()
    {
        window->window().refresh();
        auto start = Clock::now();
        window->draw();
        return ms_since(start);
    }

    void run();
    void threads();
    void links();
};

// A 5,000-line file with every tenth line changed, and `kThreads` threads of a root and a
// reply spread over its new lines, some with a code link in the body.
void Bench::threads()
{
    std::string base, head;
    for (int i = 0; i < 5'000; ++i) {
        const std::string line = fmt::format("    let value_{} = compute({});\n", i, i % 17);
        base += line;
        head += i % 10 == 0 ? fmt::format("    let value_{} = compute_checked({})?;\n", i, i % 17) : line;
    }
    // The backend serves the two versions; a refresh empties the caches, so they are read.
    for (const auto& [ref, text] : { std::pair { world::kMergeBaseSha, &base }, std::pair { world::kHeadSha, &head } })
        backend().respond("GET", fmt::format("/github/file?org=acme&repo=widgets&path=src%2Ffetch.rs&ref={}", ref), 200,
            nlohmann::json { { "content", *text } }.dump());
    // And the threads, as the list of review comments.
    std::vector<workspace::api::GithubPullRequestReviewComment> comments;
    for (int i = 0; i < kThreads; ++i) {
        workspace::api::GithubPullRequestReviewComment root;
        root.id = 100'000 + std::uint64_t(i) * 2;
        root.path = "src/fetch.rs";
        root.line = 1 + i * 10;
        root.side = "RIGHT";
        root.user.login = i % 3 == 0 ? "mira-dev" : "jonas-k";
        root.body = i % 5 == 0
            ? fmt::format("See https://github.com/acme/widgets/blob/{}/src/fetch.rs#L{}", world::kHeadSha, 1 + i % 40)
            : fmt::format("Thread {}: should `value_{}` be checked here?", i, i * 10);
        root.created_at = "2025-03-04T16:02:30Z";
        auto reply = root;
        reply.id = root.id + 1;
        reply.in_reply_to_id = root.id;
        reply.line.reset();
        reply.side.reset();
        reply.body = "Agreed, will change.";
        comments.push_back(std::move(root));
        comments.push_back(std::move(reply));
    }
    platform::json::Writer listed;
    listed.begin_object();
    listed.key("comments");
    platform::json::write_value(listed, comments);
    listed.end_object();
    backend().respond("GET", "/github/pr/42/comments", 200, listed.take());
    on_page([](Page& page, auto& cx) { page.refresh_current_page(cx); });
    settle();
    on_page([](Page& page, auto& cx) { page.changes_tab().select_visible_tree_path(page, "docs/retry.md", cx); });
    settle();
    on_page([](Page& page, auto& cx) { page.changes_tab().select_visible_tree_path(page, "src/fetch.rs", cx); });
    settle();
    std::printf("%zu review comments shown on a 5,000-line file\n",
        state().changes_tab().state().visible_review_comment_ids.size());

    auto syncs = git_bench::spread(git_bench::time_each(
        50, [&] { on_page([](Page& page, auto& cx) { page.changes_tab().sync_review_comments(page, cx); }); }));
    std::printf("one sync (rows, anchors, previews) of %d threads: median %.2f ms, worst %.2f ms (target < 16 ms)\n",
        kThreads, syncs.median, syncs.worst);

    auto diff = state().changes_tab().diff_editor();
    auto frames = git_bench::spread(git_bench::time_each(300, [&] {
        diff.update(t, [](editor::Editor& e, auto& ecx) {
            e.set_scroll_top(std::fmod(e.scroll_top() + 23.f, 60'000.f));
            ecx.notify();
        });
        frame();
    }));
    std::printf("diff with threads scrolling: median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", frames.median,
        frames.worst);
}

// `kLinks` distinct links to line ranges of the world's files in the description, and
// `kLateLinks` more whose cards are fetched one by one afterwards.
void Bench::links()
{
    click("tab-0");
    std::string body = "Code to look at:\n\n";
    const char* paths[] = { "src/fetch.rs", "src/retry.rs", "README.md" };
    std::string late_links;
    for (int i = 0; i < kLinks + kLateLinks; ++i)
        (i < kLinks ? body : late_links) += fmt::format(
            "- https://github.com/acme/widgets/blob/{}/{}#L{}-L{}\n", world::kHeadSha, paths[i % 3], 1 + i % 5, 2 + i);
    // The late links are in no body: each card fetched one by one below is stored and the
    // Overview painted, as when a link's fetch lands late.
    const auto late = gfm_markdown_viewer::extract_github_blob_line_references(late_links);
    backend().clear_requests();
    auto start = Clock::now();
    // The description as a saved edit leaves it: its links are fetched.
    on_page([&](Page& page, auto& cx) {
        page.apply_description({ .number = 42, .body = body, .updated_at = "2025-03-06T10:00:00Z" }, cx);
        cx.notify();
    });
    const double scheduling = ms_since(start);
    window->draw();
    settle();
    const double all_in = ms_since(start);
    std::size_t reads = 0;
    for (const auto& request : backend().requests())
        reads += request.path == "/github/file";
    const auto& references = state().record().description_code_references;
    const auto fetched = std::ranges::count_if(references.begin(), references.begin() + kLinks,
        [&](const auto& r) { return state().code_links().find(r.url); });
    std::printf("%d links: scheduling %.1f ms on the UI thread; all %td fetched (%zu reads) in %.0f ms\n", kLinks,
        scheduling, fetched, reads, all_in);

    // One more preview of the description's links fetched, stored and the Overview painted
    // (a link of no diff comment leaves the diff editor alone); the loopback fetch is part
    // of the time.
    std::size_t next = 0;
    auto arrivals = git_bench::spread(git_bench::time_each(kLateLinks, [&] {
        on_page([&](Page& page, auto& cx) {
            const auto reference = late.at(next++);
            page.code_links().schedule(page, std::span(&reference, 1), cx);
        });
        settle();
    }));
    std::printf("one more preview fetched, applied and painted: median %.2f ms, worst %.2f ms (target < 16 ms)\n",
        arrivals.median, arrivals.worst);
    // The same round trip for a link no body shows: what the fetch alone costs.
    int unseen = 0;
    auto fetch_only = git_bench::spread(git_bench::time_each(30, [&] {
        on_page([&](Page& page, auto& cx) {
            auto reference = page.record().description_code_references.at(0);
            reference.url += "?unseen=" + std::to_string(unseen++);
            page.code_links().schedule(page, std::span(&reference, 1), cx);
        });
        settle();
    }));
    std::printf("  of which the loopback fetch (a link no body shows): median %.2f ms\n", fetch_only.median);
    auto frames = git_bench::spread(git_bench::time_each(100, [&] { frame(); }));
    std::printf("Overview frame with %d code cards: median %.2f ms, worst %.2f ms (target < 16 ms)\n", kLinks,
        frames.median, frames.worst);
}

void Bench::run()
{
    open();
    threads();
    links();
}

} // namespace

int main()
{
    Bench bench;
    bench.run();
    return 0;
}
