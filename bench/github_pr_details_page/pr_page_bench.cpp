// What a user waits for on the pull-request page, on the fake backend's large world
// (acme/atlas#1: 300 files, 20,000 changed lines, 500 commits, 2,000 conversation entries)
// with a 100-row checks card added:
//
// - the show: the reset and the start of every part's fetch on the UI thread (target < 2 ms);
// - the header with title and state painted after the show (target < 300 ms), timed to the
//   end of the UI thread's turn whose frame first shows it, whatever still runs on the
//   pools (pictures included), and every part in (target < 300 ms, each open);
// - the same two with every avatar asked of a server that takes the connection and never
//   answers, as a hanging name lookup or picture host would;
// - the UI thread's longest turn while the answers arrive, applying them and drawing the
//   frame (target < 4 ms of applying);
// - the Overview's first whole frame once everything is in (target < 300 ms);
// - a frame of the Overview scrolling with the timeline cut or grown to 500, 2,100 (as
//   served) and 4,500 entries, the checks card shut and open, avatars served on loopback
//   (target < 4 ms median, < 8 ms worst): the wheel event, the scene and its rasterising
//   into the window's backing store as the window paints it, not waiting for the pools;
//   the anchor is the same scene painted the plain way (the window cleared, every
//   primitive painted, the whole window copied);
// - a keystroke in the reviewers popover over 5,000 assignable users and labels: the
//   suggestions filtered and the frame drawn (target < 16 ms);
// - on the example world's acme/widgets#42 given a million labels, requested reviewers or
//   assignees: the UI thread's turn that applies the details answer and paints the frame
//   (target < 1 s), and a frame of the Overview scrolling (target < 16 ms);
// - the same pull request with its title as served (32 bytes) and 10 MB long: the turn that
//   applies the details answer and paints the header, and a frame drawn anew (target
//   < 16 ms, and the same whatever the title holds), with the resident memory after them
//   (`--long-title` runs only this).
//
// Every frame is drawn and rasterised. Run a release build:
// build/release/bench/github_pr_details_page/pr_page_bench

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include "bench/support/frame_presenter.h"
#include "bench_support.h"
#include "gfm_markdown_viewer/image_fetch.h"
#include "gui/remote_image.h"
#include "gui/scene.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"
#include "tests/support/fake_backend/fake_backend.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"
#include "workspace/actions/actions.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace {

using git_bench::Clock;
using git_bench::ms_since;
using workspace::github_pr_details_page::GithubPrDetailsPage;
using workspace::github_pr_details_page::PeoplePanel;
namespace large = test_support::world::large;

workspace::api::GithubPullRequestChecksSummary hundred_checks()
{
    using State = workspace::api::GithubPullRequestChecksRollupState;
    workspace::api::GithubPullRequestChecksSummary summary;
    summary.overall_state = State::Failure;
    for (std::uint64_t i = 0; i < 100; ++i) {
        workspace::api::GithubPullRequestCheckRun run;
        run.id = i + 1;
        run.name = "check " + std::to_string(i);
        run.title = "suite " + std::to_string(i % 7);
        run.state = i % 10 == 0 ? State::Failure : State::Success;
        run.started_at = "2024-01-01T00:00:00Z";
        run.completed_at = "2024-01-01T00:02:00Z";
        run.app_name = "Runner";
        summary.other_checks.push_back(run);
        ++summary.total_checks;
        ++(run.state == State::Failure ? summary.failed_checks : summary.successful_checks);
    }
    return summary;
}

// The application's picture fetcher, with every avatar asked of `base` instead.
struct AvatarsAt final : gui::RemoteImageFetcher {
    std::shared_ptr<const gui::RemoteImageFetcher> fetcher = gfm_markdown_viewer::make_markdown_image_fetcher();
    std::string base;

    explicit AvatarsAt(std::string base_url)
        : base(std::move(base_url))
    {
    }
    Result<std::string> fetch(const std::string& url) const override
    {
        constexpr std::string_view kAvatars = "https://avatars.githubusercontent.com";
        if (url.starts_with(kAvatars))
            return fetcher->fetch(base + url.substr(kAvatars.size()));
        return fetcher->fetch(url);
    }
};

