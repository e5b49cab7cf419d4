// The people panel (people_panel.h): its options, writes and drawing.

#include "gui/div.h"
#include "gui/virtual_list.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/scrollbar.h"
#include "kit/skeleton.h"
#include "kit/tag.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "pages/github_pr_details_page/page_controls.h"
#include "pages/github_pr_details_page/people_panel.h"
#include "pages/github_pr_details_page/people_rules.h"
#include "pages/github_shared/pull_request_rows.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using User = api::GithubPullRequestFilterOptionUser;

using List = PeoplePanel::List;

// Returns an empty div when there is no error, so the render methods can add this line without
// testing the error first.
gui::AnyElement error_line(const ErrorText& error, gui::Hsla color)
{
    if (!error)
        return gui::div();
    return gui::div().text_size(rems(0.75f)).text_color(color).child(*error);
}

// A suggestion in a popover: a full-width row that highlights under the pointer.
gui::Div suggestion_row(std::string id, gui::AnyElement content, const kit::Theme& theme)
{
    // The colour is copied out of the theme because the hover callback keeps its own value and
    // runs after this function has returned.
    auto hover = theme.colors.list_hover;
    // The row has an id and a pointer cursor but no click of its own. Both popovers chain
    // `on_click` onto the returned Div, which is why it comes back as a Div and not as an
    // AnyElement.
    return std::move(gui::h_flex()
                         .id(std::move(id))
                         .w_full()
                         .items_center()
                         .p_x(rems(0.5f))
                         .p_y(rems(0.25f))
                         .rounded(px(4))
                         .text_size(rems(0.8125f))
                         .whitespace_nowrap()
                         .cursor_pointer()
                         .hover([hover](gui::Style& style) { style.background = hover; })
                         .child(std::move(content)));
}

// What a popover lists of the pull request (its labels, reviewers or assignees): rows of
// one height through a virtual list at most 240 px tall with its scroll bar, so that only
// the rows in view are built, however many there are.
gui::AnyElement popover_rows(std::string id, std::size_t count, const gui::ListScrollHandle& scroll,
    std::function<gui::AnyElement(std::size_t, gui::App&)> row)
{
    // The list calls this later with the range in view, so `row` is moved into the closure and not
    // referred to. The range is half open: start 10 and end 18 build the eight rows 10 to 17.
    auto render = [row = std::move(row)](std::size_t start, std::size_t end, gui::Window&, gui::App& app) {
        std::vector<gui::AnyElement> rows;
        for (std::size_t i = start; i < end; ++i)
            rows.push_back(gui::div().w_full().p_y(px(2)).child(row(i, app)));
        return rows;
    };
    // The bar takes the popover's padding on the right, beside the rows rather than over their buttons.
    constexpr float kBar = 8;
    // The negative margin widens the box by 8 px on the right and the list's right padding takes
    // the same 8 px back, so the rows keep the column's width and the bar stands in the strip
    // gained. Both use `kBar`; if they differed, the rows would change width or run under the bar.
    return gui::div()
        .relative_position()
        .mr(px(-kBar))
        .child(gui::uniform_list(std::move(id), count, std::move(render))
                   .w_full()
                   .max_h(px(240))
                   .pr(px(kBar))
                   .track_scroll(scroll))
        .child(kit::vertical_scrollbar("pr-popover-rows-scrollbar", scroll));
}

// The entry `i` of a list of the page's loaded details, if it is still there.
template<typename T, typename List>
std::optional<T> entry_of(const gui::WeakEntity<GithubPrDetailsPage>& weak, gui::App& app, std::size_t i, List list)
{
    // Rows are built after the caller has counted them, and by then the page may be gone, its
    // details unloaded or the list shorter. With a count of 5 and one entry removed since, row 4
    // gets nullopt and the caller draws an empty div in its place.
    auto page = weak.upgrade();
    if (!page || !page->read(app).record().details)
        return std::nullopt;
    // `list` should return a reference, which is why the callers' lambdas spell out `-> const
    // auto&`. A plain lambda would return the whole vector by value, copying it again for each row
    // drawn.
    const auto& entries = list(*page->read(app).record().details);
    if (i >= entries.size())
        return std::nullopt;
    // Returned as a copy, so a row's element and its click handler keep nothing that points into
    // the page's record.
    return entries[i];
}

