#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "gui/executor.h"
#include "gui/input_handler.h"
#include "gui/keystroke.h"
#include "pages/github_pr_details_page/people_rules.h"
#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {
using enum PeoplePanel::List;
} // namespace
namespace {

TEST(PeopleRules, SuggestionsSkipWhatIsTakenAndStopAtTheLimit)
{
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("Label-" + std::to_string(i));
    names.push_back("ÉTÉ");
    const auto lowered = lower_names(names);
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string query;
        std::size_t limit;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        { "empty query: the first ones", {}, "", 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "taken ones skipped, case ignored", { "label-0", "LABEL-2" }, "", 3, { 1, 3, 4 } },
        { "query trimmed and lower-cased", {}, "  BEL-1 ", 8, { 1, 10, 11 } },
        { "full Unicode lower-casing", {}, "été", 8, { 12 } },
        { "nothing matches", {}, "zzz", 8, {} },
    };
    for (const Case& c : cases) {
        TakenOptions taken(names);
        for (const auto& name : c.taken)
            taken.hold(name);
        EXPECT_EQ(suggestion_indexes(names, lowered, taken.taken(), c.query, c.limit), c.expected) << c.name;
    }
}

TEST(PeopleRules, UpsertsIgnoreAsciiCase)
{
    std::vector<api::GithubPullRequestLabel> labels { { "Bug", "d73a4a" } };
    upsert_label(labels, { "bug", std::nullopt });
    upsert_label(labels, { "ui", std::nullopt });
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].name, "bug");

    std::vector<api::GithubPullRequestFilterOptionUser> options { { "Mona", "https://a/m.png" } };
    EXPECT_EQ(find_filter_option_user(options, "mona").login, "Mona");
    EXPECT_EQ(find_filter_option_user(options, " octo ").login, "octo");
    EXPECT_FALSE(find_filter_option_user(options, "octo").avatar_url);
}

class PeopleLabelsTest : public PrPageTest {
protected:
    std::vector<nlohmann::json> bodies_to(std::string_view method, std::string_view path)
    {
        std::vector<nlohmann::json> bodies;
        for (const auto& request : backend().requests())
            if (request.method == method && request.path == path)
                bodies.push_back(nlohmann::json::parse(request.body));
        return bodies;
    }
};

TEST_F(PeopleLabelsTest, LabelChangesSendOneNameAndFollowWithTheDetails)
{
    show_pull_request();
    const auto existing = state().record.details->labels.front().name;
    std::string upper = existing;
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    struct Case {
        const char* name;
        std::function<void(GithubPrDetailsPage&, gui::Context<GithubPrDetailsPage>&)> act;
        std::string method;
        std::optional<std::string> sent;
    };
    const Case cases[] = {
        { "add", [](auto& p, auto& cx) { p.people().add_label(p, "  needs-docs ", cx); }, "POST", "needs-docs" },
        { "existing in other case", [&](auto& p, auto& cx) { p.people().add_label(p, upper, cx); }, "POST",
            std::nullopt },
        { "blank", [](auto& p, auto& cx) { p.people().add_label(p, "   ", cx); }, "POST", std::nullopt },
        { "remove", [&](auto& p, auto& cx) { p.people().remove_label(p, existing, cx); }, "DELETE", existing },
    };
    for (const Case& c : cases) {
        show_pull_request();
        backend().clear_requests();
        on_page([&](GithubPrDetailsPage& p, auto& cx) { c.act(p, cx); });
        settle();
        const auto sent = bodies_to(c.method, "/github/pr/42/labels");
        if (!c.sent) {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0], (nlohmann::json { { "labels", { *c.sent } } })) << c.name;
        EXPECT_FALSE(state().people().label_change_running()) << c.name;
        EXPECT_FALSE(backend().requests_to("/github/pr/42").empty()) << c.name << ": the details follow";
    }
}

