// The saved pull-request lists: tabs and their cache, saving and writing, the management
// view with its drags and deletes, and the list dialog.

#include <gtest/gtest.h>

#include "pages/github_page/github_page_test_fixture.h"
#include "pages/github_page/tab_dialog.h"
#include "workspace/actions/actions.h"
#include "workspace/config/config_store.h"

namespace workspace::github_page {
namespace {

using Texts = std::vector<std::string>;
using Field = GithubPullRequestTabDialog::Field;

// A list with default filters, for tests where only the id, name and order matter.
api::GithubHomePullRequestTab list(std::string id, std::string name)
{
    api::GithubHomePullRequestTab tab;
    tab.id = std::move(id);
    tab.name = std::move(name);
    return tab;
}

// Reads the store afresh instead of asking the page, so it shows what the next start would load.
// An empty store comes back as the seeded defaults, not as an empty result.
Texts stored_names()
{
    Texts names;
    for (const auto& tab : config::ConfigStore::load_or_seed_github_home_pull_request_tabs())
        names.push_back(tab.name);
    return names;
}

// Adds to the page fixture what the list tests share: filling the store, entering the management
// view, and a dialog whose saves are recorded instead of reaching the page.
class SavedListsTest : public GithubPageTest {
protected:
    // The tests call this before opening the page, so that the page starts with these lists in
    // place of the seeded ones.
    void store(const std::vector<api::GithubHomePullRequestTab>& tabs)
    {
        config::ConfigStore::persist_github_home_pull_request_tabs(tabs);
    }
    void manage()
    {
        // "Manage tabs" follows the last saved list, so its index is the number of lists: tab-2
        // after the two seeded ones.
        click("tab-" + std::to_string(state().saved_lists().tabs().size()));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_EQ(state().saved_lists().active_id(), std::string(kManageTabsId));
    }
    // Builds the dialog directly, without the page's layer around it. Its save callback captures
    // the fixture and appends to `saved`, so a submit here changes neither the page's lists nor
    // the store.
    std::optional<gui::Entity<GithubPullRequestTabDialog>> open_dialog(
        std::optional<api::GithubHomePullRequestTab> editing = std::nullopt)
    {
        std::optional<gui::Entity<GithubPullRequestTabDialog>> dialog;
        std::vector<api::GithubUserRepository> repositories;
        for (const auto& row : repositories_rows())
            repositories.push_back(*row->repository);
        dialog = GithubPullRequestTabDialog::create(
            state().api,
            [this](api::GithubHomePullRequestTab tab, std::optional<std::string> id, gui::App&) {
                saved.emplace_back(std::move(tab), std::move(id));
            },
            std::move(editing), std::move(repositories), window->window(), t);
        return dialog;
    }
    const std::vector<SharedRepositoryRow>& repositories_rows() { return repositories().rows(); }
    // Each submitted list with the id it replaces; the id is empty when the dialog created a new
    // list.
    std::vector<std::pair<api::GithubHomePullRequestTab, std::optional<std::string>>> saved;
};

// Follows the cache through set_active(): opening the page fetches the first list, the second
// waits for its first selection, and returning to either uses the rows kept with it.
TEST_F(SavedListsTest, FirstStartSeedsTwoListsAndFetchesEachOnItsFirstSelectionOnly)
{
    open_signed_in();
    EXPECT_EQ(tab_names(), (Texts { "My Open PRs", "Need Review" }));
    EXPECT_EQ(stored_names(), (Texts { "My Open PRs", "Need Review" }));
    // One request for two lists: the inactive one has not been asked for.
    EXPECT_EQ(requests_to("/github/pr/search"), 1u);
    EXPECT_EQ(state().saved_lists().tabs()[0].rows.size(), 3u);
    EXPECT_EQ(text("github-home-pr-tab-count-0"), "3");
    // Not fetched yet: no count rather than "0".
    EXPECT_FALSE(window->find("github-home-pr-tab-count-1"));
    EXPECT_EQ(state().pull_request_list.read(t).query_input().read(t).placeholder(), "Search my open prs...");

    // The second list is neither loaded nor loading, so this click brings the total to two. The
    // three clicks after it must leave it there.
    click("tab-1");
    EXPECT_EQ(requests_to("/github/pr/search"), 2u);
    EXPECT_EQ(text("github-home-pr-tab-count-1"), std::to_string(state().saved_lists().tabs()[1].rows.size()));
    click("tab-0"); // cached
    click("tab-0"); // already active
    click("tab-1");
    EXPECT_EQ(requests_to("/github/pr/search"), 2u);
    // What is drawn must be the rows cached for the second list, not those left from the first.
    EXPECT_EQ(pull_requests().grouped().rows(), state().saved_lists().tabs()[1].rows);

    manage();
    // The management view has no active list, so show_active_rows() hands over an empty set. The
    // cache itself is untouched, as the return to the first tab shows.
    EXPECT_TRUE(pull_requests().entries().empty());
    click("tab-0");
    EXPECT_EQ(pull_requests().grouped().rows().size(), 3u);
}

TEST_F(SavedListsTest, AListWhoseFetchFailedShowsNoCount)
{
    // Set up before the page opens, because opening it already starts the first fetch.
    backend().respond("POST", "/github/pr/search", 500, R"({"error":"down"})");
    open_signed_in();
    // An unfetched list shows no count either, so this first makes sure that the fetch did run and
    // fail.
    ASSERT_TRUE(state().saved_lists().error());
    EXPECT_FALSE(window->find("github-home-pr-tab-count-0"));
}

// Three saved lists in the window where their tabs were found cut, and in the smallest
// window the workspace allows: "Manage tabs" stays in the panel, and the wheel, the keys
// of the next and previous tab and a click reach every list.
TEST_F(SavedListsTest, EveryTabIsReachableInNarrowWindows)
{
    store({ list("atlas", "Atlas work"), list("mine", "My Open PRs"), list("review", "Need Review") });
    open_signed_in({ 1000, 800 });
    // In stored order, so that an index into this array is also the tab's index in the bar.
    const std::string ids[] = { "atlas", "mine", "review" };
    constexpr std::size_t kManage = 3;
    for (gui::Size size : { gui::Size { 1000, 800 }, gui::Size { 820, 560 } }) {
        SCOPED_TRACE(size.width);
        window->resize(size);
        settle();
        // Measured after the resize has settled; bounds taken earlier would belong to the previous
        // size.
        const gui::Bounds panel = window->find("github-home-pull-requests")->bounds;
        const auto manage = tab_of("github-home-pr-tabs", kManage);
        ASSERT_TRUE(manage);
        EXPECT_GE(manage->bounds.left(), panel.left());
        EXPECT_LE(manage->bounds.right(), panel.right()) << "Manage tabs is cut";
        // The saved lists' tabs show left of it.
        const gui::Bounds lists { panel.origin, { manage->bounds.left() - panel.left(), panel.size.height } };
        // The area for the lists was worked out once for this size, so the loop relies on "Manage
        // tabs" staying put while the other tabs scroll.
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(ids[i]);
            ASSERT_TRUE(wheel_tab_into_view("github-home-pr-tabs", i, lists));
            click_at(*tab_of("github-home-pr-tabs", i));
            EXPECT_EQ(state().saved_lists().active_id(), ids[i]);
        }
        // Leaves the bar in the management view, so the click on the first tab further down is a
        // real change of selection.
        click_at(*tab_of("github-home-pr-tabs", kManage));
        EXPECT_EQ(state().saved_lists().active_id(), std::string(kManageTabsId));

        // From the keyboard, round the bar both ways, from the list's search where the page
        // puts the keyboard (the search goes away with "Manage tabs", the keys still work);
        // the tab chosen scrolls into view.
        ASSERT_TRUE(wheel_tab_into_view("github-home-pr-tabs", 0, lists));
        click_at(*tab_of("github-home-pr-tabs", 0));
        ASSERT_EQ(state().saved_lists().active_id(), ids[0]);
        // Given by hand, since the click above went to the tab and the key actions are meant to
        // start from the search.
        state().pull_request_list.read(t).focus(window->window(), t);
        struct Step {
            bool next;
            std::size_t tab;
        };
        // Starting on tab 0 of four: next visits 1, 2, 3 and wraps to 0, then previous wraps to 3
        // and goes on to 2. Both ends of the bar are crossed, and "Manage tabs" is both entered
        // and left by key.
        const Step steps[]
            = { { true, 1 }, { true, 2 }, { true, kManage }, { true, 0 }, { false, kManage }, { false, 2 } };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.tab);
            if (step.next)
                window->dispatch_action(NextPageTab {});
            else
                window->dispatch_action(PreviousPageTab {});
            settle();
            EXPECT_EQ(
                state().saved_lists().active_id(), step.tab == kManage ? std::string(kManageTabsId) : ids[step.tab]);
            const gui::Bounds tab = tab_of("github-home-pr-tabs", step.tab)->bounds;
            // "Manage tabs" lies outside the lists' area, so it is measured against the whole
            // panel.
            const gui::Bounds shown = step.tab == kManage ? panel : lists;
            EXPECT_TRUE(tab.left() >= shown.left() && tab.right() <= shown.right()) << "not in view";
        }

