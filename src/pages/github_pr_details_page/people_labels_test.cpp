/*
 * Checks how a pull request's labels, reviewers and assignees are suggested, added and removed,
 * first through the plain rule functions and then through a drawn page backed by a scripted
 * backend. The page tests load the pull request, open a popover from its button, type or click,
 * and then read the recorded requests, the page state and the drawn elements. To look at the page
 * while a request is unanswered, a test holds the answer before triggering the request and avoids
 * settling until it has released it. The last fixture repeats the page checks with thousands of
 * entries, to pin what is drawn rather than what is sent.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>

#include "gui/executor.h"
#include "gui/input_handler.h"
#include "gui/keystroke.h"
#include "pages/github_pr_details_page/people_rules.h"
#include "pages/github_pr_details_page/pr_page_test_fixture.h"

namespace workspace::github_pr_details_page {
namespace {

TEST(PeopleRules, SuggestionsSkipWhatIsTakenAndStopAtTheLimit)
{
    // The position in this list is what the expected values name: "Label-N" sits at index N for 0
    // to 11, and the accented name added after them is index 12.
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i)
        names.push_back("Label-" + std::to_string(i));
    names.push_back("ÉTÉ");
    // Made once and passed next to `names`; the indexes returned refer to both lists, so the two
    // must keep the same order and length.
    const auto lowered = lower_names(names);
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        std::string query;
        std::size_t limit;
        std::vector<std::size_t> expected;
    };
    // The query matches anywhere in a name: "  BEL-1 " becomes "bel-1", which is in label-1,
    // label-10 and label-11. Taken names do not use up the limit: with 0 and 2 taken and a limit
    // of 3, the search goes on to 1, 3 and 4.
    const Case cases[] = {
        { "empty query: the first ones", {}, "", 8, { 0, 1, 2, 3, 4, 5, 6, 7 } },
        { "taken ones skipped, case ignored", { "label-0", "LABEL-2" }, "", 3, { 1, 3, 4 } },
        { "query trimmed and lower-cased", {}, "  BEL-1 ", 8, { 1, 10, 11 } },
        { "full Unicode lower-casing", {}, "été", 8, { 12 } },
        { "nothing matches", {}, "zzz", 8, {} },
    };
    for (const Case& c : cases) {
        // Built anew for each case, so that names held for one case are not still taken in the
        // next.
        TakenOptions taken(names);
        for (const auto& name : c.taken)
            taken.hold(name);
        EXPECT_EQ(suggestion_indexes(names, lowered, taken.taken(), c.query, c.limit), c.expected) << c.name;
    }
}

TEST(PeopleRules, UpsertsIgnoreAsciiCase)
{
    std::vector<api::GithubPullRequestLabel> labels { { "Bug", "d73a4a" } };
    // "bug" matches the stored "Bug", so it overwrites that entry in place, while "ui" matches
    // nothing and is appended. That gives two labels rather than three, and the first carries the
    // newer spelling.
    upsert_label(labels, { "bug", std::nullopt });
    upsert_label(labels, { "ui", std::nullopt });
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].name, "bug");

    // A match returns the option's own spelling, "Mona" for "mona". Without a match the typed
    // text, trimmed, becomes the login and there is no avatar, so a person who is not among the
    // options can still be named.
    std::vector<api::GithubPullRequestFilterOptionUser> options { { "Mona", "https://a/m.png" } };
    EXPECT_EQ(find_filter_option_user(options, "mona").login, "Mona");
    EXPECT_EQ(find_filter_option_user(options, " octo ").login, "octo");
    EXPECT_FALSE(find_filter_option_user(options, "octo").avatar_url);
}

class PeopleLabelsTest : public PrPageTest {
protected:
    // Elements of the last frame whose id starts with `prefix`.
    std::size_t shown(std::string_view prefix)
    {
        // Draws first, so that the records counted reflect the state after the latest change and
        // not an earlier frame.
        window->draw();
        return std::ranges::count_if(
            window->window().records(), [&](const gui::ElementRecord& r) { return r.id.starts_with(prefix); });
    }
};

TEST_F(PeopleLabelsTest, LabelChangesSendOneNameAndFollowWithTheDetails)
{
    show_pull_request();
    const auto existing = state().record().details->labels.front().name;
    std::string upper = existing;
    // Raises only the ASCII letters, which is the range in which label names are compared without
    // regard to case.
    for (char& c : upper)
        c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    struct Case {
        const char* name;
        std::string typed; // then Enter; none: the existing label's remove button
        std::string method;
        std::optional<std::string> sent;
    };
    // The blank case holds spaces rather than an empty string, so it still goes through the input
    // and Enter; only a truly empty `typed` selects the remove button. The upper-cased name must
    // send nothing because the label is already there.
    const Case cases[] = {
        { "add", "  needs-docs ", "POST", "needs-docs" },
        { "existing in other case", upper, "POST", std::nullopt },
        { "blank", "   ", "POST", std::nullopt },
        { "remove", "", "DELETE", existing },
    };
    for (const Case& c : cases) {
        show_pull_request();
        click("pr-labels-edit-inline");
        // Cleared after the page is loaded and the popover open, so that what is counted below
        // comes from the change alone. Clearing earlier would let the requests of loading satisfy
        // the check that the details are fetched again.
        backend().clear_requests();
        if (c.typed.empty()) {
            click("pr-label-remove-" + existing);
        } else {
            window->simulate_text(c.typed);
            press("enter");
        }
        const auto sent = bodies_to(c.method, "/github/pr/42/labels");
        if (!c.sent) {
            EXPECT_TRUE(sent.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // The body carries a one-element array, for example {"labels": ["needs-docs"]}: the name
        // trimmed, and only the one that changed rather than the full set of labels.
        EXPECT_EQ(sent[0], (nlohmann::json { { "labels", { *c.sent } } })) << c.name;
        EXPECT_TRUE(enabled("pr-label-input")) << c.name << ": nothing left running";
        EXPECT_FALSE(backend().requests_to("/github/pr/42").empty()) << c.name << ": the details follow";
    }
}

TEST_F(PeopleLabelsTest, PeopleChangesFollowTheAuthorAndCaseRules)
{
    struct Case {
        const char* name;
        std::string popover; // the button opening it
        std::string typed; // then Enter; none: `removed`'s remove button
        std::string removed;
        std::string method, path;
        std::optional<std::string> sent;
        std::optional<std::string> error;
    };
    // The author is mira-dev, so "MIRA-DEV" must be refused before anything is sent. The same
    // login is accepted as an assignee, as the removal case shows, so the restriction concerns
    // reviews only.
    const Case cases[] = {
        { "request a reviewer as typed", "pr-reviewers-edit", " Octo ", "", "POST", "/github/pr/42/requested-reviewers",
            "Octo", {} },
        { "the author, other case", "pr-reviewers-edit", "MIRA-DEV", "", "POST", "/github/pr/42/requested-reviewers",
            std::nullopt, "You cannot request a review from the pull request author." },
        { "assign", "pr-assignees-edit", "jonas-k", "", "POST", "/github/pr/42/assignees", "jonas-k", {} },
        { "remove an assignee", "pr-assignees-edit", "", "pr-assignee-remove-mira-dev", "DELETE",
            "/github/pr/42/assignees", "mira-dev", {} },
    };
    for (const Case& c : cases) {
        show_pull_request();
        click(c.popover);
        backend().clear_requests();
        if (c.typed.empty()) {
            click(c.removed);
        } else {
            window->simulate_text(c.typed);
            press("enter");
        }
        const auto sent = bodies_to(c.method, c.path);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u) << c.name;
            EXPECT_EQ(sent[0], (nlohmann::json { { "users", { *c.sent } } })) << c.name;
        } else {
            EXPECT_TRUE(sent.empty()) << c.name;
        }
        // Compared for the accepted changes too, where no error may be set. The assign case comes
        // right after the refused reviewer, so it also requires that the refusal's message is gone
        // by then.
        EXPECT_EQ(state().people().people_error(), c.error) << c.name;
    }
    // A removal drops every case variant of the login.
    answer_details([](nlohmann::json& details) {
        details["assignees"] = { { { "login", "Octo" } }, { { "login", "octo" } } };
    });
    show_pull_request();
    click("pr-assignees-edit");
    // Only the button of "Octo" is pressed, yet the row of "octo" must go with it, leaving no
    // assignee in the record and no remove button on screen.
    click("pr-assignee-remove-Octo");
    EXPECT_TRUE(state().record().details->assignees.empty());
    EXPECT_EQ(shown("pr-assignee-remove-"), 0u);
}

TEST_F(PeopleLabelsTest, ReviewerSuggestionsDropTheAuthorAfterTheLimit)
{
    // The author is placed second on purpose. The limit of six takes a1, mira-dev, a2, a3, a4 and
    // a5; dropping the author afterwards leaves five reviewers, and a6 does not move up. An author
    // placed beyond the sixth entry would not show this order of steps.
    nlohmann::json people = nlohmann::json::array();
    for (const char* login : { "a1", "mira-dev", "a2", "a3", "a4", "a5", "a6", "a7" })
        people.push_back({ { "login", login } });
    backend().respond("POST", "/github/pr/filter-options", 200,
        nlohmann::json {
            { "options", { { "labels", nlohmann::json::array() }, { "authors", people }, { "assignees", people } } } }
            .dump());
    // With nobody requested or assigned, no option is skipped as already taken, and the counts
    // below depend on the limit and the author alone.
    answer_details([](nlohmann::json& details) {
        details["requested_reviewers"] = nlohmann::json::array();
        details["assignees"] = nlohmann::json::array();
    });
    show_pull_request();
    click("pr-reviewers-edit");
    EXPECT_EQ(shown("pr-reviewer-suggestion-"), 5u);
    EXPECT_FALSE(window->find("pr-reviewer-suggestion-mira-dev"));
    // The same eight people are offered as assignees, where the author stays in, so all six places
    // are filled.
    click("pr-assignees-edit");
    EXPECT_EQ(shown("pr-assignee-suggestion-"), 6u);
}

TEST_F(PeopleLabelsTest, InputsTakeNoTextWhileAChangeOfTheirKindRunsOrTheirSuggestionsLoad)
{
    // Types `text` into the popover opened by `button` and presses Enter, with the request
    // it sends held back.
    auto send_held = [&](const char* button, std::string_view text, std::string path) {
        click(button);
        window->simulate_text(text);
        // The hold has to be in place before Enter sends the request, or the answer could arrive
        // before the inputs are looked at. Enter is then dispatched straight to the window,
        // because settling would wait for that very answer.
        auto held = backend().hold("POST", std::move(path));
        window->window().dispatch_keystroke(gui::Keystroke::from("enter"));
        return std::optional(std::move(held));
    };
    struct Case {
        const char* name;
        std::function<std::optional<test_support::HeldAnswer>()> start; // what it leaves running
        bool label, people; // whether each kind's input takes text
    };
    // A label change blocks only the label input and a people change blocks both people inputs,
    // since the two kinds run independently. Loading suggestions blocks all three, as one fetch
    // serves both kinds.
    const Case cases[] = {
        { "nothing running", [] { return std::optional<test_support::HeldAnswer>(); }, true, true },
        { "a label change", [&] { return send_held("pr-labels-edit-inline", "needs-docs", "/github/pr/42/labels"); },
            false, true },
        { "a people change", [&] { return send_held("pr-assignees-edit", "jonas-k", "/github/pr/42/assignees"); }, true,
            false },
        { "the suggestions loading",
            [&] {
                // Held before the refresh, so that the options request the refresh makes is the
                // one caught.
                auto held = backend().hold("POST", "/github/pr/filter-options");
                GithubPrDetailsPageHandle::refresh(t);
                return std::optional(std::move(held));
            },
            false, false },
        { "the pull request closed while a popover is open",
            [&] {
                click("pr-labels-edit-inline");
                auto held = backend().hold("GET", "/github/pr/42");
                GithubPrDetailsPageHandle::refresh(t);
                EXPECT_TRUE(held.wait_until_requested());
                // The held details request is answered with the usual body, except that its state
                // is now "closed". Settling then lets the page take it in, and the empty result
                // tells the loop that nothing is left to wait for or release.
                held.release(edited_answer(
                    "/github/pr/42", [](nlohmann::json& body) { body["pullRequest"]["state"] = "closed"; }));
                settle();
                return std::optional<test_support::HeldAnswer>();
            },
            false, false },
    };
    struct Input {
        const char* button;
        const char* id;
    };
    const Input inputs[] = {
        { "pr-labels-edit-inline", "pr-label-input" },
        { "pr-reviewers-edit", "pr-reviewer-input" },
        { "pr-assignees-edit", "pr-assignee-input" },
    };
    for (const Case& c : cases) {
        show_pull_request();
        auto held = c.start();
        if (held) {
            // Waits until the request has really reached the backend; reading the inputs sooner
            // could find them still enabled because nothing was running yet.
            ASSERT_TRUE(held->wait_until_requested()) << c.name;
        }
        // Frames and clicks without settling, which would wait for the held request. The
        // input of the popover open is read first, then each other popover is opened from
        // its button where there is one to press.
        draw_without_parking(*window);
        // Gets an entry for all three inputs before the comparisons below. Indexing a map with an
        // absent key inserts false, so an input left out would pass silently wherever false is
        // expected.
        std::map<std::string, bool> takes_text;
        for (const Input& input : inputs)
            if (window->window().find_record(input.id))
                takes_text[input.id] = enabled(input.id);
        for (const Input& input : inputs) {
            if (takes_text.contains(input.id))
                continue;
            if (window->window().find_record(input.button))
                click_without_parking(*window, input.button);
            takes_text[input.id] = enabled(input.id);
        }
        EXPECT_EQ(takes_text["pr-label-input"], c.label) << c.name;
        EXPECT_EQ(takes_text["pr-reviewer-input"], c.people) << c.name;
        EXPECT_EQ(takes_text["pr-assignee-input"], c.people) << c.name;
        // Released before settling, which would otherwise wait for an answer that is still held
        // back.
        if (held)
            held->release();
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
    // Draws whatever typing left pending, so that the frame number read next is a clean starting
    // point and a leftover frame is not counted against the change.
    w.draw_if_dirty();
    const std::uint64_t frames = w.frame_number();
    w.dispatch_keystroke(gui::Keystroke::from("enter"));
    ASSERT_TRUE(held.wait_until_requested());
    w.draw_if_dirty();
    // Runs the work queued on the foreground, so that anything which would ask for another frame
    // has done so before the window is checked.
    gui::Dispatcher::current()->drain_foreground();
    EXPECT_FALSE(w.is_dirty()) << "drawing the running change asks for no other frame";
    EXPECT_EQ(w.frame_number(), frames + 1);
    ASSERT_TRUE(w.find_record("pr-label-input"));
    EXPECT_FALSE(w.find_record("pr-label-input")->enabled);
    // The text is handed to the input handler directly, without a key press, so it is the disabled
    // input itself that must refuse it. Had it been accepted, the text would read "needs-docsx".
    // The typed name stays until the change is accepted and is cleared only then.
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
        // Puts the keyboard on the page before the popover opens, so that the check after Escape
        // is about focus returning to a known place.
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
        // The enlarged counts are given to the backend before the base set-up runs; the other way
        // round, that set-up would run without them.
        backend({ .inflated = { .labels = kMany, .reviewers = kMany, .assignees = kMany } });
        PeopleLabelsTest::SetUp();
    }

    // Words of `id`'s text that name an added label ("l1", "l2", …).
    std::size_t added_labels_in(std::string_view id)
    {
        std::istringstream words(text(id));
        std::size_t count = 0;
        // The length check matters because `all_of` is true for an empty range, so a lone "l"
        // would count as a label. "l12" counts, while "enhancement" and the "+2982" chip do not.
        for (std::string word; words >> word;)
            count += word.size() > 1 && word[0] == 'l' && std::ranges::all_of(word.substr(1), ::isdigit);
        return count;
    }
    void scroll_to_end(std::string_view list)
    {
        // The list must already be on screen, as its bounds are read without a check. The distance
        // is far beyond the end: 10,000,000 over 3,000 rows would take rows more than 3,300 high
        // to fall short.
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
    // The world's one assignee, mira-dev, and a1 to a3000 make 3,001 people; ten avatars leave
    // 2,991 for the chip.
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
        std::string button;
        std::string list, remove, first, last;
    };
    const Case cases[] = {
        { "labels", "pr-labels-edit-inline", "pr-label-rows", "pr-label-remove-", "pr-label-remove-enhancement",
            "pr-label-remove-l3000" },
        { "reviewers", "pr-reviewers-edit", "pr-reviewer-rows", "pr-reviewer-remove-", "pr-reviewer-remove-tess-w",
            "pr-reviewer-remove-r3000" },
        { "assignees", "pr-assignees-edit", "pr-assignee-rows", "pr-assignee-remove-", "pr-assignee-remove-mira-dev",
            "pr-assignee-remove-a3000" },
    };
    for (const Case& c : cases) {
        click(c.button);
        EXPECT_TRUE(window->find(c.first)) << c.name;
        // Only rows that were built have records, so this counts what the list made and not what
        // it holds: between 4 and 29 rows out of more than 3,000.
        const std::size_t rows = shown(c.remove);
        EXPECT_GT(rows, 3u) << c.name;
        EXPECT_LT(rows, 30u) << c.name;
        if (c.list == "pr-label-rows") {
            // The pointer leaves the button it pressed, whose hover would show.
            window->simulate_mouse_move({ 600, 120 });
            capture_light_and_dark("github_pr_details_page", "many-labels-popover");
        }
        // Reaching the last entry shows that the list covers everything, and the first row being
        // gone shows that rows scrolled out of view are dropped rather than kept.
        scroll_to_end(c.list);
        EXPECT_TRUE(window->find(c.last)) << c.name;
        EXPECT_FALSE(window->find(c.first)) << c.name;
        press("escape");
    }
}

} // namespace
} // namespace workspace::github_pr_details_page
