// Renders pull-request rows with their state and label chips, a section header and the
// loading placeholders, light and dark, to build/screenshots/ui/.

#include <gtest/gtest.h>

#include <ctime>

#include "gui/div.h"
#include "gui/test/test_app.h"
#include "kit/assets.h"
#include "kit/theme.h"
#include "pages/github_shared/list_chrome.h"
#include "pages/github_shared/pull_request_rows.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/app_assets.h"

namespace workspace::github_shared {
namespace {

using api::GithubPullRequest;
using api::GithubPullRequestLabel;

// Gives the moment `hours` before the current clock reading as UTC text such as
// "2024-03-07T12:00:00Z". Counting back from now keeps a sample's age the same on whichever day
// the test runs.
std::string hours_ago(int hours)
{
    std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::hours(hours));
    std::tm utc {};
    // The format below ends in a literal Z, so the broken-down time has to be UTC; local time
    // would shift the ages by the zone's offset. `gmtime_r` fills the caller's struct rather than
    // a shared static one.
    gmtime_r(&t, &utc);
    // The text takes 20 characters and a terminating zero, so 32 bytes hold it.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::vector<GithubPullRequest> sample_prs()
{
    // The update time is a third of the age in whole hours, so it falls after the creation time:
    // an age of 50 gives an update 16 hours ago, 200 gives 66.
    auto make = [](std::uint64_t number, std::string title, std::string login, int age_hours) {
        GithubPullRequest p;
        p.number = number;
        p.title = std::move(title);
        p.author.login = std::move(login);
        p.created_at = hours_ago(age_hours);
        p.updated_at = hours_ago(age_hours / 3);
        return p;
    };
    std::vector<GithubPullRequest> prs;
    prs.push_back(make(1287, "Command palette: open GitHub URLs pasted into the search", "mona", 50));
    prs.back().comments_count = 12;
    // One colour has a leading "#" and the others do not, as both spellings are accepted.
    prs.back().labels = { { "enhancement", "a2eeef" }, { "ui", "#7057ff" }, { "needs review", "fbca04" },
        { "good first issue", "7057ff" }, { "fifth label", "000000" } };
    prs.push_back(make(
        1279, "Fix scrollbar jumping when rows change height while scrolling a long list", "dependabot[bot]", 200));
    prs.back().draft = true;
    // Colours near one page or the other: black and dark teal in the dark theme, white in the light.
    prs.back().labels
        = { { "blocked", "000000" }, { "infra", "114f5c" }, { "wontfix", "ffffff" }, { "no colour", std::nullopt } };
    prs.push_back(make(1270, "Variable list: keep the selection when rows shrink", "octo-cat_", 400));
    // With `merged_at` set, a closed request counts as merged. The last sample has only
    // `closed_at` and stays closed.
    prs.back().state = api::GithubPullRequestState::Closed;
    prs.back().merged_at = hours_ago(30);
    prs.back().comments_count = 3;
    prs.back().labels = { { "bug", "d73a4a" } };
    prs.push_back(make(1266, "Drop the old dropdown", "hubot", 900));
    prs.back().state = api::GithubPullRequestState::Closed;
    prs.back().closed_at = hours_ago(700);
    return prs;
}

TEST(GithubSharedGallery, PullRequestRows)
{
    gui::test::TestApp t;
    t.app().set_asset_source(std::make_shared<ui::assets::AppAssets>(kit::asset_source()));
    auto window = kit::test::open_kit_window(t,
        [](gui::Window&, gui::App& app) {
            // Read inside the builder, so a rebuild after a theme change takes the new colours.
            const kit::Theme& theme = kit::Theme::of(app);
            auto list = gui::v_flex().p(gui::rems(1)).gap(gui::px(4)).size_full().bg(theme.colors.background);
            list.child(repo_section_header(repo_label("acme", "widgets"), false, app));
            auto prs = sample_prs();
            for (std::size_t i = 0; i < prs.size(); ++i) {
                // Rows with labels need a further line for the chips. Of the samples only the last
                // has none and gets 56 px, the row height the pull-request placeholders use too.
                float height = prs[i].labels.empty() ? 56 : 80;
                // The name and index together form the id, "pr-row-0" for the first row, by which
                // the check below finds it.
                list.child(gui::h_flex()
                               .id(gui::ElementId("pr-row", std::int64_t(i)))
                               .h(gui::px(height))
                               .p_x(gui::rems(0.75f))
                               .items_center()
                               .rounded(gui::px(theme.radius))
                               .bg(i == 0 ? theme.colors.list_active : theme.colors.background)
                               .child(gui::div().w_full().child(pull_request_list_row_body(prs[i], true, theme))));
            }
            list.child(repo_section_header("acme/gadgets", true, app));
            // Six placeholder rows of 56 px ask for 336 px, more than this box of 200 px gives
            // them.
            list.child(gui::div().h(gui::px(200)).child(pull_request_list_loading_skeleton(app)));
            return list;
        },
        { 760, 760 });
    t.run_until_parked();
    window.draw();
    EXPECT_TRUE(window.find("pr-row-0")->text.find("12") != std::string::npos);
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, window, "ui", "pull-request-rows"));
}

} // namespace
} // namespace workspace::github_shared