TEST_F(PeopleLabelsTest, PeopleChangesFollowTheAuthorAndCaseRules)
{
    show_pull_request();
    struct Case {
        const char* name;
        std::function<void(GithubPrDetailsPage&, gui::Context<GithubPrDetailsPage>&)> act;
        std::string method, path;
        std::optional<std::string> sent;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        { "request a reviewer as typed", [](auto& p, auto& cx) { p.people().add_person(p, Reviewers, " Octo ", cx); },
            "POST", "/github/pr/42/requested-reviewers", "Octo", {} },
        { "the author, other case", [](auto& p, auto& cx) { p.people().add_person(p, Reviewers, "MIRA-DEV", cx); },
            "POST", "/github/pr/42/requested-reviewers", std::nullopt,
            "You cannot request a review from the pull request author." },
        { "assign", [](auto& p, auto& cx) { p.people().add_person(p, Assignees, "jonas-k", cx); }, "POST",
            "/github/pr/42/assignees", "jonas-k", {} },
        { "remove an assignee", [](auto& p, auto& cx) { p.people().remove_person(p, Assignees, "MIRA-DEV", cx); },
            "DELETE", "/github/pr/42/assignees", "MIRA-DEV", {} },
    };
    for (const Case& c : cases) {
        show_pull_request();
        backend().clear_requests();
        on_page([&](GithubPrDetailsPage& p, auto& cx) { c.act(p, cx); });
        settle();
        const auto sent = bodies_to(c.method, c.path);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0], (nlohmann::json { { "users", { *c.sent } } })) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
        EXPECT_EQ(state().people().people_error(), c.error) << c.name;
    }
    // A removal drops every case variant of the login.
    show_pull_request();
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        api::GithubPullRequestFilterOptionUser a, b;
        a.login = "Octo";
        b.login = "octo";
        p.record.details->assignees = { a, b };
        p.people().remove_person(p, Assignees, "OCTO", cx);
    });
    settle();
    EXPECT_TRUE(state().record.details->assignees.empty());
}

TEST_F(PeopleLabelsTest, ReviewerSuggestionsDropTheAuthorAfterTheLimit)
{
    nlohmann::json people = nlohmann::json::array();
    for (const char* login : { "a1", "mira-dev", "a2", "a3", "a4", "a5", "a6", "a7" })
        people.push_back({ { "login", login } });
    backend().respond("POST", "/github/pr/filter-options", 200,
        nlohmann::json {
            { "options", { { "labels", nlohmann::json::array() }, { "authors", people }, { "assignees", people } } } }
            .dump());
    show_pull_request();
    on_page([](GithubPrDetailsPage& p, auto&) {
        p.record.details->requested_reviewers.clear();
        p.record.details->assignees.clear();
        ++p.record.people_revision;
    });
    EXPECT_EQ(state().people().people_suggestions(state(), Reviewers, t).size(), 5u);
    EXPECT_EQ(state().people().people_suggestions(state(), Assignees, t).size(), 6u);
}

