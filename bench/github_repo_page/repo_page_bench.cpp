// What a user waits for on the repository page of acme/atlas, a tree of 100,000 files and
// 5,000 branches (the fake backend's large world, served on loopback):
//
// - the Code tab's tree loaded until painted, and the part after the answer, timed from
//   the moment the backend lets the answer go (it is held until the page asked and the
//   backend made it) until the frame that shows it: the answer's transfer and JSON decode
//   and the rows built on the pool, their hand-over and the paint (target: under 300 ms
//   after the tree answer);
// - a frame of the tree scrolling with every folder open (target: under 4 ms);
// - a keystroke in the file search palette over every file (target: under 16 ms);
// - a keystroke in the branch dropdown over every branch (target: under 16 ms);
// - a 1 MB README painted after its answer, timed the same way (target: under 100 ms).
//
// Run a release build: build/release/bench/github_repo_page/repo_page_bench

#include "bench_support.h"

#include "gfm_markdown_viewer/parse.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_shared/path_tree.h"
#include "platform/json/record.h"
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
using git_bench::median;
using git_bench::ms_since;
using workspace::github_repo_page::GithubRepoPage;
using Page = GithubRepoPage;
namespace large = test_support::world::large;

// About `bytes` of Markdown: sections of prose, lists, code and tables.
std::string big_readme(std::size_t bytes, int seed)
{
    std::string text = fmt::format("# atlas {}\n\n", seed);
    for (int section = 0; text.size() < bytes; ++section) {
        text += fmt::format("## Section {}\n\nThe module `item_{}` holds **{}** entries; see [the guide](docs/g{}.md) "
                            "and #{} for the history of this part.\n\n",
            section, section, section * 7, section, section + 1);
        text += fmt::format("- first point of {}\n- second point\n- third point with `code`\n\n", section);
        text += fmt::format("```rust\npub fn item_{}() -> u32 {{\n    {}\n}}\n```\n\n", section, section);
        text += "| key | value |\n| --- | --- |\n| a | 1 |\n| b | 2 |\n\n";
    }
    return text;
}

class Bench : public test_support::PageTest<GithubRepoPage> {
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
        workspace::GithubRepoPageHandle::show_with_target(
            t, std::string(large::kOwner), std::string(large::kRepo), workspace::RepoOverviewTarget {});
        settle();
        on_page([&](Page& page, auto& cx) {
            page.set_active_tab(workspace::github_repo_page::kCodeTab, window->window(), cx);
        });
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

    // Loads with `load` until painted, the answer to `path` held until the page asked;
    // returns the whole time and the time after the answer, both in ms.
    template<typename Load> std::pair<double, double> load_with_held_answer(const std::string& path, Load load)
    {
        test_support::HeldAnswer held = backend().hold("GET", path);
        const auto start = Clock::now();
        on_page(load);
        if (!held.wait_until_requested(std::chrono::seconds(60))) {
            std::fprintf(stderr, "the page never asked for %s\n", path.c_str());
            std::exit(1);
        }
        const auto answered = Clock::now();
        held.release();
        settle();
        return { ms_since(start), ms_since(answered) };
    }

    void run();
};