// A requested reviewer's avatar with the mark of what they said.
gui::AnyElement reviewer_entry(const MergedReviewer& reviewer, ReviewerStatus status, const kit::Theme& theme)
{
    // The mark and the tooltip text are both chosen by the status below, then laid over the avatar
    // in one element.
    const OverviewColors colors = OverviewColors::of(theme);
    gui::AnyElement mark;
    std::string hover;
    // A 12 px disc with an 8 px icon in its middle. A reviewer who has not answered gets a plain 9
    // px dot instead, so that a pending review looks different from a given one.
    auto badge = [&](std::string icon, gui::Hsla bg, gui::Hsla fg) {
        return gui::AnyElement(gui::h_flex().size(px(12)).rounded_full().items_center().justify_center().bg(bg).child(
            kit::icon(std::move(icon)).size(px(8)).color(fg)));
    };
    // There is no default case. A status added to the enum needs a case here, or its reviewer
    // would be drawn with an empty mark and an empty tooltip.
    switch (status) {
    case ReviewerStatus::None:
        mark = gui::div().size(px(9)).rounded_full().bg(colors.attention);
        hover = "Awaiting requested review from " + reviewer.login;
        break;
    case ReviewerStatus::Approved:
        mark = badge("icons/check.svg", colors.success, gui::white());
        hover = reviewer.login + " approved";
        break;
    case ReviewerStatus::Commented:
        mark = badge("icons/message-circle.svg", theme.colors.background, theme.colors.muted_foreground);
        hover = reviewer.login + " left review comments";
        break;
    case ReviewerStatus::ChangesRequested:
        mark = badge("icons/file-diff.svg", colors.danger, gui::white());
        hover = reviewer.login + " requested changes";
        break;
    }
    // The outer div is positioned so that the absolute mark is placed against the avatar. The
    // offsets of -2 px let the mark hang slightly over the lower right corner.
    return gui::div()
        .id("github-pr-reviewer-" + reviewer.login)
        .relative_position()
        .tooltip(kit::tooltip(hover))
        .child(kit::Avatar(reviewer.login).image(reviewer.avatar_url).size(px(24)))
        .child(gui::div().absolute().right(px(-2)).bottom(px(-2)).child(std::move(mark)));
}

} // namespace

// False while no details are loaded, so callers may ask at any time. The popovers combine it with
// their write's state to decide whether editing is enabled.
bool GithubPrDetailsPage::open_and_unmerged() const
{
    return record_.details && record_.details->state == api::GithubPullRequestState::Open
        && !record_.details->merged_at;
}

PeoplePanel::PeoplePanel(PeopleInputs inputs)
    : inputs_(std::move(inputs))
{
}

// Returns a reference into `inputs_`, valid as long as the panel is. Any list other than Labels
// and Reviewers gets the assignee input.
const gui::Entity<kit::InputState>& PeoplePanel::input(List list) const
{
    return list == List::Labels ? inputs_.label : list == List::Reviewers ? inputs_.reviewer : inputs_.assignee;
}

// Wires each of the three inputs to the page: Enter submits the text, and a change of the text
// clears the error of that kind. The subscriptions are detached, so the panel holds no handle to
// end them, and a second call would register each handler again. The handlers hold the page weakly
// and so do not keep it alive.
void PeoplePanel::subscribe_inputs(PageContext& cx)
{
    auto weak = cx.weak_entity();
    gui::App& app = cx;
    for (List list : { List::Labels, List::Assignees, List::Reviewers }) {
        app.subscribe<kit::InputPressEnter>(input(list),
               [weak, list](const gui::Entity<kit::InputState>& input, const kit::InputPressEnter&, gui::App& app) {
                   // The text is copied before the page is updated, because the add methods may
                   // empty this very input while they run.
                   std::string text = input.read(app).value();
                   (void)weak.update(app, [&](Page& page, PageContext& cx) {
                       if (list == List::Labels)
                           page.people().add_label(page, std::move(text), cx);
                       else
                           page.people().add_person(page, list, std::move(text), cx);
                   });
               })
            .detach();
    }
    for (List list : { List::Labels, List::Assignees, List::Reviewers }) {
        app.subscribe<kit::InputChanged>(input(list),
               [weak, list](const gui::Entity<kit::InputState>&, const kit::InputChanged&, gui::App& app) {
                   (void)weak.update(app, [&](Page& page, PageContext& cx) {
                       // Reviewers and assignees share `people_error_`, so typing in either input
                       // clears an error left by the other.
                       PeoplePanel& panel = page.people();
                       (list == List::Labels ? panel.label_error_ : panel.people_error_).reset();
                       cx.notify();
                   });
               })
            .detach();
    }
}

// Puts the panel in its state before a load: no options, no errors, popovers closed and inputs
// empty. `label_write_` and `people_write_` are left alone; a write still running finishes through
// its own callback, which looks at `same` before it touches the panel.
void PeoplePanel::reset_for_load(gui::App& app)
{
    people_options_.clear();
    label_options_.clear();
    // The loading flags go up here, before `fetch_options` runs, so that the panel draws skeletons
    // in the meantime and not "No reviewers" or an input without suggestions.
    people_options_loading_ = true;
    label_options_loading_ = true;
    options_task_ = {};
    people_options_error_.reset();
    label_options_error_.reset();
    people_logins_.clear();
    people_lower_ = {};
    label_names_.clear();
    label_lower_ = {};
    // The suggestion memos hold indexes into the lists just cleared. Raising the revision makes
    // the next lookup rebuild them; without it, old indexes would be used on empty vectors.
    ++options_revision_;
    popover_open_ = {};
    people_error_.reset();
    label_error_.reset();
    // The scroll handles outlast a load, so without this a new pull request's popover would open
    // at the position left by the previous one.
    for (const auto& scroll : popover_rows_scroll_)
        scroll.set_scroll_top(0);
    for (List list : { List::Assignees, List::Reviewers, List::Labels })
        input(list).update(
            app, [](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value("", icx); });
}