// Avatars as the picture host sends them: 460 px squares, one colour per user.
struct AvatarServer {
    test_support::FakeHttpServer server;

    AvatarServer()
    {
        server.set_fallback([](const test_support::RecordedRequest& request) {
            QImage picture(460, 460, QImage::Format_RGB32);
            const auto hue = int(std::hash<std::string> {}(request.path) % 360);
            picture.fill(QColor::fromHsv(hue, 90, 200));
            QPainter painter(&picture);
            painter.setBrush(QColor::fromHsv((hue + 180) % 360, 120, 240));
            painter.drawEllipse(110, 60, 240, 240);
            painter.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return test_support::CannedResponse { 200, bytes.toStdString(), "image/png" };
        });
    }
};

// The served conversation's answers, kept to cut or grow the timeline from.
struct ServedTimeline {
    nlohmann::json commits, issue_comments, reviews, review_comments;
};

// The large pull request's read `part` (its "/github/pr/1/..." path) as the world serves it.
std::string part_target(std::string_view part)
{
    return fmt::format("/github/pr/{}/{}?org={}&repo={}", large::kPullRequest, part, large::kOwner, large::kRepo);
}
std::string part_path(std::string_view part)
{
    return fmt::format("/github/pr/{}/{}", large::kPullRequest, part);
}
nlohmann::json served_part(const test_support::FakeBackend& backend, std::string_view part)
{
    return nlohmann::json::parse(backend.world_answer(part_target(part)).body);
}

// The timeline served about `entries` long from now on: below the served length every kind
// is cut in proportion (review comments by prefix, so replies keep their roots); above it
// more conversation comments are added, copies of the served ones under ids of their own.
void size_timeline(test_support::FakeBackend& backend, const ServedTimeline& served, std::size_t entries)
{
    const std::size_t whole = large::kCommits + large::kIssueComments + large::kReviews + large::kReviewComments / 3;
    auto cut = [&](std::string_view part, const nlohmann::json& from, const char* key) {
        nlohmann::json answer = from;
        auto& list = answer[key];
        list.erase(list.begin() + std::ptrdiff_t(std::min(list.size(), list.size() * entries / whole)), list.end());
        if (part == "issue-comments") {
            const auto& all = from[key];
            for (std::size_t k = 0; entries > whole && k < entries - whole; ++k) {
                auto comment = all[k % all.size()];
                comment["id"] = 10'000'000 + k;
                list.push_back(std::move(comment));
            }
        }
        backend.respond("GET", part_path(part), 200, answer.dump());
    };
    cut("commits", served.commits, "commits");
    cut("issue-comments", served.issue_comments, "comments");
    cut("reviews", served.reviews, "reviews");
    cut("comments", served.review_comments, "comments");
}

// From now on the checks answer is `hundred_checks()`.
void serve_hundred_checks(test_support::FakeBackend& backend)
{
    platform::json::Writer writer;
    writer.begin_object();
    writer.key("checks");
    platform::json::write_value(writer, hundred_checks());
    writer.end_object();
    backend.respond("GET", part_path("checks"), 200, writer.take());
}

// The process's thread switches so far (every thread's, voluntary or not).
long thread_switches()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

struct PageWindow {
    test_support::FakeBackend backend;
    gui::test::TestApp t;
    std::optional<gui::Entity<GithubPrDetailsPage>> page;
    std::optional<gui::test::TestWindow> window;