        // The rows' lines, in every panel, end in an ellipsis where they do not fit, never
        // cut mid-word.
        click_at(*tab_of("github-home-pr-tabs", 1));
        EXPECT_EQ(texts_cut_sideways({ { 0, 0 }, size }, { window->find("github-home-pr-tabs")->bounds }),
            std::vector<std::string> {});
    }
}

// Two fetches overlap: the first is held at the backend while selecting the second list replaces
// it. The first list must end up as if it had not been fetched, so that its next selection asks
// again.
TEST_F(SavedListsTest, AReplacedFetchClearsItsListsMarkSoItIsFetchedAgain)
{
    // Held before signing in, so that the page's first request is already caught.
    auto held = backend().hold("POST", "/github/pr/search");
    sign_in();
    open_page({ 1400, 860 });
    GithubPageHandle::refresh(t);
    // Makes sure the first fetch is under way; otherwise there would be nothing to replace.
    ASSERT_TRUE(held.wait_until_requested());
    EXPECT_TRUE(state().saved_lists().tabs()[0].loading);

    // Replaces the first list's fetch (nothing may wait for the held answer meanwhile).
    on_page([](GithubPage& page, auto& cx) { page.saved_lists().set_active(page, 1, cx); });
    // Checked before the release: the mark goes when the fetch is replaced, not when an answer
    // arrives.
    EXPECT_FALSE(state().saved_lists().tabs()[0].loading);
    held.release();
    settle();
    // A late answer, had it been applied, would have set this mark and filled the rows.
    EXPECT_FALSE(state().saved_lists().tabs()[0].loaded);
    EXPECT_TRUE(state().saved_lists().tabs()[0].rows.empty()); // its answer was never applied
    EXPECT_TRUE(state().saved_lists().tabs()[1].loaded);

    // From here the count starts at zero. Had the loading mark stayed set, set_active() would
    // start no fetch and the click would make no request.
    backend().clear_requests();
    click("tab-0");
    EXPECT_EQ(requests_to("/github/pr/search"), 1u);
    EXPECT_EQ(state().saved_lists().tabs()[0].rows.size(), 3u);
}