TEST_F(PeopleLabelsTest, InputsTakeNoTextWhileAChangeOfTheirKindRunsOrTheirSuggestionsLoad)
{
    using Act = std::function<void(GithubPrDetailsPage&, gui::Context<GithubPrDetailsPage>&)>;
    struct Case {
        const char* name;
        std::string held_method, held_path; // the request left running; none: nothing runs
        Act start; // none: the refresh key
        bool label, people; // whether each kind's input stays enabled
    };
    const Case cases[] = {
        { "nothing running", "", "", [](auto&, auto&) {}, true, true },
        { "a label change", "POST", "/github/pr/42/labels",
            [](auto& p, auto& cx) { p.people().add_label(p, "needs-docs", cx); }, false, true },
        { "a people change", "POST", "/github/pr/42/assignees",
            [](auto& p, auto& cx) { p.people().add_person(p, Assignees, "jonas-k", cx); }, true, false },
        { "the suggestions loading", "POST", "/github/pr/filter-options", nullptr, false, false },
        { "a closed pull request", "", "",
            [](auto& p, auto& cx) {
                p.record.details->state = api::GithubPullRequestState::Closed;
                cx.notify();
            },
            false, false },
    };
    for (const Case& c : cases) {
        show_pull_request();
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            for (auto list : { Labels, Reviewers, Assignees })
                p.people().set_popover_open(list, true, cx);
        });
        settle();
        std::optional<test_support::HeldAnswer> held;
        if (!c.held_path.empty())
            held = backend().hold(c.held_method, c.held_path);
        if (c.start) {
            on_page([&](GithubPrDetailsPage& p, auto& cx) {
                c.start(p, cx);
                cx.notify();
            });
        } else {
            GithubPrDetailsPageHandle::refresh(t);
        }
        if (held) {
            ASSERT_TRUE(held->wait_until_requested()) << c.name;
        }
        // A frame without settling, which would wait for the held request.
        draw_without_parking(*window);
        const gui::Window& w = window->window();
        auto enabled = [&](const char* id) { return w.find_record(id) && w.find_record(id)->enabled; };
        EXPECT_EQ(enabled("pr-label-input"), c.label) << c.name;
        EXPECT_EQ(enabled("pr-reviewer-input"), c.people) << c.name;
        EXPECT_EQ(enabled("pr-assignee-input"), c.people) << c.name;
        if (held)
            held->release();
        on_page([](GithubPrDetailsPage& p, auto& cx) {
            for (auto list : { Labels, Reviewers, Assignees })
                p.people().set_popover_open(list, false, cx);
        });
        settle();
    }
    // With nothing running, what is typed goes in and Enter sends it.
    show_pull_request();
    backend().clear_requests();
    click("pr-labels-edit-inline");
    window->simulate_text("needs-docs");
    press("enter");
    EXPECT_EQ(bodies_to("POST", "/github/pr/42/labels").size(), 1u);
    EXPECT_EQ(text("pr-label-input"), "") << "sent and cleared";
}

// The frame that shows a label change running is the only one the change asks for: the
// inputs are drawn disabled without anything written into them, and typing meanwhile goes
// nowhere.
TEST_F(PeopleLabelsTest, AChangeRunningDisablesTheInputsWithoutAnotherFrame)
{
    show_pull_request();
    click("pr-labels-edit-inline");
    window->simulate_text("needs-docs");
    ASSERT_TRUE(window->find("pr-label-input")->enabled);
    auto held = backend().hold("POST", "/github/pr/42/labels");
    // Frames and keys without settling, which would wait for the held change.
    gui::Window& w = window->window();
    w.draw_if_dirty();
    const std::uint64_t frames = w.frame_number();
    w.dispatch_keystroke(gui::Keystroke::from("enter"));
    ASSERT_TRUE(held.wait_until_requested());
    w.draw_if_dirty();
    gui::Dispatcher::current()->drain_foreground();
    EXPECT_FALSE(w.is_dirty()) << "drawing the running change asks for no other frame";
    EXPECT_EQ(w.frame_number(), frames + 1);
    ASSERT_TRUE(w.find_record("pr-label-input"));
    EXPECT_FALSE(w.find_record("pr-label-input")->enabled);
    ASSERT_TRUE(w.input_handler());
    w.input_handler()->replace_text_in_range(std::nullopt, "x");
    draw_without_parking(*window);
    EXPECT_EQ(w.find_record("pr-label-input")->text, "needs-docs") << "typing while it runs goes nowhere";
    held.release();
    settle();
    EXPECT_EQ(text("pr-label-input"), "") << "added and cleared";
    EXPECT_TRUE(window->find("pr-label-input")->enabled);
}

// A popover opened from its button has its input ready: what the user types next goes in,
// and Escape closes it with the keyboard back on the page.
TEST_F(PeopleLabelsTest, PopoversOpenWithTheKeyboardInTheirInput)
{
    struct Case {
        const char* trigger;
        const char* input_id;
    };
    const Case cases[] = {
        { "pr-labels-edit-inline", "pr-label-input" },
        { "pr-reviewers-edit", "pr-reviewer-input" },
        { "pr-assignees-edit", "pr-assignee-input" },
    };
    show_pull_request();
    for (const Case& c : cases) {
        page->read(t).focus_handle().focus(window->window());
        window->draw();
        ASSERT_TRUE(window->find(c.trigger)) << c.trigger;
        window->simulate_click(c.trigger);
        settle();
        ASSERT_TRUE(window->find(c.input_id)) << c.trigger;
        window->simulate_text("ab");
        settle();
        EXPECT_EQ(text(c.input_id), "ab") << c.trigger;

        window->simulate_keystrokes("escape");
        settle();
        EXPECT_FALSE(window->find(c.input_id)) << c.trigger;
        EXPECT_TRUE(page->read(t).focus_handle().is_focused(window->window())) << c.trigger;
    }
}