// Loads the repository's people and labels with one request, which is why both loading flags, both
// errors and both sets of lists change together. The request and the lowercasing run in a blocking
// task with their own copies of `client` and `pr`, and the result comes back through a weak page
// handle.
void PeoplePanel::fetch_options(const api::ApiClient& client, const CurrentPrContext& pr, PageContext& cx)
{
    people_options_loading_ = true;
    label_options_loading_ = true;
    people_options_error_.reset();
    label_options_error_.reset();
    // What the task hands over. The name vectors and their lowered forms are made in the
    // background too, so the page just moves them into place, however large the repository is.
    struct Fetched {
        api::GithubPullRequestFilterOptions options;
        std::vector<std::string> logins, names;
        LoweredNames logins_lower, names_lower;
    };
    options_task_ = gui::spawn_blocking([client, pr]() -> api::ApiResult<Fetched> {
        // The call takes a list of "owner/repo" names and gets a span over this one string, which
        // must stay alive until the call returns.
        const std::string repository = pr.owner + "/" + pr.repo;
        auto options = client.fetch_github_pull_request_filter_options(std::span(&repository, 1));
        if (!options)
            return std::unexpected(options.error());
        Fetched fetched { .options = std::move(*options) };
        // Logins are taken in the order of the assignees, and names in the order of the labels. An
        // index found in one list is later used on the other, so no entry may be skipped or sorted
        // here.
        for (const auto& user : fetched.options.assignees)
            fetched.logins.push_back(user.login);
        for (const auto& label : fetched.options.labels)
            fetched.names.push_back(label.name);
        fetched.logins_lower = lower_names(fetched.logins);
        fetched.names_lower = lower_names(fetched.names);
        return fetched;
    }).then(cx.weak_entity(), [](Page& page, api::ApiResult<Fetched> result, PageContext& cx) {
        PeoplePanel& panel = page.people();
        // Raised on failure as well as on success, because both branches below replace the lists
        // that the memoized indexes refer to.
        ++panel.options_revision_;
        panel.options_task_ = {};
        panel.people_options_loading_ = false;
        panel.label_options_loading_ = false;
        // On failure the lists are emptied but the loading flags are already down, so the inputs
        // are usable again: a name can still be typed and sent, just without suggestions. The same
        // text goes under the labels and under the people.
        if (!result) {
            const std::string text = result.error().summary();
            panel.people_options_error_ = text;
            panel.label_options_error_ = text;
            panel.people_options_.clear();
            panel.label_options_.clear();
            panel.people_logins_.clear();
            panel.label_names_.clear();
            panel.people_lower_ = {};
            panel.label_lower_ = {};
        } else {
            panel.people_options_error_.reset();
            panel.label_options_error_.reset();
            panel.people_options_ = std::move(result->options.assignees);
            panel.label_options_ = std::move(result->options.labels);
            panel.people_logins_ = std::move(result->logins);
            panel.label_names_ = std::move(result->names);
            panel.people_lower_ = std::move(result->logins_lower);
            panel.label_lower_ = std::move(result->names_lower);
        }
        cx.notify();
    });
}

// ---- suggestions ----

const std::vector<std::size_t>& PeoplePanel::suggestion_indexes_for(
    const GithubPrDetailsPage& page, List list, gui::App& app) const
{
    // Works in two stages, each with its own reason to run again. Which options are already taken
    // depends on the two revisions; the matching indexes depend on the typed text as well. Typing
    // "a" and then "ab" repeats the matching but not the pass over the pull request. The returned
    // reference points into the memo and holds until the next call for the same list.
    const PrRecord& record = page.record();
    // One memo for each list, placed by the enum's value. Reviewers and assignees search the same
    // logins but differ in who is already taken, so they cannot share one.
    SuggestionMemo& memo = suggestion_memos_[std::size_t(list)];
    const bool labels = list == List::Labels;
    const auto& names = labels ? label_names_ : people_logins_;
    if (memo.people_revision != record.people_revision || memo.options_revision != options_revision_) {
        // One pass over what the pull request holds, however long, per change of either list.
        TakenOptions taken(names);
        // Without details nothing is marked as taken. Once they are loaded, `people_revision` has
        // to move with each change of these lists, or a name just added would stay on offer.
        if (record.details) {
            if (labels)
                for (const auto& label : record.details->labels)
                    taken.hold(label.name);
            else
                for (const auto& user :
                    list == List::Reviewers ? record.details->requested_reviewers : record.details->assignees)
                    taken.hold(user.login);
        }
        // The query is stored as nullopt, which differs from any text, the empty one included. The
        // matching below therefore runs after each rebuild, even when the input has not changed.
        memo = { record.people_revision, options_revision_, taken.taken(), std::nullopt, {} };
    }
    const std::string& query = input(list).read(app).value();
    if (memo.query != query) {
        memo.indexes = suggestion_indexes(names, labels ? label_lower_ : people_lower_, memo.taken, query,
            labels ? kLabelSuggestions : kPeopleSuggestions);
        memo.query = query;
    }
    return memo.indexes;
}