// Saves through the page's lists directly, without the dialog. Reading the store again stands in
// for the restart.
TEST_F(SavedListsTest, SavingAppendsOrReplacesInPlaceAndSurvivesARestart)
{
    open_signed_in();
    on_page([](GithubPage& page, auto& cx) { page.saved_lists().save(page, list("team", "Team"), std::nullopt, cx); });
    settle();
    EXPECT_EQ(tab_names(), (Texts { "My Open PRs", "Need Review", "Team" }));
    // save() makes the new list active and fetches it at once, hence the loaded mark after
    // settling.
    EXPECT_EQ(state().saved_lists().active_id(), "team");
    EXPECT_TRUE(state().saved_lists().tabs()[2].loaded);

    // A copy, so the page's own list keeps its old name until save() replaces it.
    auto edited = state().saved_lists().tabs()[0].tab;
    edited.name = "Mine";
    on_page([&](GithubPage& page, auto& cx) { page.saved_lists().save(page, edited, edited.id, cx); });
    settle();
    // The edited list keeps its first place; an append would have put it last and left the old
    // name in front.
    EXPECT_EQ(tab_names(), (Texts { "Mine", "Need Review", "Team" }));
    EXPECT_EQ(stored_names(), (Texts { "Mine", "Need Review", "Team" }));

    // A write that fails half-way (a second list under an existing id) stores nothing.
    on_page([](GithubPage& page, auto& cx) { page.saved_lists().save(page, list("team", "Twin"), std::nullopt, cx); });
    settle();
    // Three names, neither four nor fewer: the whole set is written in one go, so the clash of the
    // two ids must leave the earlier contents as they were.
    EXPECT_EQ(stored_names(), (Texts { "Mine", "Need Review", "Team" }));
}

