// What a user waits for on the Changes tab of a pull request of 300 files and 20,000
// changed lines (the fake backend's large world, served on loopback):
//
// - the files reloaded until the tree is painted (target: under 300 ms after the answer);
// - a cached 5,000-line file selected until its diff is painted (target: under 50 ms);
// - a frame of the diff and of the tree scrolling (target: under 4 ms);
// - the whitespace toggle re-diffing that file and painting (target: under 50 ms);
// - a content search over 300 cached files (target: under 50 ms);
// - the reads of a six-letter query typed letter by letter (target: each file at most once).
//
// Run a release build: build/release/bench/github_pr_details_page/changes_tab_bench

#include "bench_support.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "tests/support/page/page_test.h"
#include "workspace/config/app_settings.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

using git_bench::Clock;
using git_bench::median;
using git_bench::ms_since;
using workspace::github_pr_details_page::GithubPrDetailsPage;
using Page = GithubPrDetailsPage;
namespace large = test_support::world::large;

// `lines` lines with every tenth changed and every fiftieth indented differently.
workspace::github_pr_details_page::GithubPrFileContents big_file(int lines, int seed)
{
    std::string base, head;
    for (int i = 0; i < lines; ++i) {
        std::string line = fmt::format("    let value_{} = compute({}, {});\n", i, i * seed, i % 17);
        base += line;
        if (i % 50 == 0)
            head += "  " + line;
        else if (i % 10 == 0)
            head += fmt::format("    let value_{} = compute_checked({}, {})?;\n", i, i * seed, i % 17);
        else
            head += line;
    }
    return { std::move(base), std::move(head) };
}

// `text` as the client puts it in a query: unreserved bytes as they are, the rest as %XX.
std::string query_encoded(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~')
            out += c;
        else
            out += fmt::format("%{:02X}", byte);
    }
    return out;
}

class Bench : public test_support::PageTest<GithubPrDetailsPage> {
public:
    void TestBody() override { }