std::vector<std::string> PeoplePanel::label_suggestions(const GithubPrDetailsPage& page, gui::App& app) const
{
    std::vector<std::string> result;
    // The names are copied because the suggestion rows keep them in their click handlers, past the
    // next change of `label_names_`.
    for (std::size_t i : suggestion_indexes_for(page, List::Labels, app))
        result.push_back(label_names_[i]);
    return result;
}

std::vector<User> PeoplePanel::people_suggestions(const GithubPrDetailsPage& page, List list, gui::App& app) const
{
    const auto& details = page.record().details;
    // The author is needed to filter reviewers, so nothing is offered without details. Labels have
    // a method of their own and get an empty list here.
    if (!details || list == List::Labels)
        return {};
    std::vector<User> result;
    // The indexes come from a search of `people_logins_` but pick from `people_options_`. This
    // holds because both were filled in the same order by one fetch.
    for (std::size_t i : suggestion_indexes_for(page, list, app))
        result.push_back(people_options_[i]);
    // The author is dropped after the limit: the list can hold one less.
    if (list == List::Reviewers)
        std::erase_if(
            result, [&](const User& user) { return equal_ignoring_ascii_case(user.login, details->author.login); });
    return result;
}

// ---- labels ----

void PeoplePanel::add_label(GithubPrDetailsPage& page, std::string text, PageContext& cx)
{
    // One label change runs at a time, and an add or a remove asked for meanwhile is dropped, not
    // queued.
    if (label_write_.in_flight())
        return;
    if (!page.record().details) {
        label_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    // Spaces around the name are cut, so "  bug " is sent as "bug". Text of spaces alone ends here
    // without a request or an error.
    const std::string name(trim_unicode_whitespace(text));
    if (name.empty())
        return;
    // The pull request already has the label, so no request is needed. With "Bug" on it, typing
    // "bug" just empties the input, as if the add had succeeded.
    if (std::ranges::any_of(
            page.record().details->labels, [&](const auto& l) { return equal_ignoring_ascii_case(l.name, name); })) {
        clear_input(inputs_.label, cx);
        return;
    }
    start_label_change(page, name, true, cx);
}

// Unlike an add, this does not look whether the label is on the pull request: the request is sent
// for any name that is not blank.
void PeoplePanel::remove_label(GithubPrDetailsPage& page, std::string text, PageContext& cx)
{
    if (label_write_.in_flight())
        return;
    if (!page.record().details) {
        label_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    const std::string name(trim_unicode_whitespace(text));
    if (name.empty())
        return;
    start_label_change(page, name, false, cx);
}

// The common path of adding and removing. Details must be loaded, as both callers check, because
// the write's target is read from them. The old error is cleared first, then the write gets the
// request to run and a callback that applies its result to the page.
void PeoplePanel::start_label_change(GithubPrDetailsPage& page, std::string name, bool add, PageContext& cx)
{
    label_error_.reset();
    cx.notify();
    // The write is given as a function of the page and not as a pointer, so it is looked up again
    // through the page it belongs to.
    label_write_.start([](Page& page) -> PrWrite& { return page.people().label_write_; }, page.api_client(),
        write_target(*page.record().details), cx,
        [name, add](const api::ApiClient& client, const CurrentPrContext& pr) {
            // Owner, repository and number come from the target fixed when the write started, not
            // from what the page shows by the time the request runs.
            return add ? client.add_pull_request_label(pr.owner, pr.repo, pr.number, name)
                       : client.remove_pull_request_label(pr.owner, pr.repo, pr.number, name);
        },
        [name, add](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            PeoplePanel& panel = page.people();
            // A failure is shown when `same` holds and is otherwise dropped, so that an error does
            // not appear under a pull request it has nothing to do with.
            if (!result) {
                if (same)
                    panel.label_error_ = result.error().summary();
                return;
            }
            if (!same || !page.record().details)
                return;
            // The list is changed at once so that the result shows without waiting for a reload.
            // An added label is passed with its name alone; the refresh below brings the rest of
            // its data.
            page.change_details([&](api::GithubPullRequestDetails& details) {
                if (add)
                    upsert_label(details.labels, api::GithubPullRequestLabel { .name = name });
                else
                    std::erase_if(
                        details.labels, [&](const auto& l) { return equal_ignoring_ascii_case(l.name, name); });
            });
            // The input is emptied after a successful add and not when the request starts, so
            // after a failure the text is still there to send again. A removal leaves the text as
            // it is.
            if (add)
                clear_input(panel.inputs_.label, cx);
            panel.label_error_.reset();
            page.refresh_pull_request_details_for_current_context(cx);
        });
}

// ---- assignees and requested reviewers ----

void PeoplePanel::add_person(GithubPrDetailsPage& page, List list, std::string text, PageContext& cx)
{
    // Reviewers and assignees share one write, so a running change of either blocks both. Labels
    // are refused because they have their own write and error.
    if (people_write_.in_flight() || list == List::Labels)
        return;
    if (!page.record().details) {
        people_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    const bool reviewer = list == List::Reviewers;
    const std::string login(trim_unicode_whitespace(text));
    if (login.empty())
        return;
    const auto& details = *page.record().details;
    // The suggestions already leave the author out, but a login can also be typed and sent with
    // Enter, so it is checked here before a request is made. The author may still be added as an
    // assignee.
    if (reviewer && equal_ignoring_ascii_case(login, details.author.login)) {
        people_error_ = "You cannot request a review from the pull request author.";
        cx.notify();
        return;
    }
    const auto& people = reviewer ? details.requested_reviewers : details.assignees;
    // Someone already on the list needs no request. With "dev1" there, typing "Dev1" empties the
    // input and stops.
    if (std::ranges::any_of(people, [&](const User& u) { return equal_ignoring_ascii_case(u.login, login); })) {
        clear_input(input(list), cx);
        return;
    }
    // Looked up before the request and captured by value, because a reload may empty
    // `people_options_` while the write runs.
    const User entry = find_filter_option_user(people_options_, login);
    people_error_.reset();
    cx.notify();
    // `details` is used up to this call and not captured. The callback reads the page's record
    // again, since the record may have been replaced in the meantime.
    people_write_.start([](Page& page) -> PrWrite& { return page.people().people_write_; }, page.api_client(),
        write_target(details), cx,
        [login, reviewer](const api::ApiClient& client, const CurrentPrContext& pr) {
            return reviewer ? client.request_pull_request_reviewer(pr.owner, pr.repo, pr.number, login)
                            : client.add_pull_request_assignee(pr.owner, pr.repo, pr.number, login);
        },
        [entry, list, reviewer](Page& page, api::ApiResult<void> result, bool same, PageContext& cx) {
            PeoplePanel& panel = page.people();
            if (!result) {
                if (same)
                    panel.people_error_ = result.error().summary();
                return;
            }
            if (!same || !page.record().details)
                return;
            // No refresh follows, unlike a label change. The row shown from here on is built from
            // `entry`, with the login and avatar it carries.
            page.change_details([&](api::GithubPullRequestDetails& details) {
                upsert_filter_option_user(reviewer ? details.requested_reviewers : details.assignees, entry);
            });
            clear_input(panel.input(list), cx);
            panel.people_error_.reset();
        });
}

// Takes a person off by login, with neither the author check nor the membership check of
// `add_person`. As with labels, the input keeps its text.
void PeoplePanel::remove_person(GithubPrDetailsPage& page, List list, std::string text, PageContext& cx)
{
    if (people_write_.in_flight() || list == List::Labels)
        return;
    if (!page.record().details) {
        people_error_ = "No pull request selected";
        cx.notify();
        return;
    }
    const bool reviewer = list == List::Reviewers;
    const std::string login(trim_unicode_whitespace(text));
    if (login.empty())
        return;
    people_error_.reset();
    cx.notify();
    people_write_.start([](Page& page) -> PrWrite& { return page.people().people_write_; }, page.api_client(),
        write_target(*page.record().details), cx,
        [login, reviewer](const api::ApiClient& client, const CurrentPrContext& pr) {
            // The flag picks the endpoint: a review request and an assignment are separate on
            // GitHub, so the same login can be in both lists and is removed from one.
            return reviewer ? client.remove_pull_request_reviewer(pr.owner, pr.repo, pr.number, login)
                            : client.remove_pull_request_assignee(pr.owner, pr.repo, pr.number, login);
        },
        [login, reviewer](Page& page, api::ApiResult<void> result, bool same, PageContext&) {
            PeoplePanel& panel = page.people();
            if (!result) {
                if (same)
                    panel.people_error_ = result.error().summary();
                return;
            }
            if (!same)
                return;
            page.change_details([&](api::GithubPullRequestDetails& details) {
                auto& people = reviewer ? details.requested_reviewers : details.assignees;
                std::erase_if(people, [&](const User& u) { return equal_ignoring_ascii_case(u.login, login); });
            });
            panel.people_error_.reset();
        });
}

void PeoplePanel::set_popover_open(List list, bool open, PageContext& cx)
{
    // The panel owns the open state: the popover reports a change here and reads it back at the
    // next drawing. Opening clears the error of an earlier attempt. Closing keeps it, since the
    // error is drawn below the groups and not inside the popover.
    popover_open_[std::size_t(list)] = open;
    if (open)
        (list == List::Labels ? label_error_ : people_error_).reset();
    cx.notify();
}

// ---- drawing ----

const OverviewReviewers& PeoplePanel::reviewers(const GithubPrDetailsPage& page, gui::App& app)
{
    // Keeps the merged reviewers between drawings. The key has three parts: the people revision
    // for the requested reviewers, the timeline revision for the reviews, and the viewer's login,
    // which is also an input of the merge. The returned reference holds until the next call that
    // rebuilds it.
    const PrRecord& record = page.record();
    auto viewer = GithubPrDetailsPage::current_github_login(app);
    ReviewerRows& rows = reviewer_rows_;
    if (rows.people_revision == record.people_revision && rows.timeline_revision == record.timeline_revision
        && rows.viewer == viewer)
        return rows.reviewers;
    // The key is stored before the check for details, so an empty result is remembered too.
    // `viewer` is moved away here, which is why the merge below reads `rows.viewer`.
    rows = { record.people_revision, record.timeline_revision, std::move(viewer), {} };
    if (!record.details)
        return rows.reviewers;
    const auto& details = *record.details;
    rows.reviewers = overview_reviewers(
        details.requested_reviewers, record.reviews, details.author.login, rows.viewer, kShownAvatars);
    return rows.reviewers;
}

// Draws the label chips, the edit popover and two error lines. Details must be loaded, since they
// are dereferenced without a check.
gui::AnyElement PeoplePanel::render_labels(GithubPrDetailsPage& page, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const OverviewColors colors = OverviewColors::of(theme);
    const auto& details = *page.record().details;
    const bool editable = page.open_and_unmerged() && !label_write_.in_flight();
    // An input takes no text while a change of its kind runs or its suggestions load: an
    // Enter then would be ignored without a word.
    const bool input_disabled = !editable || label_options_loading_;
    auto weak = cx.weak_entity();

    // A few lines of chips, a "+N" chip for the rest; the popover lists them all.
    auto labels = label_options_loading_ ? gui::h_flex().id("pr-overview-labels").items_center().gap(rems(0.375f))
                                         : github_shared::label_chip_row("pr-overview-labels", details.labels, theme);
    // Three placeholders stand in while the options load, even though the pull request's own
    // labels are known by then. The edit button is left out with them, so the popover cannot be
    // opened yet.
    if (label_options_loading_) {
        for (int i = 0; i < 3; ++i)
            labels.child(kit::skeleton().w(px(85)).h(px(17)));
    } else {
        const bool empty = details.labels.empty();
        const std::size_t count = details.labels.size();
        // The virtual list calls this when it draws, so it holds the page weakly and reads the
        // label anew by index. It keeps no reference to the `details` seen here.
        auto label_row = [weak, editable](std::size_t i, gui::App& app) -> gui::AnyElement {
            auto label = entry_of<api::GithubPullRequestLabel>(
                weak, app, i, [](const api::GithubPullRequestDetails& d) -> const auto& { return d.labels; });
            if (!label)
                return gui::div();
            // The remove button captures the label's name and not `i`. Once entry 1 is removed,
            // entry 2 moves into its place, and a stored index would then point at a neighbour.
            return gui::h_flex()
                .w_full()
                .items_center()
                .justify_between()
                .child(github_shared::github_label_tag(*label, kit::Theme::of(app)))
                .child(
                    kit::icon_button("pr-label-remove-" + label->name, "x")
                        .ghost()
                        .xsmall()
                        .disabled(!editable)
                        .on_click(on_page_click(weak, [name = label->name](Page& page, gui::Window&, PageContext& cx) {
                            page.people().remove_label(page, name, cx);
                        })));
        };
        // Open state and focus both live outside the popover: the state in the panel, the focus in
        // the label input, so that the user can type as soon as it opens.
        labels.child(
            kit::popover("pr-labels-popover")
                .open(popover_open_[std::size_t(List::Labels)])
                .track_focus(inputs_.label.read(app).focus_handle())
                .on_open_change([weak](bool open, gui::Window&, gui::App& app) {
                    (void)weak.update(app,
                        [&](Page& page, PageContext& cx) { page.people().set_popover_open(List::Labels, open, cx); });
                })
                .trigger(kit::button(empty ? "pr-labels-edit-inline-empty" : "pr-labels-edit-inline")
                             .ghost()
                             .xsmall()
                             .icon("icons/square-pen.svg")
                             .label(empty ? "Add labels" : "Edit labels")
                             .disabled(!editable))
                .content([=, this, &page, scroll = popover_rows_scroll_[std::size_t(List::Labels)]](
                             kit::PopoverState&, gui::Window&, auto& pcx) {
                    // Runs when the popover draws its content. It uses `page` and `this` directly,
                    // so both must still exist then; the clicks come later and go through `weak`.
                    gui::App& app = pcx;
                    auto column = gui::v_flex().w(px(260)).gap(rems(0.375f)).p(rems(0.5f));
                    if (count > 0)
                        column.child(popover_rows("pr-label-rows", count, scroll, label_row));
                    column.child(kit::text_input(inputs_.label).id("pr-label-input").disabled(input_disabled));
                    // Computed on each drawing from the text typed so far. A click takes the same
                    // route as Enter, with the same trimming and duplicate check.
                    for (const auto& name : label_suggestions(page, app))
                        column.child(
                            suggestion_row("pr-label-suggestion-" + name, gui::AnyElement(name), theme)
                                .on_click(on_page_click(weak, [name](Page& page, gui::Window&, PageContext& cx) {
                                    page.people().add_label(page, name, cx);
                                })));
                    return gui::AnyElement(std::move(column));
                }));
    }
    // Two separate errors can show at once: the last change that failed, and a failed load of the
    // options. Each takes an empty div when unset.
    return gui::AnyElement(gui::v_flex()
                               .gap(rems(0.25f))
                               .child(std::move(labels))
                               .child(error_line(label_error_, colors.danger))
                               .child(error_line(label_options_error_, colors.danger)));
}

// Serves both reviewers and assignees, with `list` choosing the people, the input and the open
// flag. Details must be loaded. Since the write is shared, a running reviewer change also disables
// the assignees' edit button.
gui::AnyElement PeoplePanel::render_people_popover(GithubPrDetailsPage& page, List list, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const auto& details = *page.record().details;
    const bool reviewers = list == List::Reviewers;
    const bool editable = page.open_and_unmerged() && !people_write_.in_flight();
    const bool input_disabled = !editable || people_options_loading_;
    const std::size_t count = (reviewers ? details.requested_reviewers : details.assignees).size();
    // Starts the ids of the rows, buttons and suggestions, so that the same person in both
    // popovers gets different ones: "pr-reviewer-remove-dev1" and "pr-assignee-remove-dev1".
    const std::string prefix = reviewers ? "pr-reviewer-" : "pr-assignee-";
    const auto& list_input = input(list);
    auto weak = cx.weak_entity();
    // As with labels, the person is read again by index when drawn, and the click keeps the login.
    auto person_row = [weak, editable, list, reviewers, prefix](std::size_t i, gui::App& app) -> gui::AnyElement {
        auto user = entry_of<User>(
            weak, app, i, [reviewers](const api::GithubPullRequestDetails& d) -> const auto& {
                return reviewers ? d.requested_reviewers : d.assignees;
            });
        if (!user)
            return gui::div();
        return gui::h_flex()
            .w_full()
            .items_center()
            .gap(rems(0.5f))
            .text_size(rems(0.8125f))
            .child(kit::Avatar(user->login).image(user->avatar_url).size(px(18)))
            .child(gui::div().flex_1().min_w(px(0)).truncate().child(user->login))
            .child(kit::icon_button(prefix + "remove-" + user->login, "x")
                       .ghost()
                       .xsmall()
                       .disabled(!editable)
                       .on_click(
                           on_page_click(weak, [login = user->login, list](Page& page, gui::Window&, PageContext& cx) {
                               page.people().remove_person(page, list, login, cx);
                           })));
    };
    // The content closure takes `list_input` by reference. It points at an entity held in
    // `inputs_`, not at a local, so it stays valid after this function returns.
    return kit::popover(reviewers ? "pr-reviewers-popover" : "pr-assignees-popover")
        .open(popover_open_[std::size_t(list)])
        .track_focus(list_input.read(app).focus_handle())
        .on_open_change([weak, list](bool open, gui::Window&, gui::App& app) {
            (void)weak.update(
                app, [&](Page& page, PageContext& cx) { page.people().set_popover_open(list, open, cx); });
        })
        .trigger(kit::icon_button(reviewers ? "pr-reviewers-edit" : "pr-assignees-edit", "icons/square-pen.svg")
                     .ghost()
                     .xsmall()
                     .disabled(!editable))
        .content([=, this, &page, &list_input, scroll = popover_rows_scroll_[std::size_t(list)]](
                     kit::PopoverState&, gui::Window&, auto& pcx) {
            gui::App& app = pcx;
            auto column = gui::v_flex().w(px(260)).gap(rems(0.375f)).p(rems(0.5f));
            if (count > 0)
                column.child(popover_rows(prefix + "rows", count, scroll, person_row));
            column.child(kit::text_input(list_input)
                             .id(reviewers ? "pr-reviewer-input" : "pr-assignee-input")
                             .disabled(input_disabled));
            // For reviewers this list leaves out the pull request's author; for assignees the
            // author may appear.
            for (const auto& user : people_suggestions(page, list, app))
                column.child(suggestion_row(prefix + "suggestion-" + user.login,
                    gui::h_flex()
                        .items_center()
                        .gap(rems(0.5f))
                        .child(kit::Avatar(user.login).image(user.avatar_url).size(px(18)))
                        .child(user.login),
                    theme)
                                 .on_click(on_page_click(
                                     weak, [login = user.login, list](Page& page, gui::Window&, PageContext& cx) {
                                         page.people().add_person(page, list, login, cx);
                                     })));
            return gui::AnyElement(std::move(column));
        });
}

gui::AnyElement PeoplePanel::render_people_group(
    GithubPrDetailsPage& page, List list, gui::AnyElement body, PageContext& cx)
{
    // Puts the title and its edit button above a body the caller has already built, so the same
    // frame fits avatars, a "none" line and a skeleton.
    return gui::v_flex()
        .gap(rems(0.375f))
        .min_w(px(160))
        .child(gui::h_flex()
                   .items_center()
                   .gap(rems(0.25f))
                   .child(gui::div()
                              .text_size(rems(0.8125f))
                              .font_weight(gui::FontWeight::Medium)
                              .child(list == List::Reviewers ? "Reviewers" : "Assignees"))
                   .child(render_people_popover(page, list, cx)))
        .child(std::move(body));
}

namespace {

gui::AnyElement skeleton_row()
{
    // Three 24 px squares with a radius of 12 px, half their side, which makes them circles of the
    // avatars' size. The row keeps its height when the avatars replace them.
    return gui::AnyElement(gui::h_flex()
                               .gap(rems(0.25f))
                               .items_center()
                               .child(gui::h_flex()
                                          .gap(rems(0.25f))
                                          .child(kit::skeleton().size(px(24)).rounded(px(12)))
                                          .child(kit::skeleton().size(px(24)).rounded(px(12)))
                                          .child(kit::skeleton().size(px(24)).rounded(px(12)))));
}

gui::AnyElement muted_line(std::string text, const kit::Theme& theme)
{
    return gui::AnyElement(
        gui::div().text_size(rems(0.8125f)).text_color(theme.colors.muted_foreground).child(std::move(text)));
}

// Avatars: the first few, then a "+N" chip for the others.
gui::AnyElement avatar_row(std::vector<gui::AnyElement> avatars, std::string_view prefix, std::size_t more)
{
    // `more` counts the people left out. At zero no chip is added, so a list that fits never shows
    // "+0".
    auto row = gui::h_flex().flex_wrap().items_center().gap(rems(0.375f)).children(std::move(avatars));
    if (more > 0)
        row.child(github_shared::more_chip(prefix, more));
    return gui::AnyElement(std::move(row));
}

} // namespace

gui::AnyElement PeoplePanel::render_reviewers_body(GithubPrDetailsPage& page, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    // The reviewers come from the pull request and not from the options, yet they wait for the
    // options, so that avatars and edit popover become usable together.
    if (people_options_loading_)
        return skeleton_row();
    const OverviewReviewers& shown_reviewers = reviewers(page, app);
    if (shown_reviewers.empty())
        return muted_line("No reviewers", theme);
    std::vector<gui::AnyElement> avatars;
    // The merged list is already cut to the shown avatars, and its `more` holds the number of the
    // others, so there is no limit to apply here.
    for (const auto& shown : shown_reviewers.shown)
        avatars.push_back(reviewer_entry(shown.reviewer, shown.status, theme));
    return avatar_row(std::move(avatars), "github-pr-reviewers-", shown_reviewers.more);
}

gui::AnyElement PeoplePanel::render_assignees_body(const GithubPrDetailsPage& page, gui::App& app) const
{
    const kit::Theme& theme = kit::Theme::of(app);
    if (people_options_loading_)
        return skeleton_row();
    const auto& assignees = page.record().details->assignees;
    if (assignees.empty())
        return muted_line("No assignees", theme);
    // The minimum keeps `first(shown)` within the list and the later subtraction from wrapping
    // below zero. With 3 assignees and a higher limit, `shown` is 3 and the remainder 0, so no
    // chip follows.
    const std::size_t shown = std::min(assignees.size(), kShownAvatars);
    std::vector<gui::AnyElement> avatars;
    for (const auto& assignee : std::span(assignees).first(shown))
        avatars.push_back(gui::div()
                              .id("github-pr-assignee-" + assignee.login)
                              .tooltip(kit::tooltip(assignee.login))
                              .child(kit::Avatar(assignee.login).image(assignee.avatar_url).size(px(24))));
    return avatar_row(std::move(avatars), "github-pr-assignees-", assignees.size() - shown);
}

// The panel's entry point for drawing, to be called once details are loaded, since the parts
// dereference them. It stacks the labels, the two people groups side by side, and the people
// errors.
gui::AnyElement PeoplePanel::render(GithubPrDetailsPage& page, PageContext& cx)
{
    gui::App& app = cx;
    const OverviewColors colors = OverviewColors::of(kit::Theme::of(app));
    gui::AnyElement labels = render_labels(page, cx);
    gui::AnyElement reviewers_body = render_reviewers_body(page, app);
    gui::AnyElement assignees_body = render_assignees_body(page, app);
    auto people = gui::h_flex()
                      .id("pr-overview-people")
                      .gap(rems(2))
                      .items_start()
                      .child(render_people_group(page, List::Reviewers, std::move(reviewers_body), cx))
                      .child(render_people_group(page, List::Assignees, std::move(assignees_body), cx));
    // The people errors stand once below both groups, because reviewers and assignees share them.
    // The label errors are drawn by `render_labels`, next to the chips.
    return gui::AnyElement(gui::v_flex()
                               .gap(rems(0.75f))
                               .child(std::move(labels))
                               .child(std::move(people))
                               .child(error_line(people_options_error_, colors.danger))
                               .child(error_line(people_error_, colors.danger)));
}
} // namespace workspace::github_pr_details_page