void Bench::run()
{
    open();
    std::printf(
        "repository acme/atlas: %zu files, %zu branches\n", state().code.files_by_path.size(), state().branches.size());

    // The tree: the whole load and the part after its answer, each timed as it happens;
    // beside them the request and parse alone.
    std::vector<double> loads;
    std::vector<double> afters;
    std::vector<double> answers;
    const workspace::api::ApiClient client = workspace::WorkspaceApi::get(t);
    const std::string tree_path = fmt::format("/github/repos/{}/{}/trees/main", large::kOwner, large::kRepo);
    for (int round = 0; round < 5; ++round) {
        auto start = Clock::now();
        (void)client.fetch_github_repository_tree(large::kOwner, large::kRepo, "main");
        answers.push_back(ms_since(start));
        auto [whole, after] = load_with_held_answer(tree_path, [](Page& page, auto& cx) {
            page.reset_code_state(cx);
            page.load_code_tree_if_needed(cx);
        });
        loads.push_back(whole);
        afters.push_back(after);
    }
    // The answer's JSON decoded alone, from the body as it arrives.
    std::vector<double> decodes;
    const auto raw
        = client.http_client().send(client.authed_request(platform::http::Method::Get, tree_path + "?recursive=1"));
    for (int round = 0; round < 5 && raw && raw->body; ++round) {
        auto start = Clock::now();
        (void)platform::json::read<workspace::api::GithubRepositoryTree>(*raw->body);
        decodes.push_back(ms_since(start));
    }
    std::vector<double> builds;
    const auto listing = client.fetch_github_repository_tree(large::kOwner, large::kRepo, "main");
    for (int round = 0; round < 5 && listing; ++round) {
        auto copy = *listing; // the page's job takes the strings out of its own listing
        auto start = Clock::now();
        auto rows = workspace::github_repo_page::build_repo_code_tree_items(
            workspace::github_repo_page::code_files_from_tree(std::move(copy)));
        builds.push_back(ms_since(start));
    }
    if (state().code.files_by_path.empty() || decodes.empty() || builds.empty()) {
        std::fprintf(stderr, "the tree did not load\n");
        std::exit(1);
    }
    std::printf("tree loaded until painted: median %.1f ms; the request and parse alone: median %.1f ms; after the "
                "answer: median %.1f ms, worst %.1f ms (target < 300 ms; its transfer and JSON decode, which takes "
                "%.1f ms alone, the rows built on the pool, %.1f ms alone, the hand-over and the paint)\n",
        median(loads), median(answers), median(afters), git_bench::spread(afters).worst, median(decodes),
        median(builds));

    // Scrolling with every folder open: all 100,000 rows and their folders.
    std::vector<std::string> paths;
    for (const auto& [path, file] : state().code.files_by_path)
        paths.push_back(path);
    std::ranges::sort(paths);
    auto open_tree = workspace::github_shared::build_path_tree_items_with_expansion(paths, std::nullopt);
    on_page([&](Page& page, auto& cx) {
        page.code_tree_state.update(cx, [&](kit::TreeState& tree, auto& tcx) { tree.set_items(open_tree.items, tcx); });
    });
    settle();
    const std::size_t rows = state().code_tree_state.read(t).entries().size();
    const auto& tree_scroll = state().code_tree_state.read(t).scroll_handle();
    auto tree_frames = git_bench::spread(git_bench::time_each(200, [&] {
        tree_scroll.set_scroll_top(std::fmod(tree_scroll.scroll_top() + 997.f, 2'000'000.f));
        frame();
    }));
    std::printf("tree scrolling over %zu open rows: median frame %.2f ms, worst %.2f ms (target < 4 ms)\n", rows,
        tree_frames.median, tree_frames.worst);

    // The file search over every file.
    on_page([&](Page& page, auto& cx) { page.show_file_search_action(window->window(), cx); });
    settle();
    auto search = git_bench::spread(type("item_9"));
    std::printf("file search over %zu files: median keystroke %.1f ms, worst %.1f ms (target < 16 ms)\n", paths.size(),
        search.median, search.worst);
    window->simulate_keystrokes("escape");
    settle();

    // The branch dropdown over every branch.
    window->simulate_click("github-repo-branch-select");
    settle();
    auto branches = git_bench::spread(type("branch-42"));
    std::printf("branch dropdown over %zu branches: median keystroke %.1f ms, worst %.1f ms (target < 16 ms)\n",
        state().branches.size(), branches.median, branches.worst);
    window->simulate_keystrokes("escape");
    settle();

    // A 1 MB README, a new text each round so that no parse is reused: the whole load, the
    // request and its JSON alone, and a frame of the README once shown.
    on_page([&](Page& page, auto& cx) {
        page.set_active_tab(workspace::github_repo_page::kReadmeTab, window->window(), cx);
    });
    settle();
    std::vector<double> readme_loads;
    std::vector<double> readme_afters;
    std::vector<double> readme_answers;
    std::vector<double> readme_frames;
    std::vector<double> readme_parses;
    std::vector<double> readme_parses_one_thread;
    for (int round = 0; round < 5; ++round) {
        const std::string text = big_readme(1'000'000, round);
        backend().respond("GET", "/github/repos/acme/atlas/readme", 200,
            nlohmann::json { { "path", "README.md" }, { "content", text } }.dump());
        auto start = Clock::now();
        (void)client.fetch_github_repository_readme(large::kOwner, large::kRepo, "main");
        readme_answers.push_back(ms_since(start));
        start = Clock::now();
        (void)gfm_markdown_viewer::parse_markdown(text);
        readme_parses.push_back(ms_since(start));
        start = Clock::now();
        (void)gfm_markdown_viewer::parse_gfm_on_one_thread(text);
        readme_parses_one_thread.push_back(ms_since(start));
        auto [whole, after] = load_with_held_answer(
            fmt::format("/github/repos/{}/{}/readme", large::kOwner, large::kRepo), [](Page& page, auto& cx) {
                page.readme.reset();
                page.load_readme_if_needed(cx);
            });
        readme_loads.push_back(whole);
        readme_afters.push_back(after);
        readme_frames.push_back(frame());
    }
    if (!state().readme.document()) {
        std::fprintf(stderr, "the README did not load\n");
        std::exit(1);
    }
    std::printf("1 MB README loaded until painted: median %.1f ms; the request and its JSON alone: median %.1f ms; "
                "after the answer (its transfer and JSON decode, the parse on the pool, then paint): median %.1f ms, "
                "worst %.1f ms (target < 100 ms); the parse alone %.1f ms (on one thread %.1f ms); a frame once "
                "shown: median %.1f ms\n",
        median(readme_loads), median(readme_answers), median(readme_afters), git_bench::spread(readme_afters).worst,
        median(readme_parses), median(readme_parses_one_thread), median(readme_frames));
}

} // namespace

int main()
{
    git_bench::isolate_environment();
    Bench bench;
    bench.run();
    return 0;
}
