// The GitHub home page with 1,000 items in each panel: 1,000 notifications over 100
// repositories, 1,000 repositories and 1,000 pull requests in each saved list, served by
// the fake backend. Measured on the UI thread, each with its whole frame drawn and
// rasterised:
//
// - a keystroke in each panel's search: the filter and the frame (target < 16 ms);
// - a frame of each list scrolling (target < 4 ms): the wheel event, the scene and its
//   rasterising into the window's backing store as the window paints it, not waiting for
//   the pools; the anchor is the same scene painted the plain way (the window cleared,
//   every primitive painted, the whole window copied). Each list's line gives its median
//   and worst frame beside the anchor's, the list's area and what a frame repainted of it
//   (the median of logical pixels, and in how many frames pixels were moved instead);
// - switching to a saved list whose rows are cached: painted in the next frame;
// - a pin toggle and a reorder of the saved lists, their database writes included
//   (target < 16 ms);
// - the notifications answer with its three newest titles 40 bytes (as any other), 1 MB
//   and 10 MB long (the answer stays under the client's 32 MiB cap): the page opened with
//   its answers applied and painted, and a frame drawn anew (target < 16 ms, and the same
//   whatever the titles hold), with the resident memory after them.
//
// Run a release build: build/release/bench/github_page/github_page_bench
// (`--long-titles` runs only the long titles' case, `--scroll` only the scroll frames,
// `--items N` lists N items in each panel instead of 1,000). `--scroll-frames N` scrolls
// the pull-request list N frames and prints what each repainted, for counting one frame's
// instructions: valgrind --tool=callgrind --toggle-collect='*one_scroll_frame*'
// github_page_bench --scroll-frames 20, then divide the total by 20.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "bench/support/frame_presenter.h"
#include "bench_support.h"
#include "gui/scene.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "pages/github_page/github_page.h"
#include "platform/json/record.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/api/github_pull_request_filter_options.h"
#include "workspace/config/config_store.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/notification_count_store.h"
#include "workspace/stores/workspace_api.h"

namespace {

using git_bench::Clock;
using git_bench::ms_since;
using workspace::github_page::GithubPage;
namespace api = workspace::api;
namespace page_ns = workspace::github_page;

// Items in each panel (`--items`).
std::size_t g_items = 1'000;

std::string repo_name(std::size_t i)
{
    return fmt::format("repo-{:03}", i);
}

// `title_bytes` long: its words repeated.
std::string long_title(std::size_t title_bytes)
{
    constexpr std::string_view kWords = "Tighten the retry budget of the fetcher ";
    std::string title;
    title.reserve(title_bytes + kWords.size());
    while (title.size() < title_bytes)
        title += kWords;
    title.resize(title_bytes);
    return title;
}

// The `long_titles` first (newest) notifications have titles of `title_bytes`.
std::string notifications_json(std::size_t long_titles = 0, std::size_t title_bytes = 0)
{
    api::GithubNotificationsResponse response;
    for (std::size_t i = 0; i < g_items; ++i) {
        api::GithubNotification n;
        n.id = std::to_string(9'000'000 + i);
        n.repository.name = repo_name(i % 100);
        n.repository.full_name = "acme/" + n.repository.name;
        n.subject.title
            = i < long_titles ? long_title(title_bytes) : fmt::format("Notification {} about the retry budget", i);
        n.subject.type = i % 2 ? "Issue" : "PullRequest";
        n.subject.url = fmt::format("https://api.github.com/repos/acme/{}/pulls/{}", n.repository.name, i);
        n.reason = i % 3 ? "mention" : "review_requested";
        n.unread = i % 4 == 0;
        n.updated_at = "2025-03-05T11:00:00Z";
        n.url = "u";
        n.subscription_url = "s";
        response.notifications.push_back(std::move(n));
    }
    return platform::json::write(response);
}

std::string repositories_json()
{
    api::GithubUserRepositoriesResponse response;
    for (std::size_t i = 0; i < g_items; ++i) {
        api::GithubUserRepository r;
        r.owner = "acme";
        r.repo = fmt::format("project-{:04}", i);
        r.full_name = r.owner + "/" + r.repo;
        r.description = fmt::format("Generated repository number {}.", i);
        r.private_ = i % 2;
        r.updated_at = "2025-03-05T11:00:00Z";
        response.repositories.push_back(std::move(r));
    }
    return platform::json::write(response);
}

std::string pull_requests_json()
{
    api::GithubPullRequestsResponse response;
    for (std::size_t i = 0; i < g_items; ++i) {
        api::GithubPullRequest pr;
        pr.number = i + 1;
        pr.title = fmt::format("Pull request {} tightens the retry budget", i);
        pr.state = api::GithubPullRequestState::Open;
        pr.created_at = "2025-03-01T11:00:00Z";
        pr.updated_at = "2025-03-05T11:00:00Z";
        pr.author.login = fmt::format("user-{}", i % 50);
        pr.repository.owner = "acme";
        pr.repository.repo = repo_name(i % 100);
        if (i % 3 == 0)
            pr.labels.push_back({ .name = "network", .color = "1d76db" });
        response.pull_requests.push_back(std::move(pr));
    }
    return platform::json::write(response);
}

struct PageWindow {
    test_support::FakeBackend backend;
    gui::test::TestApp t;
    std::optional<gui::Entity<GithubPage>> page;
    std::optional<gui::test::TestWindow> window;