// The cases run in sequence, each starting from the order the one before it left. A drop onto a
// row inserts before that row, so the end zone is what makes a list the last one.
TEST_F(SavedListsTest, DraggingOntoARowOrTheEndZoneReorders)
{
    store({ list("a", "A"), list("b", "B"), list("c", "C") });
    open_signed_in();
    manage();
    struct Case {
        const char* handle;
        const char* target;
        Texts after;
    };
    // From A, B, C: A before C gives B, A, C; then C before B gives C, B, A; then C to the end
    // gives B, A, C. The last two drops name the gaps on either side of the dragged list, so
    // move() returns early and the order stays.
    const Case cases[] = {
        { "github-home-manage-drag-pr-tab-0", "github-home-manage-tab-row-2", { "B", "A", "C" } },
        { "github-home-manage-drag-pr-tab-2", "github-home-manage-tab-row-0", { "C", "B", "A" } },
        { "github-home-manage-drag-pr-tab-0", "github-home-manage-tab-end-drop-zone", { "B", "A", "C" } },
        { "github-home-manage-drag-pr-tab-0", "github-home-manage-tab-row-1", { "B", "A", "C" } }, // already there
        { "github-home-manage-drag-pr-tab-1", "github-home-manage-tab-row-1", { "B", "A", "C" } }, // its own row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.handle) + " onto " + c.target);
        window->simulate_drag_and_drop(c.handle, c.target);
        settle();
        EXPECT_EQ(tab_names(), c.after);
        // Checked after every drop, because a move is written at once and not when the view is
        // left.
        EXPECT_EQ(stored_names(), c.after);
    }
    // Reordering in the management view must not select a list.
    EXPECT_EQ(state().saved_lists().active_id(), std::string(kManageTabsId));
}

// Starts with a single list, so one confirmed delete reaches the empty state.
TEST_F(SavedListsTest, DeletingAsksFirstAndTheLastDeleteLeavesTheEmptyState)
{
    store({ list("a", "A") });
    open_signed_in();
    manage();
    click("github-home-manage-delete-pr-tab-0");
    ASSERT_TRUE(dialog_open());
    answer("alert-dialog-cancel");
    // Cancelling runs no callback into remove(), so the list is still there.
    EXPECT_EQ(tab_names(), Texts { "A" });

    click("github-home-manage-delete-pr-tab-0");
    answer("alert-dialog-ok");
    // The management view stays active, since the deleted id was not the active one, and shows its
    // empty state without a zone to drop on.
    EXPECT_TRUE(tab_names().empty());
    EXPECT_TRUE(window->find("github-home-manage-empty"));
    EXPECT_FALSE(window->find("github-home-manage-tab-end-drop-zone"));
    // The next start seeds the defaults again.
    EXPECT_EQ(stored_names(), (Texts { "My Open PRs", "Need Review" }));
}