    explicit PageWindow(test_support::FakeBackendOptions options = { .world = test_support::world::Size::large },
        std::shared_ptr<const gui::RemoteImageFetcher> images = nullptr)
        : backend(options)
    {
        workspace::register_actions();
        t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
        if (images)
            gui::install_remote_image_fetcher(t, std::move(images));
        workspace::ActiveLocalRepoStore::install(t);
        workspace::AuthStateStore::install(t);
        workspace::User user;
        user.github_login = std::string(test_support::world::kLogin);
        workspace::AuthStateStore::set(t, workspace::AuthAuthenticated { user });
        auto client = workspace::api::ApiClient::with_base_url(backend.base_url()).value();
        client.set_bearer_token(std::string(test_support::world::kToken));
        t.app().set_global(workspace::WorkspaceApi { client });
        workspace::Router::init(t);
        workspace::NavigationHistory::install(t);
        window.emplace(kit::test::open_kit_window(t,
            [this](gui::Window& w, gui::App& app) -> gui::AnyElement {
                if (!page)
                    page = GithubPrDetailsPage::create(w, app);
                return gui::view(*page);
            },
            { 1200, 800 }));
    }

    const GithubPrDetailsPage& state() { return page->read(t); }
    bool all_in()
    {
        const auto& s = state();
        return s.record().details && !s.record().commits_loading && !s.record().issue_comments_loading
            && !s.record().reviews_loading && !s.record().review_comments_loading && !s.record().checks_loading
            && !s.record().merge_readiness_loading && !s.changes_tab().state().files_loading;
    }
    // One turn of the UI thread, not waiting for the fetches: the answers that arrived,
    // then a whole frame, rasterised.
    double turn()
    {
        auto start = Clock::now();
        gui::Dispatcher::current()->drain_foreground();
        t.app().flush_effects();
        gui::Window& win = window->window();
        if (win.draw_if_dirty())
            (void)gui::render_scene(win.scene(), win.viewport_size(), 1, gui::white());
        return ms_since(start);
    }