    explicit PageWindow(const std::string& notifications = notifications_json())
    {
        backend.respond("GET", "/github/notifications", 200, notifications);
        backend.respond("GET", "/github/repos/me", 200, repositories_json());
        backend.respond("POST", "/github/pr/search", 200, pull_requests_json());
        workspace::register_actions();
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        workspace::AuthStateStore::install(t);
        workspace::NotificationCountStore::install(t);
        workspace::User user;
        user.name = "Mira Devlin";
        user.github_login = std::string(test_support::world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        auto client = api::ApiClient::with_base_url(backend.base_url()).value();
        client.set_bearer_token(std::string(test_support::world::kToken));
        t.app().set_global(workspace::WorkspaceApi { client });
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        window.emplace(kit::test::open_kit_window(t,
            [this](gui::Window& w, gui::App& app) -> gui::AnyElement {
                if (!page)
                    page = GithubPage::create(w, app);
                return gui::view(*page);
            },
            { 1400, 860 }));
        workspace::GithubPageHandle::refresh(t);
        t.run_until_parked();
        // Both saved lists fetched, so switching between them reads the cache.
        page->update(t, [](GithubPage& p, auto& cx) { p.saved_lists().set_active(p, 1, cx); });
        t.run_until_parked();
        page->update(t, [](GithubPage& p, auto& cx) { p.saved_lists().set_active(p, 0, cx); });
        t.run_until_parked();
        frame();
    }

    const GithubPage& state() { return page->read(t); }
    // Draws the frame due and, unless switched off, rasterises it in software.
    bool rasterise = true;
    void frame()
    {
        window->draw();
        if (rasterise)
            (void)gui::render_scene(window->window().scene(), window->window().viewport_size(), 1, gui::white());
    }
    template<typename List> void type(const gui::Entity<List>& list, const std::string& text)
    {
        list.update(t, [&](List& s, auto& cx) {
            s.query_input().update(cx, [&](kit::InputState& input, auto& icx) { input.set_value(text, icx); });
            s.on_query_changed(window->window(), cx);
        });
    }
};

void report(const char* what, std::vector<double> times, double target)
{
    auto s = git_bench::spread(std::move(times));
    std::printf("%-52s median %7.2f ms   worst %7.2f ms   (target < %.0f ms)\n", what, s.median, s.worst, target);
    std::fflush(stdout);
}

// One list's scroll frames in one round: ours and the anchor's times, and what each of
// ours repainted (logical px) and whether it moved pixels.
struct ScrollRound {
    std::vector<double> ours, plain, painted;
    int moved = 0;
    gui::Size area; // the scrolled list's clip
};

// A list's scroll frames over every round: the median of each round and of all, the
// worst, the anchor's median and worst with the ratio, the list's area and what a frame
// repainted of it.
void report_scroll(const char* what, const std::vector<ScrollRound>& rounds)
{
    std::vector<double> ours, plain, painted;
    std::string medians;
    int moved = 0;
    for (const auto& round : rounds) {
        ours.insert(ours.end(), round.ours.begin(), round.ours.end());
        plain.insert(plain.end(), round.plain.begin(), round.plain.end());
        painted.insert(painted.end(), round.painted.begin(), round.painted.end());
        moved += round.moved;
        medians += fmt::format("{}{:.2f}", medians.empty() ? "" : ", ", git_bench::spread(round.ours).median);
    }
    auto o = git_bench::spread(ours), a = git_bench::spread(plain);
    const gui::Size area = rounds.empty() ? gui::Size {} : rounds.front().area;
    std::printf("%-52s median %7.2f ms   worst %7.2f ms   (target < 4 ms; rounds %s); anchor median %.2f ms, worst "
                "%.2f ms, ratio %.2f; list %.0f x %.0f px, repainted %.0f px a frame (median), pixels moved in %d of "
                "%zu frames\n",
        what, o.median, o.worst, medians.c_str(), a.median, a.worst, o.median / a.median, area.width, area.height,
        git_bench::spread(painted).median, moved, ours.size());
    std::fflush(stdout);
}

// One frame of a list scrolling by the wheel, as the window paints it. Not inlined, so
// that an instruction count can be limited to it.
[[gnu::noinline]] void one_scroll_frame(
    gui::Window& win, gui::test::TestApp& t, bench::FramePresenter& presenter, gui::Point at)
{
    win.dispatch_scroll_wheel({ at, { gui::ScrollDelta::Unit::Pixels, { 0, -90 } }, {} });
    gui::Dispatcher::current()->drain_foreground();
    t.app().flush_effects();
    win.draw_if_dirty();
    presenter.present(win.scene());
}

// The home page whose notifications answer holds three titles of `title_bytes`: the turn
// that applies the answer and paints, then frames drawn anew, each rasterised.
void measure_long_titles(std::size_t title_bytes)
{
    constexpr std::size_t kLongTitles = 3;
    std::printf("notifications with %zu titles of %zu bytes...\n", kLongTitles, title_bytes);
    const std::string answer = notifications_json(kLongTitles, title_bytes);
    const double before = git_bench::resident_mib();
    auto start = Clock::now();
    PageWindow w(answer);
    const double opened = ms_since(start);
    std::vector<double> frames;
    for (int i = 0; i < 5; ++i) {
        start = Clock::now();
        w.window->window().refresh();
        w.frame();
        frames.push_back(ms_since(start));
    }
    const auto s = git_bench::spread(frames);
    std::string each;
    for (double frame : frames)
        each += fmt::format("{}{:.1f}", each.empty() ? "" : ", ", frame);
    std::printf("  %zu-byte titles: the page opened, its answers applied and painted in %.0f ms; a frame drawn anew "
                "median %.2f ms, worst %.2f ms (target < 16 ms; frames %s); resident %+.0f MiB\n",
        title_bytes, opened, s.median, s.worst, each.c_str(), git_bench::resident_mib() - before);
}

// The points of the three lists, notifications, repositories and pull requests, in the
// 1400 x 860 window.
constexpr gui::Point kNotifications { 320, 300 }, kRepositories { 320, 700 }, kPullRequests { 1000, 500 };

// 60 frames of one list scrolling from its top, each as the window paints it;
// beside each the same scene painted the plain way.
ScrollRound scroll_round(PageWindow& w, bench::FramePresenter& ours, bench::FramePresenter& plain, gui::Point at)
{
    gui::Window& win = w.window->window();
    ScrollRound out;
    w.window->simulate_mouse_move(at);
    w.frame();
    ours.present(win.scene());
    for (int i = 0; i < 60; ++i) {
        auto start = Clock::now();
        win.dispatch_scroll_wheel({ at, { gui::ScrollDelta::Unit::Pixels, { 0, -90 } }, {} });
        gui::Dispatcher::current()->drain_foreground();
        w.t.app().flush_effects();
        win.draw_if_dirty();
        const double scene = ms_since(start);
        ours.present(win.scene());
        out.ours.push_back(ms_since(start));
        out.painted.push_back(double(ours.painted_pixels()));
        out.moved += ours.moved() ? 1 : 0;
        if (const auto& move = win.scene().move())
            out.area = move->area.size;
        auto painted = Clock::now();
        plain.present_plain(win.scene());
        out.plain.push_back(scene + ms_since(painted));
    }
    return out;
}

// Scrolling each list from its top, each frame as the window paints it, three rounds;
// then the scene alone.
void measure_scrolling(PageWindow& w)
{
    gui::Window& win = w.window->window();
    bench::FramePresenter ours(win.viewport_size()), plain(win.viewport_size());
    std::vector<ScrollRound> notif_scroll, repo_scroll, pr_scroll;
    for (int round = 0; round < 3; ++round) {
        for (gui::Point top : { kNotifications, kRepositories, kPullRequests })
            w.window->simulate_scroll(top, { 0, 1e9f });
        notif_scroll.push_back(scroll_round(w, ours, plain, kNotifications));
        repo_scroll.push_back(scroll_round(w, ours, plain, kRepositories));
        pr_scroll.push_back(scroll_round(w, ours, plain, kPullRequests));
    }
    // Layout, rows and scene alone, not rasterised.
    auto scroll = [&](gui::Point at) {
        std::vector<double> frames;
        for (int i = 0; i < 60; ++i) {
            auto start = Clock::now();
            w.window->simulate_scroll(at, { 0, -90 });
            w.frame();
            frames.push_back(ms_since(start));
        }
        return frames;
    };
    w.rasterise = false;
    for (gui::Point top : { kNotifications, kRepositories, kPullRequests })
        w.window->simulate_scroll(top, { 0, 1e9f });
    auto notif_scene = scroll(kNotifications);
    auto repo_scene = scroll(kRepositories);
    auto pr_scene = scroll(kPullRequests);
    w.rasterise = true;
    report_scroll("notifications: scroll frame", notif_scroll);
    report_scroll("repositories: scroll frame", repo_scroll);
    report_scroll("pull requests: scroll frame", pr_scroll);
    report("notifications: scroll frame, scene only", notif_scene, 4);
    report("repositories: scroll frame, scene only", repo_scene, 4);
    report("pull requests: scroll frame, scene only", pr_scene, 4);
}

// The pull-request list scrolled `frames` frames from its top by `one_scroll_frame`,
// with what each repainted; painted on this thread alone, so that counting this thread's
// instructions counts the rasterising too.
void count_scroll_frames(int frames)
{
    PageWindow w;
    gui::Window& win = w.window->window();
    bench::FramePresenter presenter(win.viewport_size());
    presenter.paint_on_one_thread();
    w.window->simulate_scroll(kPullRequests, { 0, 1e9f });
    w.window->simulate_mouse_move(kPullRequests);
    w.frame();
    presenter.present(win.scene());
    qint64 painted = 0;
    int moved = 0;
    for (int i = 0; i < frames; ++i) {
        one_scroll_frame(win, w.t, presenter, kPullRequests);
        painted += presenter.painted_pixels();
        moved += presenter.moved() ? 1 : 0;
    }
    std::printf("pull requests: %d scroll frames, %lld logical px repainted a frame on average, pixels moved in %d\n",
        frames, static_cast<long long>(painted / frames), moved);
}

// Keystrokes, scrolling, saved-list switches, pins and reorders on one page window, or
// only the scrolling.
void run_page(bool scroll_only)
{
    PageWindow w;
    std::printf("notification rows %zu, repositories %zu, pull requests %zu\n",
        w.state().notification_list.read(w.t).delegate().grouped().rows().size(),
        w.state().repository_list.read(w.t).delegate<page_ns::GithubRepositoryListDelegate>().rows().size(),
        w.state().saved_lists().tabs()[0].rows.size());
    if (scroll_only) {
        measure_scrolling(w);
        return;
    }

    // Keystrokes: each prefix of a query, filtered and drawn.
    std::vector<double> notif_keys, repo_keys, pr_keys;
    for (int round = 0; round < 5; ++round) {
        std::string typed;
        for (char c : std::string("retry 42")) {
            typed += c;
            auto start = Clock::now();
            w.type(w.state().notification_list, typed);
            w.frame();
            notif_keys.push_back(ms_since(start));
            start = Clock::now();
            w.type(w.state().pull_request_list, typed);
            w.frame();
            pr_keys.push_back(ms_since(start));
        }
        w.type(w.state().notification_list, "");
        w.type(w.state().pull_request_list, "");
        // The kit list searches on its input's own edits, so type into it.
        w.state().repository_list.read(w.t).query_input().read(w.t).focus(w.window->window());
        w.frame();
        const std::string query = "project-04";
        for (char c : query) {
            auto start = Clock::now();
            w.window->simulate_text(std::string(1, c));
            w.frame();
            repo_keys.push_back(ms_since(start));
        }
        for (std::size_t i = 0; i < query.size(); ++i)
            w.window->simulate_keystrokes("backspace");
        w.frame();
    }
    report("notifications: keystroke filtered and drawn", notif_keys, 16);
    report("repositories: keystroke filtered and drawn", repo_keys, 16);
    report("pull requests: keystroke filtered and drawn", pr_keys, 16);

    measure_scrolling(w);

    // Switching between the two cached saved lists.
    std::vector<double> switches;
    for (int round = 0; round < 20; ++round) {
        auto start = Clock::now();
        w.page->update(w.t, [&](GithubPage& p, auto& cx) { p.saved_lists().set_active(p, round % 2 ? 0 : 1, cx); });
        w.frame();
        switches.push_back(ms_since(start));
    }

    // A pin toggle and a reorder, each with its database write.
    std::vector<double> pins, reorders;
    for (int round = 0; round < 20; ++round) {
        auto start = Clock::now();
        w.state().repository_list.update(w.t, [](kit::ListState& s, auto& cx) {
            s.delegate<page_ns::GithubRepositoryListDelegate>().toggle_pin("acme/project-0500");
            cx.notify();
        });
        w.frame();
        pins.push_back(ms_since(start));
        start = Clock::now();
        w.page->update(w.t, [](GithubPage& p, auto& cx) { p.saved_lists().move(p, 0, 2, cx); });
        w.frame();
        reorders.push_back(ms_since(start));
    }
    report("switch to a cached saved list, next frame", switches, 16);
    report("pin toggle with its database write", pins, 16);
    report("reorder saved lists with their database write", reorders, 16);
}

} // namespace

int main(int argc, char** argv)
{
    const auto home = std::filesystem::temp_directory_path() / ("norla-home-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    bool long_titles_only = false, scroll_only = false;
    int counted_frames = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--long-titles")
            long_titles_only = true;
        else if (arg == "--scroll")
            scroll_only = true;
        else if (arg == "--items" && i + 1 < argc)
            g_items = std::size_t(std::max(1, std::atoi(argv[++i])));
        else if (arg == "--scroll-frames" && i + 1 < argc)
            counted_frames = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(
                stderr, "usage: github_page_bench [--long-titles | --scroll | --scroll-frames N] [--items N]\n");
            return 2;
        }
    }
    if (long_titles_only) {
        for (std::size_t bytes : { 40, 1'000'000, 10'000'000 })
            measure_long_titles(bytes);
        std::filesystem::remove_all(home);
        return 0;
    }
    if (counted_frames > 0) {
        count_scroll_frames(counted_frames);
        std::filesystem::remove_all(home);
        return 0;
    }
    // The page's window and dispatcher go before the long titles' own.
    run_page(scroll_only);
    if (!scroll_only)
        for (std::size_t bytes : { 40, 1'000'000, 10'000'000 })
            measure_long_titles(bytes);
    std::filesystem::remove_all(home);
    return 0;
}