TEST_F(SavedListsTest, AListCreatedInTheDialogBecomesTheActiveTabAndIsStored)
{
    open_signed_in();
    manage();
    click("github-home-manage-add-pr-tab");
    ASSERT_TRUE(dialog_open());
    EXPECT_EQ(text("github-tab-dialog-title"), "Create Pull Request List");
    // Typed without a click first: the page puts the keyboard in the name field when the dialog
    // opens. The blanks around the name are trimmed on saving, as the stored names below show.
    window->simulate_text(" Team ");
    window->simulate_keystrokes("enter"); // Enter in the name never submits
    EXPECT_TRUE(dialog_open());
    click("github-tab-repo-suggestion-acme/gadgets");
    click("github-tab-submit");
    settle();
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(tab_names(), (Texts { "My Open PRs", "Need Review", "Team" }));
    EXPECT_EQ(stored_names(), (Texts { "My Open PRs", "Need Review", "Team" }));
    const auto& team = state().saved_lists().tabs()[2];
    // Compared with the list's own id, because the dialog generates it and the test cannot know it
    // beforehand.
    EXPECT_EQ(state().saved_lists().active_id(), team.tab.id);
    EXPECT_EQ(team.tab.filters.repos, Texts { "acme/gadgets" });
    EXPECT_TRUE(team.loaded);
    // The new list was fetched with the chosen repository as its filter, which brings back one
    // row.
    EXPECT_EQ(team.rows.size(), 1u);
}

// Creates a list without a mouse once the dialog is open. It first records the full Tab round,
// then fills the fields, relying on that recorded order.
TEST_F(SavedListsTest, TheDialogIsFilledAndSubmittedFromTheKeyboardAlone)
{
    open_signed_in();
    manage();
    click("github-home-manage-add-pr-tab");
    ASSERT_TRUE(dialog_open());
    ASSERT_EQ(focused(), "github-tab-name-input");

    // Tab visits every field once in reading order and comes around; the labels wait for a
    // repository and are passed by.
    Texts order;
    // The suggestions depend on the data, so their ids are gathered from what is drawn instead of
    // being written out. In each group the input comes first, then its suggestions in drawn order.
    for (std::string field : { "repo", "author", "assignee", "reviewer" }) {
        order.push_back("github-tab-" + field + "-input");
        for (const auto& record : window->window().records())
            if (record.id.starts_with("github-tab-" + field + "-suggestion-"))
                order.push_back(record.id);
    }
    // The steps below need two repository suggestions: one to take, and one to receive the focus
    // afterwards.
    ASSERT_TRUE(order[1].starts_with("github-tab-repo-suggestion-") && order[2].starts_with("github-tab-repo-"));
    // The name field closes the list because the round starts there: the last Tab has to come back
    // to it.
    order.insert(order.end(),
        { "github-tab-review", "github-tab-include-drafts", "github-tab-cancel", "github-tab-submit",
            "github-tab-name-input" });
    Texts visited;
    for (std::size_t i = 0; i < order.size(); ++i) {
        press("tab");
        visited.push_back(focused());
    }
    EXPECT_EQ(visited, order);
    press("shift-tab");
    EXPECT_EQ(focused(), "github-tab-submit");
    press("tab");
    ASSERT_EQ(focused(), "github-tab-name-input");

    window->simulate_text("Team");
    // Space takes a repository from its suggestion, and Tab goes on from where it stood.
    press("tab tab");
    ASSERT_EQ(focused(), order[1]);
    // The suggestion's id ends in the repository's name, so cutting off the prefix gives the value
    // expected in the saved filter.
    const std::string repository = order[1].substr(std::string_view("github-tab-repo-suggestion-").size());
    press("space");
    press("tab");
    // Taking a suggestion must not throw the focus back to the start of the dialog.
    EXPECT_EQ(focused(), order[2]);
    // On to the checkbox, which Space clears, and back to the review select, which Enter
    // opens and chooses in.
    while (focused() != "github-tab-include-drafts" && visited.size() < 4 * order.size()) {
        // The loop has a limit so that a lost focus fails the test instead of hanging it: visited
        // already holds one round, which leaves at most three more.
        press("tab");
        visited.push_back(focused());
    }
    ASSERT_EQ(focused(), "github-tab-include-drafts");
    press("space");
    press("shift-tab");
    ASSERT_EQ(focused(), "github-tab-review");
    press("enter");
    ASSERT_EQ(focused(), "select-list");
    // One step down from the default entry reaches "Review required"; the Enter after it chooses
    // that entry and returns the focus to the select.
    press("down");
    press("enter");
    EXPECT_EQ(focused(), "github-tab-review");
    EXPECT_EQ(text("github-tab-review"), "Review required");

    // From the review select: the drafts checkbox, Cancel, then submit.
    press("tab tab tab");
    ASSERT_EQ(focused(), "github-tab-submit");
    press("enter");
    EXPECT_FALSE(dialog_open());
    EXPECT_EQ(tab_names(), (Texts { "My Open PRs", "Need Review", "Team" }));
    EXPECT_EQ(stored_names(), (Texts { "My Open PRs", "Need Review", "Team" }));
    const auto& team = state().saved_lists().tabs()[2].tab;
    EXPECT_EQ(team.filters.repos, Texts { repository });
    // The Space pressed on the checkbox is what cleared this.
    EXPECT_FALSE(team.filters.include_drafts);
    EXPECT_EQ(team.filters.review_status, api::GithubPullRequestReviewStatus::Required);
}