    // Opens acme/atlas#1 and runs the UI thread's turns until every part is in, never
    // waiting for the pools; the show's time, the header's and every part's from the
    // start, and the longest turn.
    struct Open {
        double show = 0, header = 0, all_in = 0, worst_turn = 0;
    };
    Open open()
    {
        Open out;
        auto start = Clock::now();
        page->update(t, [&](GithubPrDetailsPage& p, auto& cx) {
            p.load_pull_request(std::string(large::kOwner), std::string(large::kRepo), large::kPullRequest, {}, cx);
        });
        out.show = ms_since(start);
        bool header = false;
        while (!all_in()) {
            out.worst_turn = std::max(out.worst_turn, turn());
            // The last frame's records: `TestWindow::find` would wait for the pools.
            if (!header && window->window().find_record("pr-title")) {
                out.header = ms_since(start);
                header = true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        out.all_in = ms_since(start);
        if (!header)
            out.header = out.all_in;
        return out;
    }
};

struct Scrolling {
    std::size_t entries = 0;
    bool card_open = false;
    std::vector<double> ours, plain;
    long switches = 0;
};

// Scrolling the Overview from the top through the timeline at three sizes, the card
// shut as it opens by default and open, with the avatars served.
std::vector<Scrolling> measure_scrolling()
{
    std::vector<Scrolling> scrolling;
    {
        std::printf("Scrolling the Overview with avatars served...\n");
        AvatarServer avatars;
        PageWindow s(
            { .world = test_support::world::Size::large }, std::make_shared<AvatarsAt>(avatars.server.base_url()));
        (void)s.open();
        s.t.run_until_parked();
        const ServedTimeline served { served_part(s.backend, "commits"), served_part(s.backend, "issue-comments"),
            served_part(s.backend, "reviews"), served_part(s.backend, "comments") };
        serve_hundred_checks(s.backend);
        gui::Window& win = s.window->window();
        const gui::Point at { 600, 500 };
        bench::FramePresenter ours(win.viewport_size()), plain(win.viewport_size());
        // Each frame as the window paints it: the wheel event, the answers that came in
        // meanwhile, the scene and its rasterising, the pools left running.
        // Returns the time of the scene alone.
        auto frame = [&](float dy) {
            auto start = Clock::now();
            win.dispatch_scroll_wheel({ at, { gui::ScrollDelta::Unit::Pixels, { 0, dy } }, {} });
            gui::Dispatcher::current()->drain_foreground();
            s.t.app().flush_effects();
            win.draw_if_dirty();
            const double scene = ms_since(start);
            ours.present(win.scene());
            return scene;
        };
        for (int round = 0; round < 3; ++round) {
            for (std::size_t entries : { 500, 2'100, 4'500 }) {
                for (bool card_open : { false, true }) {
                    // The page reads the timeline of this size again, as a refresh does.
                    size_timeline(s.backend, served, entries);
                    s.page->update(s.t, [&](GithubPrDetailsPage& page, auto& cx) { page.refresh_current_page(cx); });
                    s.t.run_until_parked();
                    s.page->update(s.t,
                        [&](GithubPrDetailsPage& page, auto& cx) { page.merge().set_checks_expanded(card_open, cx); });
                    s.window->simulate_mouse_move(at);
                    frame(1e9f);
                    s.t.run_until_parked();
                    frame(0);
                    Scrolling run { s.state().overview_timeline().size(), card_open };
                    for (int i = 0; i < 60; ++i) {
                        const long switches = thread_switches();
                        auto start = Clock::now();
                        const double scene = frame(-120);
                        run.ours.push_back(ms_since(start));
                        run.switches += thread_switches() - switches;
                        // The anchor's frame: the same scene, painted the plain way.
                        auto painted = Clock::now();
                        plain.present_plain(win.scene());
                        run.plain.push_back(scene + ms_since(painted));
                    }
                    scrolling.push_back(std::move(run));
                }
            }
        }
    }
    return scrolling;
}

// Per timeline size and card: each round's median, the worst frame of all rounds, the
// anchor's median and the ratio of the medians over every frame.
void print_scrolling(const std::vector<Scrolling>& scrolling)
{
    std::printf("Overview scrolling frame, whole frame as the window paints it (target < 4 ms median, < 8 ms worst); "
                "anchor: the same scene painted whole the plain way:\n");
    for (std::size_t first = 0; first < scrolling.size(); ++first) {
        const Scrolling& like = scrolling[first];
        bool seen = false;
        for (std::size_t i = 0; i < first; ++i)
            seen |= scrolling[i].entries == like.entries && scrolling[i].card_open == like.card_open;
        if (seen)
            continue;
        std::vector<double> ours, plain;
        std::string medians;
        long switches = 0;
        for (const Scrolling& run : scrolling) {
            if (run.entries != like.entries || run.card_open != like.card_open)
                continue;
            ours.insert(ours.end(), run.ours.begin(), run.ours.end());
            plain.insert(plain.end(), run.plain.begin(), run.plain.end());
            switches += run.switches;
            char median[32];
            std::snprintf(
                median, sizeof median, "%s%.2f", medians.empty() ? "" : ", ", git_bench::spread(run.ours).median);
            medians += median;
        }
        const auto o = git_bench::spread(ours), a = git_bench::spread(plain);
        std::printf("  %5zu entries, checks card %s: median %.2f ms (rounds %s), worst %.2f ms; anchor median %.2f ms; "
                    "ratio %.2f; %.1f thread switches a frame\n",
            like.entries, like.card_open ? "open" : "shut", o.median, medians.c_str(), o.worst, a.median,
            o.median / a.median, double(switches) / double(ours.size()));
    }
}

// acme/widgets#42 with its title `title_bytes` long (0: as served): the turn that applies
// the details answer and paints, then frames drawn anew, each rasterised.
void measure_long_title(std::size_t title_bytes)
{
    std::printf("acme/widgets#42, its title %zu bytes (0: as served)...\n", title_bytes);
    const double before = git_bench::resident_mib();
    PageWindow w({ .inflated = { .title = title_bytes } });
    w.page->update(
        w.t, [](GithubPrDetailsPage& page, auto& cx) { page.load_pull_request("acme", "widgets", 42, {}, cx); });
    double answer_turn = 0;
    while (!w.all_in()) {
        const bool had = w.state().record().details.has_value();
        const double turn = w.turn();
        if (!had && w.state().record().details)
            answer_turn = turn;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::vector<double> frames;
    std::string each;
    for (int i = 0; i < 5; ++i) {
        auto start = Clock::now();
        w.window->window().refresh();
        w.window->draw();
        (void)w.window->render_image();
        frames.push_back(ms_since(start));
        char frame[32];
        std::snprintf(frame, sizeof frame, "%s%.1f", each.empty() ? "" : ", ", frames.back());
        each += frame;
    }
    const auto s = git_bench::spread(frames);
    std::printf("  title %s: the details answer applied and painted in %.0f ms; a frame drawn anew median %.2f ms, "
                "worst %.2f ms (target < 16 ms; frames %s); resident %+.0f MiB\n",
        title_bytes ? (std::to_string(title_bytes) + " bytes").c_str() : "as served", answer_turn, s.median, s.worst,
        each.c_str(), git_bench::resident_mib() - before);
}

std::string listed(const std::vector<double>& values)
{
    std::string out;
    for (double value : values)
        out += (out.empty() ? "" : ", ") + std::to_string(static_cast<int>(value + 0.5));
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // `--scrolling` runs only the Overview's scrolling frames (for a profile).
    const bool scrolling_only = argc > 1 && std::string_view(argv[1]) == "--scrolling";
    const auto home = std::filesystem::temp_directory_path() / ("norla-pr-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);

    if (scrolling_only) {
        print_scrolling(measure_scrolling());
        std::filesystem::remove_all(home);
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "--long-title") {
        for (std::size_t bytes : { 0, 10'000'000 })
            measure_long_title(bytes);
        std::filesystem::remove_all(home);
        return 0;
    }

    std::printf("Generating the large world...\n");
    // One test app at a time: the large world's window goes before the inflated ones come.
    std::optional<PageWindow> large_window;
    large_window.emplace();
    PageWindow& w = *large_window;
    std::vector<double> shows, headers, opens, turns, firsts;
    for (int round = 0; round < 5; ++round) {
        auto opened = w.open();
        shows.push_back(opened.show);
        headers.push_back(opened.header);
        opens.push_back(opened.all_in);
        turns.push_back(opened.worst_turn);
        serve_hundred_checks(w.backend);
        w.page->update(
            w.t, [](GithubPrDetailsPage& page, auto& cx) { page.refresh_checks_for_current_pull_request(cx); });
        w.t.run_until_parked();
        w.page->update(w.t, [](GithubPrDetailsPage& page, auto& cx) { page.merge().set_checks_expanded(true, cx); });
        auto first = Clock::now();
        w.window->draw();
        (void)w.window->render_image();
        firsts.push_back(ms_since(first));
    }
    // Typing into the reviewers popover over the repository's assignable users.
    std::vector<double> keystrokes, filters;
    w.page->update(w.t, [](GithubPrDetailsPage& page, auto& cx) {
        page.people().set_popover_open(PeoplePanel::List::Reviewers, true, cx);
    });
    w.window->draw();
    std::size_t users = w.state().people().people_option_count(), labels = w.state().people().label_option_count();
    for (int round = 0; round < 5; ++round) {
        std::string typed;
        for (char c : std::string("user-4")) {
            typed += c;
            auto start = Clock::now();
            w.state().people().input(PeoplePanel::List::Reviewers).update(w.t, [&](kit::InputState& input, auto& icx) {
                input.set_value(typed, icx);
            });
            auto filter = Clock::now();
            (void)w.state().people().people_suggestions(w.state(), PeoplePanel::List::Reviewers, w.t);
            (void)w.state().people().label_suggestions(w.state(), w.t);
            filters.push_back(ms_since(filter));
            w.window->draw();
            (void)w.window->render_image();
            keystrokes.push_back(ms_since(start));
        }
    }
    auto keystroke = git_bench::spread(keystrokes), filter = git_bench::spread(filters);
    const std::size_t timeline_entries = w.state().overview_timeline().size();
    large_window.reset();

    // Every avatar hangs: the connection is taken and never answered.
    std::vector<double> hung_headers, hung_opens;
    {
        std::printf("Opening again with avatars that never answer...\n");
        auto silent = std::make_unique<test_support::SilentServer>();
        PageWindow hung({ .world = test_support::world::Size::large }, std::make_shared<AvatarsAt>(silent->base_url()));
        for (int round = 0; round < 5; ++round) {
            auto opened = hung.open();
            hung_headers.push_back(opened.header);
            hung_opens.push_back(opened.all_in);
        }
        // Closing the port fails the hanging loads, so the pools stop at once.
        silent.reset();
    }

    const auto scrolling = measure_scrolling();

    // A million entries of one kind on acme/widgets#42.
    struct Many {
        const char* what;
        test_support::FakeBackendOptions::Inflated inflated;
        double answer_turn = 0;
        git_bench::Spread scroll;
    };
    constexpr std::size_t kMillion = 1'000'000;
    Many many[] = { { "labels", { .labels = kMillion } }, { "requested reviewers", { .reviewers = kMillion } },
        { "assignees", { .assignees = kMillion } } };
    for (Many& m : many) {
        std::printf("Inflating acme/widgets#42 with a million %s...\n", m.what);
        PageWindow big({ .inflated = m.inflated });
        big.page->update(
            big.t, [](GithubPrDetailsPage& page, auto& cx) { page.load_pull_request("acme", "widgets", 42, {}, cx); });
        while (!big.all_in()) {
            const bool before = big.state().record().details.has_value();
            const double turn = big.turn();
            if (!before && big.state().record().details)
                m.answer_turn = turn;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::vector<double> frames;
        for (int i = 0; i < 60; ++i) {
            auto frame = Clock::now();
            big.window->simulate_scroll({ 600, 500 }, { 0, i < 30 ? -120.f : 120.f });
            big.window->draw();
            (void)big.window->render_image();
            frames.push_back(ms_since(frame));
        }
        m.scroll = git_bench::spread(frames);
    }

    auto show = git_bench::spread(shows), header = git_bench::spread(headers), turn = git_bench::spread(turns),
         first = git_bench::spread(firsts);
    std::printf("timeline entries: %zu\n", timeline_entries);
    std::printf("show (reset + fetch starts, UI thread): median %.2f ms, worst %.2f ms (target < 2 ms)\n", show.median,
        show.worst);
    std::printf("header painted (the frame that shows it): median %.1f ms, worst %.1f ms (target < 300 ms)\n",
        header.median, header.worst);
    std::printf("every part in, each open: %s ms (target < 300 ms)\n", listed(opens).c_str());
    std::printf("avatars that never answer: header painted %s ms; every part in %s ms (target < 300 ms)\n",
        listed(hung_headers).c_str(), listed(hung_opens).c_str());
    std::printf(
        "longest UI turn while answers arrive (apply + whole frame): median %.2f ms, worst %.2f ms (target < 4 ms "
        "of applying)\n",
        turn.median, turn.worst);
    std::printf("Overview first whole frame with 100 checks: median %.1f ms, worst %.1f ms (target < 300 ms)\n",
        first.median, first.worst);
    print_scrolling(scrolling);
    std::printf("suggestions over %zu users and %zu labels, per keystroke: filtering median %.2f ms, worst %.2f ms; "
                "whole frame median %.2f ms, worst %.2f ms (target < 16 ms)\n",
        users, labels, filter.median, filter.worst, keystroke.median, keystroke.worst);
    for (const Many& m : many)
        std::printf("a million %s: the details answer applied and painted in %.0f ms (target < 1 s); a scrolling frame "
                    "median %.2f ms, worst %.2f ms (target < 16 ms)\n",
            m.what, m.answer_turn, m.scroll.median, m.scroll.worst);
    for (std::size_t bytes : { 0, 10'000'000 })
        measure_long_title(bytes);
    std::filesystem::remove_all(home);
    return 0;
}