    void open()
    {
        backend({ .world = test_support::world::Size::large });
        workspace::WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        workspace::User user;
        user.github_login = std::string(test_support::world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        open_page({ 1400, 900 });
        workspace::GithubPrDetailsPageHandle::show_with_back_target_and_open_target(t, std::string(large::kOwner),
            std::string(large::kRepo), large::kPullRequest, std::nullopt,
            workspace::GithubPrOpenTarget { .open_changes = true });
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

    std::size_t file_reads()
    {
        std::size_t reads = 0;
        for (const auto& request : backend().requests())
            reads += request.path == "/github/file";
        return reads;
    }
};

void Bench::run()
{
    open();
    std::printf("Changes tab of %zu files (%zu changed lines)\n", state().changes_tab().state().changed_files.size(),
        large::kChangedLines);

    std::vector<double> reloads;
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        on_page([](Page& page, auto& cx) { page.changes_tab().reload_files_for_current_pull_request(page, cx); });
        settle();
        reloads.push_back(ms_since(start));
    }
    std::printf("files reloaded (request, answer, tree, first file) until painted: median %.1f ms (target: tree "
                "under 300 ms after the answer)\n",
        median(reloads));

    // Two cached 5,000-line files, selected in turn.
    const std::vector<std::string> paths = [&] {
        std::vector<std::string> all;
        for (const auto& [path, file] : state().changes_tab().state().changed_files)
            if (file->status == workspace::github_pr_details_page::FileStatus::Modified)
                all.push_back(path);
        return std::vector<std::string> { all.at(0), all.at(1) };
    }();
    // The backend serves them; a refresh empties the caches, and each is read once before
    // the timing. The split view is the setting's, taken on entering the tab.
    const auto refs = *state().changes_tab().resolve_diff_refs(state());
    for (std::size_t i = 0; i < 2; ++i) {
        const auto contents = big_file(5'000, i == 0 ? 3 : 7);
        const auto target = [&](const std::string& owner, const std::string& repo, const std::string& ref) {
            return fmt::format(
                "/github/file?org={}&repo={}&path={}&ref={}", owner, repo, query_encoded(paths[i]), query_encoded(ref));
        };
        backend().respond("GET", target(refs.base_owner, refs.base_repo, refs.base_ref), 200,
            nlohmann::json { { "content", *contents.base } }.dump());
        backend().respond("GET", target(refs.head_owner, refs.head_repo, refs.head_ref), 200,
            nlohmann::json { { "content", *contents.head } }.dump());
    }
    on_page([](Page& page, auto& cx) { page.refresh_current_page(cx); });
    settle();
    for (const auto& path : paths) {
        on_page([&](Page& page, auto& cx) { page.changes_tab().select_visible_tree_path(page, path, cx); });
        settle();
    }
    t.app().set_global(workspace::config::AppSettings { .split_diff_view = true });
    on_page([&](Page& page, auto& cx) {
        page.set_active_tab(workspace::github_pr_details_page::kChangesTab, window->window(), cx);
    });
    settle();
    std::vector<double> selects;
    for (int round = 0; round < 10; ++round) {
        auto start = Clock::now();
        on_page([&](Page& page, auto& cx) { page.changes_tab().select_visible_tree_path(page, paths[round % 2], cx); });
        window->draw();
        selects.push_back(ms_since(start));
    }
    settle();
    std::printf("cached 5,000-line file selected and painted (split): median %.1f ms, worst %.1f ms (target < 50 ms)\n",
        median(selects), git_bench::spread(selects).worst);

    std::vector<double> diffs_only;
    const auto contents = big_file(5'000, 3);
    for (int round = 0; round < 10; ++round) {
        auto start = Clock::now();
        (void)workspace::github_pr_details_page::diff_set_for(contents, round % 2 == 0);
        diffs_only.push_back(ms_since(start));
    }
    std::printf("  of which the diff of the two versions alone: median %.1f ms\n", median(diffs_only));

    auto diff = state().changes_tab().diff_editor();
    auto diff_frames = git_bench::spread(git_bench::time_each(200, [&] {
        diff.update(t, [](editor::Editor& e, auto& ecx) {
            e.set_scroll_top(std::fmod(e.scroll_top() + 7.f, 4'000.f));
            ecx.notify();
        });
        frame();
    }));
    std::printf(
        "diff scrolling: median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", diff_frames.median, diff_frames.worst);
    const auto& tree_scroll = state().changes_tab().tree_state().read(t).scroll_handle();
    auto tree_frames = git_bench::spread(git_bench::time_each(200, [&] {
        tree_scroll.set_scroll_top(std::fmod(tree_scroll.scroll_top() + 37.f, 9'000.f));
        frame();
    }));
    std::printf(
        "tree scrolling: median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", tree_frames.median, tree_frames.worst);

    std::vector<double> toggles;
    for (int round = 0; round < 10; ++round) {
        auto start = Clock::now();
        on_page([](Page& page, auto& cx) { page.changes_tab().toggle_hide_whitespace(page, cx); });
        window->draw();
        toggles.push_back(ms_since(start));
    }
    std::printf("whitespace toggle re-diffed and painted: median %.1f ms (target < 50 ms)\n", median(toggles));

    // Typing a six-letter query against the uncached files, letter by letter.
    backend().clear_requests();
    const std::size_t uncached
        = state().changes_tab().state().changed_files.size() - state().changes_tab().state().file_contents.size();
    std::string typed;
    for (char letter : std::string("return")) {
        typed += letter;
        on_page([&](Page& page, auto& cx) {
            page.inputs().tree_search_input.update(
                cx, [&](kit::InputState& input, auto& icx) { input.set_value(typed, icx); });
            page.changes_tab().tree_search_input_changed(page, cx);
        });
    }
    settle();
    std::set<std::string> distinct;
    for (const auto& request : backend().requests())
        if (request.path == "/github/file")
            distinct.insert(request.query);
    std::printf("six letters typed: %zu file reads, %zu distinct, %zu uncached files (target: each at most once)\n",
        file_reads(), distinct.size(), uncached);

    // Every file's text is now held by the search; a new query reads none.
    std::vector<double> searches;
    for (const char* query : { "compute", "fn ", "let", "struct", "zzzz-none", "value" }) {
        auto start = Clock::now();
        on_page([&](Page& page, auto& cx) {
            page.inputs().tree_search_input.update(
                cx, [&](kit::InputState& input, auto& icx) { input.set_value(query, icx); });
            page.changes_tab().tree_search_input_changed(page, cx);
        });
        settle();
        searches.push_back(ms_since(start));
    }
    std::printf("content search over %zu cached files, applied and painted: median %.1f ms (target < 50 ms)\n",
        state().changes_tab().state().changed_files.size(), median(searches));
}

} // namespace

int main()
{
    Bench bench;
    bench.run();
    return 0;
}