// Acme/widgets#42 with thousands of labels, requested reviewers and assignees more than
// the example world gives it.
class ManyPeopleTest : public PeopleLabelsTest {
protected:
    static constexpr std::size_t kMany = 3000;

    void SetUp() override
    {
        backend({ .inflated = { .labels = kMany, .reviewers = kMany, .assignees = kMany } });
        PeopleLabelsTest::SetUp();
    }

    // Elements of the last frame whose id starts with `prefix`.
    std::size_t shown(std::string_view prefix)
    {
        window->draw();
        return std::ranges::count_if(
            window->window().records(), [&](const gui::ElementRecord& r) { return r.id.starts_with(prefix); });
    }
    // Words of `id`'s text that name an added label ("l1", "l2", …).
    std::size_t added_labels_in(std::string_view id)
    {
        std::istringstream words(text(id));
        std::size_t count = 0;
        for (std::string word; words >> word;)
            count += word.size() > 1 && word[0] == 'l' && std::ranges::all_of(word.substr(1), ::isdigit);
        return count;
    }
    void scroll_to_end(std::string_view list)
    {
        const auto bounds = window->find(list)->bounds;
        window->simulate_scroll(bounds.center(), { 0, -1e7f });
        settle();
    }
};

TEST_F(ManyPeopleTest, RowsShowAFewChipsAndAvatarsAndCountTheRest)
{
    show_pull_request();
    // The two labels of the world, 18 of the added ones, and a chip for the other 2,982.
    EXPECT_EQ(added_labels_in("pr-overview-labels"), 18u);
    EXPECT_EQ(text("pr-overview-labels-more"), "+2982");
    // tess-w, r1 to r3000 and jonas-k (who reviewed): ten avatars and a chip for 2,992.
    EXPECT_EQ(shown("github-pr-reviewer-"), 10u);
    EXPECT_EQ(text("github-pr-reviewers-more"), "+2992");
    EXPECT_EQ(shown("github-pr-assignee-"), 10u);
    EXPECT_EQ(text("github-pr-assignees-more"), "+2991");
    // jonas-k is not among the avatars shown, and still his approval counts.
    EXPECT_NE(text("github-pr-overview-review-status").find("Changes approved"), std::string::npos)
        << text("github-pr-overview-review-status");
    capture_light_and_dark("github_pr_details_page", "many-people");
}

TEST_F(ManyPeopleTest, PopoversListEverythingButBuildOnlyTheRowsInView)
{
    show_pull_request();
    struct Case {
        const char* name;
        PeoplePanel::List open;
        std::string list, remove, first, last;
    };
    const Case cases[] = {
        { "labels", Labels, "pr-label-rows", "pr-label-remove-", "pr-label-remove-enhancement",
            "pr-label-remove-l3000" },
        { "reviewers", Reviewers, "pr-reviewer-rows", "pr-reviewer-remove-", "pr-reviewer-remove-tess-w",
            "pr-reviewer-remove-r3000" },
        { "assignees", Assignees, "pr-assignee-rows", "pr-assignee-remove-", "pr-assignee-remove-mira-dev",
            "pr-assignee-remove-a3000" },
    };
    for (const Case& c : cases) {
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.people().set_popover_open(c.open, true, cx); });
        settle();
        EXPECT_TRUE(window->find(c.first)) << c.name;
        const std::size_t rows = shown(c.remove);
        EXPECT_GT(rows, 3u) << c.name;
        EXPECT_LT(rows, 30u) << c.name;
        if (c.list == "pr-label-rows")
            capture_light_and_dark("github_pr_details_page", "many-labels-popover");
        scroll_to_end(c.list);
        EXPECT_TRUE(window->find(c.last)) << c.name;
        EXPECT_FALSE(window->find(c.first)) << c.name;
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.people().set_popover_open(c.open, false, cx); });
        settle();
    }
}

} // namespace
} // namespace workspace::github_pr_details_page