// Works on the dialog alone: `saved` holds what a submit hands over, first for a new list and then
// for an edited one.
TEST_F(SavedListsTest, DialogCreatesEditsAndChecksTheName)
{
    open_signed_in();
    auto dialog = *open_dialog();
    auto type = [&](const gui::Entity<kit::InputState>& input, std::string text) {
        input.update(t, [&](kit::InputState& s, auto& cx) { s.set_value(std::move(text), cx); });
    };
    // The name is still blank, so the submit stops with an error and nothing is handed over.
    dialog.update(t, [](GithubPullRequestTabDialog& d, auto& cx) { d.submit_action(cx); });
    EXPECT_EQ(dialog.read(t).error(), "List name is required.");
    type(dialog.read(t).name_input(), "  Team  ");
    dialog.update(t, [](GithubPullRequestTabDialog& d, auto& cx) {
        d.submit_action(cx);
        d.submit_action(cx); // pending: ignored
    });
    settle();
    ASSERT_EQ(saved.size(), 1u);
    // These names refer into `saved`, so they must not be used after the clear() below.
    const auto& [tab, editing] = saved[0];
    EXPECT_TRUE(tab.id.starts_with("github-home-tab-"));
    EXPECT_EQ(tab.name, "Team");
    EXPECT_EQ(tab.filters, api::GithubPullRequestSearchFilters {});
    // No id to replace, which makes SavedLists::save() append.
    EXPECT_FALSE(editing);

    saved.clear();
    auto existing = state().saved_lists().tabs()[0].tab;
    // Differs from the order expected after the save, so the check below shows that the edited
    // list does not carry its old sort over.
    existing.filters.sort = api::GithubPullRequestSearchSort::CreatedAsc;
    auto edit = *open_dialog(existing);
    EXPECT_TRUE(edit.read(t).is_edit());
    EXPECT_EQ(edit.read(t).tokens(Field::Authors), Texts { "@me" });
    edit.update(t, [](GithubPullRequestTabDialog& d, auto& cx) {
        d.include_drafts = false;
        d.review_select().update(cx, [](kit::SelectState& s, auto& scx) { s.set_selected_value("No review", scx); });
        d.submit_action(cx);
    });
    settle();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].first.id, existing.id);
    // The list keeps its id and also names it as the one to replace, so an edit stays in place.
    EXPECT_EQ(saved[0].second, existing.id);
    EXPECT_EQ(saved[0].first.filters.review_status, api::GithubPullRequestReviewStatus::None);
    EXPECT_EQ(saved[0].first.filters.sort, api::GithubPullRequestSearchSort::UpdatedDesc);
    EXPECT_FALSE(saved[0].first.filters.include_drafts);
}

// Covers how tokens are entered, then overlapping loads of the filter options, where an answer
// that has been overtaken must leave the dialog alone.
TEST_F(SavedListsTest, DialogTokenFieldsAndOnlyTheLatestOptionLoadApplies)
{
    open_signed_in();
    auto dialog = *open_dialog();
    auto run = [&](auto f) { dialog.update(t, [&](GithubPullRequestTabDialog& d, auto& cx) { f(d, cx); }); };
    auto type = [&](Field field, std::string text) {
        dialog.read(t).input(field).update(t, [&](kit::InputState& s, auto& cx) { s.set_value(std::move(text), cx); });
    };
    // Labels come from the chosen repositories, and none is chosen yet.
    EXPECT_TRUE(dialog.read(t).suggestions(Field::Labels, t).empty());

    // Enter takes the repository typed exactly, not the first suggestion.
    type(Field::Repos, "ACME/GADGETS");
    run([](auto& d, auto& cx) { d.press_enter(Field::Repos, cx); });
    // The match ignores case, and the token takes the repository's own spelling, not the typed
    // one.
    EXPECT_EQ(dialog.read(t).tokens(Field::Repos), Texts { "acme/gadgets" });
    EXPECT_EQ(dialog.read(t).input(Field::Repos).read(t).value(), "");
    settle();
    EXPECT_EQ(dialog.read(t).suggestions(Field::Labels, t).size(), 4u);

    // A blank Enter changes nothing; a duplicate keeps the typed text.
    run([](auto& d, auto& cx) { d.add_token(Field::Labels, "bug", cx); });
    type(Field::Labels, " BUG ");
    run([](auto& d, auto& cx) { d.press_enter(Field::Labels, cx); });
    // Blanks and case do not count: " BUG " is the same label as "bug", so no second token is
    // added.
    EXPECT_EQ(dialog.read(t).tokens(Field::Labels), Texts { "bug" });
    EXPECT_EQ(dialog.read(t).input(Field::Labels).read(t).value(), " BUG ");

    // Two loads: the first one's answer, held back, never applies.
    backend().respond("POST", "/github/pr/filter-options", 200, R"({"options":{"labels":[{"name":"late"}]}})");
    // The order matters: the "late" answer is set up before the first request and the "fresh" one
    // before the second, so the label left at the end tells which load applied.
    auto first = backend().hold("POST", "/github/pr/filter-options");
    run([](auto& d, auto& cx) { d.add_token(Field::Repos, "acme/widgets", cx); });
    ASSERT_TRUE(first.wait_until_requested());
    backend().respond("POST", "/github/pr/filter-options", 200, R"({"options":{"labels":[{"name":"fresh"}]}})");
    // One repository remains, so the change starts a second load that overtakes the held one.
    run([](auto& d, auto& cx) { d.remove_token(Field::Repos, "acme/gadgets", cx); });
    EXPECT_TRUE(dialog.read(t).loading_filter_options());
    first.release();
    settle();
    // Checked after the release, when the held answer has had its chance to overwrite the fresh
    // one.
    ASSERT_EQ(dialog.read(t).filter_options().labels.size(), 1u);
    EXPECT_EQ(dialog.read(t).filter_options().labels[0].name, "fresh");

    // Removing the last repository empties the suggestions at once; the pending load never applies.
    auto pending = backend().hold("POST", "/github/pr/filter-options");
    run([](auto& d, auto& cx) { d.add_token(Field::Repos, "acme/gadgets", cx); });
    ASSERT_TRUE(pending.wait_until_requested());
    run([](auto& d, auto& cx) {
        d.remove_token(Field::Repos, "acme/gadgets", cx);
        d.remove_token(Field::Repos, "acme/widgets", cx);
    });
    // Checked while the load is still held: clearing must not wait for an answer.
    EXPECT_TRUE(dialog.read(t).filter_options().labels.empty());
    EXPECT_FALSE(dialog.read(t).loading_filter_options());
    pending.release();
    settle();
    // The same check again once the held answer is out, since it could have filled the labels
    // anew.
    EXPECT_TRUE(dialog.read(t).filter_options().labels.empty());
}

} // namespace
} // namespace workspace::github_page
