/*
 * Supplies the behaviour behind the pull request and issue lists: sorting records into state
 * lists, matching rows against a search, drawing them, and translating filters to and from select
 * values and chips. A search enters through a delegate's perform_search, whose prepare call
 * re-runs matches over the loaded rows; item_height and render_item then index the visible rows
 * that remain. The review and sort tables are the shared source for select items, value lookups
 * and labels, so an option and its chip read alike. Those tables pair values with labels by
 * position and must be edited together.
 */
#include "pages/github_repo_page/list_rows.h"

#include <algorithm>
#include <chrono>

#include "kit/icon.h"
#include "kit/list_item.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "pages/github_shared/filter_tokens.h"
#include "pages/github_shared/list_chrome.h"
#include "pages/github_shared/pull_request_rows.h"
#include "ui/text_match.h"
#include "ui/ui_icon_name.h"
#include "workspace/common/date_format.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_repo_page {
namespace {

using api::GithubPullRequestReviewStatus;
using api::GithubPullRequestSearchSort;

// Expects a query that is already lower-cased; both matches methods lower it once and pass it on.
// A record without labels gives false.
bool labels_match(const std::vector<api::GithubPullRequestLabel>& labels, const std::string& lower_query)
{
    return std::ranges::any_of(labels, [&](const auto& label) { return ui::lower_contains(label.name, lower_query); });
}

// The order here is the order of the select's options, and each position must line up with
// kReviewLabels: entry 3, ChangesRequested, is shown as "Changes requested".
constexpr std::array<std::pair<GithubPullRequestReviewStatus, std::string_view>, 5> kReviewValues = { {
    { GithubPullRequestReviewStatus::Any, "any" },
    { GithubPullRequestReviewStatus::Required, "required" },
    { GithubPullRequestReviewStatus::Approved, "approved" },
    { GithubPullRequestReviewStatus::ChangesRequested, "changes_requested" },
    { GithubPullRequestReviewStatus::None, "none" },
} };
// Entry 0 doubles as the fallback text of review_status_label, so it has to stay the label for
// Any.
constexpr std::array<std::string_view, 5> kReviewLabels
    = { "Any review state", "Review required", "Approved", "Changes requested", "No review" };

// Paired with kSortLabels by position, for example index 2 is CreatedAsc, "created_asc" and
// "Oldest". Adding a sort means adding an entry to both arrays and raising both sizes.
constexpr std::array<std::pair<GithubPullRequestSearchSort, std::string_view>, 4> kSortValues = { {
    { GithubPullRequestSearchSort::UpdatedDesc, "updated_desc" },
    { GithubPullRequestSearchSort::CreatedDesc, "created_desc" },
    { GithubPullRequestSearchSort::CreatedAsc, "created_asc" },
    { GithubPullRequestSearchSort::CommentsDesc, "comments_desc" },
} };
constexpr std::array<std::string_view, 4> kSortLabels = { "Recently updated", "Newest", "Oldest", "Most commented" };

// Indexed by the numeric value of RepoFilterTokenKind, so the entries must follow the enum's
// order, from Labels at 0 to RequestedReviewers at 3.
constexpr std::array<RepoFilterTokenInfo, kPullRequestTokenKinds> kTokenInfo = { {
    { "Labels", "Add label..." },
    { "Authors", "Add author..." },
    { "Assignees", "Add assignee..." },
    { "Requested reviewers", "Add reviewer..." },
} };

// Hues are written in degrees and divided by 360 because they are passed on as a fraction of the
// circle: 135 becomes 0.375. Saturation and lightness are already fractions, and alpha is fixed at
// 1.
gui::Hsla themed(
    const kit::Theme& theme, float dark_h, float dark_s, float dark_l, float light_h, float light_s, float light_l)
{
    return theme.is_dark() ? gui::hsla(dark_h / 360, dark_s, dark_l, 1) : gui::hsla(light_h / 360, light_s, light_l, 1);
}

// The icon and colour of an issue row: open by its state (ASCII case ignored) or when it
// was reopened, not planned for not_planned and duplicate, else completed.
std::pair<std::string, gui::Hsla> issue_icon(const api::GithubIssue& issue, const kit::Theme& theme)
{
    using Reason = api::GithubIssueStateReason;
    const gui::Hsla green = themed(theme, 135, 0.75f, 0.55f, 140, 0.70f, 0.40f);
    if (ascii_lowercase(issue.state) == "open" || issue.state_reason == Reason::Reopened)
        return { "icons/circle-dot.svg", green };
    // Checked only after the open test, so an open issue that carries a Duplicate reason keeps the
    // green icon. Zero saturation makes this colour a plain grey.
    if (issue.state_reason == Reason::NotPlanned || issue.state_reason == Reason::Duplicate)
        return { "icons/circle-slash.svg", themed(theme, 0, 0, 0.55f, 0, 0, 0.40f) };
    return { "icons/circle-check.svg", themed(theme, 270, 0.60f, 0.58f, 265, 0.60f, 0.45f) };
}

gui::AnyElement issue_row_body(const api::GithubIssue& issue, const kit::Theme& theme)
{
    // Taken once, so the "opened" and "updated" times of a row are measured from the same instant.
    const auto now = std::chrono::system_clock::now();
    const auto& c = theme.colors;
    auto [icon, color] = issue_icon(issue, theme);
    // The title takes the free width, and its zero minimum lets it shrink below its text length.
    // Without that minimum a long title would push the comment count out instead of being
    // truncated.
    auto first = gui::h_flex()
                     .items_center()
                     .gap(gui::rems(0.5f))
                     .child(kit::icon(std::move(icon)).size(gui::rems(0.75f)).color(color))
                     .child(gui::div().flex_1().min_w(gui::px(0)).truncate().child(issue.title));
    // An issue with no comments shows no counter rather than a zero.
    if (issue.comments_count > 0)
        first.child(github_shared::row_comment_count(issue.comments_count, theme));

    // Serves both the avatar and the visible text, so the two agree. With no user it is "unknown"
    // and the avatar gets no image address.
    std::string name = issue_user_display_name(issue.user);
    auto second
        = github_shared::row_meta_line(issue.number, theme)
              .child(github_shared::row_meta_text("opened " + format_relative_time_at(issue.created_at, now), theme))
              .child(github_shared::row_meta_text("by", theme))
              .child(gui::h_flex()
                         .flex_none()
                         .items_center()
                         .gap(gui::rems(0.25f))
                         .child(kit::avatar(name).xsmall().image(issue.user ? issue.user->avatar_url : std::nullopt))
                         .child(gui::div().text_color(c.foreground).child(name)))
              .child(github_shared::row_meta_text("\u00b7", theme))
              .child(github_shared::row_meta_tail("updated " + format_relative_time_at(issue.updated_at, now), theme));

    auto body = gui::v_flex().gap(gui::rems(0.25f)).min_w(gui::px(0)).child(std::move(first)).child(std::move(second));
    // The chips form an optional third line. The item_height method picks the taller height from
    // the same labels, so a change to when chips appear has to be made there too.
    if (auto labels = github_shared::row_label_chips(issue.labels, theme))
        body.child(std::move(*labels));
    return body;
}

} // namespace

// ---- states ----

RepoPullRequestStateTab pull_request_state_tab_from_index(std::size_t index)
{
    if (index == 1)
        return RepoPullRequestStateTab::Merged;
    if (index == 2)
        return RepoPullRequestStateTab::Closed;
    return RepoPullRequestStateTab::Open;
}

std::string_view pull_request_state_query(RepoPullRequestStateTab tab)
{
    // The default branch covers Open and also guarantees a result for a value outside the enum.
    switch (tab) {
    case RepoPullRequestStateTab::Merged:
        return "merged";
    case RepoPullRequestStateTab::Closed:
        return "closed";
    default:
        return "open";
    }
}

RepoPullRequestStateTab pull_request_list_of(const api::GithubPullRequest& pr)
{
    // Tested before the state, so a record that has a merge time and is also Closed goes to
    // Merged. With the order swapped it would land in Closed.
    if (pr.merged_at)
        return RepoPullRequestStateTab::Merged;
    if (pr.state == api::GithubPullRequestState::Closed)
        return RepoPullRequestStateTab::Closed;
    return RepoPullRequestStateTab::Open;
}

RepoIssueStateTab issue_list_of(const api::GithubIssue& issue)
{
    using Reason = api::GithubIssueStateReason;
    // The reason is consulted only once this exact comparison fails. A closed issue whose reason
    // is Reopened therefore goes to Closed, while issue_icon gives it the open icon.
    if (issue.state == "open")
        return RepoIssueStateTab::Open;
    if (issue.state_reason == Reason::NotPlanned || issue.state_reason == Reason::Duplicate)
        return RepoIssueStateTab::NotPlanned;
    return RepoIssueStateTab::Closed;
}

// ---- rows ----

bool GithubRepoPullRequestRow::matches(std::string_view query) const
{
    if (query.empty())
        return true;
    // Lowered once per call, since the title, author and label checks all need it in this form. It
    // is not trimmed, so a leading space has to occur in the text as well.
    const std::string q = ui::lower_unicode(query);
    const auto& pr = *pull_request;
    // The number is compared as bare digits: "12" finds 123, but "#123" does not.
    return ui::lower_contains(pr.title, q)
        || ui::lower_contains(github_shared::pull_request_author_display_name(pr.author), q)
        || std::to_string(pr.number).find(q) != std::string::npos || labels_match(pr.labels, q);
}

bool GithubRepoIssueRow::matches(std::string_view query) const
{
    if (query.empty())
        return true;
    const std::string q = ui::lower_unicode(query);
    const auto& i = *issue;
    if (ui::lower_contains(i.title, q) || std::to_string(i.number).find(q) != std::string::npos
        || labels_match(i.labels, q))
        return true;
    // The login and the raw name are both searched, although the row shows only one of them, so a
    // login finds an issue that displays the name. The user and the name are each tested before
    // use because either may be absent.
    return i.user && (ui::lower_contains(i.user->login, q) || (i.user->name && ui::lower_contains(*i.user->name, q)));
}

std::string issue_user_display_name(const std::optional<api::GithubIssueUser>& user)
{
    if (!user)
        return "unknown";
    if (user->name) {
        // A name made up of whitespace counts as missing and falls through to the login.
        // Surrounding whitespace is also cut from the text that is shown.
        auto name = trim_unicode_whitespace(*user->name);
        if (!name.empty())
            return std::string(name);
    }
    auto login = trim_unicode_whitespace(user->login);
    return login.empty() ? "unknown" : std::string(login);
}

// The index counts visible rows, not loaded ones. One past the end, such as an index kept from
// before a search narrowed the list, gets height 0 instead of reading outside the vector.
float GithubRepoPullRequestListDelegate::item_height(std::size_t index) const
{
    if (index >= visible_rows().size())
        return 0;
    return visible_rows()[index]->pull_request->labels.empty() ? kRowHeight : kLabelledRowHeight;
}

std::optional<kit::ListItem> GithubRepoPullRequestListDelegate::render_item(
    std::size_t index, gui::Window&, Context& cx)
{
    if (index >= visible_rows().size())
        return std::nullopt;
    // The record pointer is not tested, so each row must hold one. The selection is a position
    // among the visible rows too, and an empty selection equals no index.
    const auto& pr = *visible_rows()[index]->pull_request;
    // As tall as its slot, so a selected row's highlight fills it.
    return kit::list_item(gui::ElementId("repo-variable-list-item", std::int64_t(index)))
        .selected(selected_index_ == index)
        .min_h(gui::px(item_height(index)))
        .child(gui::v_flex().w_full().child(github_shared::pull_request_list_row_body(pr, true, kit::Theme::of(cx))));
}

gui::AnyElement GithubRepoPullRequestListDelegate::render_empty(gui::Window&, Context& cx)
{
    return github_shared::empty_list_state("github-repo-pull-requests-empty", "No pull request found", cx);
}

gui::AnyElement GithubRepoPullRequestListDelegate::render_loading(gui::Window&, Context& cx)
{
    return github_shared::pull_request_list_loading_skeleton(cx);
}

// The search is local and finishes inside this call: prepare has rebuilt the visible rows by the
// time the ready task is returned, so items_count is already current.
gui::Task<void> GithubRepoPullRequestListDelegate::perform_search(const std::string& query, gui::Window&, Context&)
{
    prepare(query);
    return gui::ready();
}

// Follows the same rule as the pull request list: 56 without labels, 80 with them, and 0 past the
// end.
float GithubRepoIssueListDelegate::item_height(std::size_t index) const
{
    if (index >= visible_rows().size())
        return 0;
    return visible_rows()[index]->issue->labels.empty() ? kRowHeight : kLabelledRowHeight;
}

std::optional<kit::ListItem> GithubRepoIssueListDelegate::render_item(std::size_t index, gui::Window&, Context& cx)
{
    if (index >= visible_rows().size())
        return std::nullopt;
    // Like the pull request rows, each issue row must hold a record, as the pointer is followed
    // unchecked.
    const auto& issue = *visible_rows()[index]->issue;
    return kit::list_item(gui::ElementId("repo-variable-list-item", std::int64_t(index)))
        .selected(selected_index_ == index)
        .min_h(gui::px(item_height(index)))
        .child(gui::v_flex().w_full().child(issue_row_body(issue, kit::Theme::of(cx))));
}

gui::AnyElement GithubRepoIssueListDelegate::render_empty(gui::Window&, Context& cx)
{
    return github_shared::empty_list_state("github-repo-issues-empty", "No issue found", cx);
}

gui::AnyElement GithubRepoIssueListDelegate::render_loading(gui::Window&, Context& cx)
{
    // Placeholders take the height of a row without labels, since no data is there yet to choose
    // by.
    return github_shared::issue_list_loading_skeleton(cx, kRowHeight);
}

gui::Task<void> GithubRepoIssueListDelegate::perform_search(const std::string& query, gui::Window&, Context&)
{
    prepare(query);
    return gui::ready();
}

// ---- filters ----

const RepoFilterTokenInfo& filter_token_info(RepoFilterTokenKind kind)
{
    // The index is not range-checked, so the kind must be one of the enum's four values.
    return kTokenInfo[std::size_t(kind)];
}

namespace {

// The token list of `kind` in either filter set, const or not; the issue filters have no
// reviewers, so that kind names their assignees there.
template<typename Filters> auto& tokens_of(Filters& f, RepoFilterTokenKind kind)
{
    // The reference points into the caller's filters: edits through it change them, and it lasts
    // no longer than they do. Constness follows the argument, which lets one template serve all
    // four overloads below.
    switch (kind) {
    case RepoFilterTokenKind::Labels:
        return f.labels;
    case RepoFilterTokenKind::Authors:
        return f.authors;
    case RepoFilterTokenKind::Assignees:
        return f.assignees;
    default:
        // Decided at compile time. The issue filters have no such field, and an ordinary if would
        // fail to compile for them.
        if constexpr (requires { f.requested_reviewers; })
            return f.requested_reviewers;
        else
            return f.assignees;
    }
}

} // namespace

std::vector<std::string>& filter_tokens(api::GithubPullRequestSearchFilters& f, RepoFilterTokenKind kind)
{
    return tokens_of(f, kind);
}

const std::vector<std::string>& filter_tokens(const api::GithubPullRequestSearchFilters& f, RepoFilterTokenKind kind)
{
    return tokens_of(f, kind);
}

std::vector<std::string>& filter_tokens(api::GithubIssueSearchFilters& f, RepoFilterTokenKind kind)
{
    return tokens_of(f, kind);
}

const std::vector<std::string>& filter_tokens(const api::GithubIssueSearchFilters& f, RepoFilterTokenKind kind)
{
    return tokens_of(f, kind);
}

std::vector<RepoPullRequestFilterChip> repo_pull_request_filter_chips(
    const api::GithubPullRequestSearchFilters& filters)
{
    using Chip = RepoPullRequestFilterChip;
    std::vector<Chip> chips;
    // Walks the kinds by number, so chip order is enum order and the enumerators must stay
    // contiguous from 0.
    for (std::size_t k = 0; k < kPullRequestTokenKinds; ++k)
        for (const auto& token : filter_tokens(filters, RepoFilterTokenKind(k)))
            chips.push_back({ Chip::Kind::Token, RepoFilterTokenKind(k), token });
    if (filters.review_status != GithubPullRequestReviewStatus::Any)
        chips.push_back(
            { Chip::Kind::ReviewStatus, std::nullopt, std::string(review_status_label(filters.review_status)) });
    if (!filters.include_drafts)
        chips.push_back({ Chip::Kind::ExcludeDrafts, std::nullopt, "No drafts" });
    // The chip carries the trimmed name: " main " gives "main", and a base of spaces alone gives
    // no chip.
    if (filters.base)
        if (auto base = trim_unicode_whitespace(*filters.base); !base.empty())
            chips.push_back({ Chip::Kind::Base, std::nullopt, std::string(base) });
    if (filters.sort != GithubPullRequestSearchSort::UpdatedDesc)
        chips.push_back({ Chip::Kind::Sort, std::nullopt, std::string(sort_label(filters.sort)) });
    return chips;
}

bool issue_filters_active(const api::GithubIssueSearchFilters& filters)
{
    // Issues share the pull requests' sort enum, so the same default, UpdatedDesc, counts as no
    // filter.
    return !filters.labels.empty() || !filters.authors.empty() || !filters.assignees.empty()
        || filters.sort != GithubPullRequestSearchSort::UpdatedDesc;
}

std::vector<kit::SelectItem> pull_request_review_select_items()
{
    std::vector<kit::SelectItem> items;
    // One index reads both tables. The item's value is what review_status_from_value turns back
    // into the enum when an option is picked.
    for (std::size_t i = 0; i < kReviewValues.size(); ++i)
        items.push_back({ std::string(kReviewValues[i].second), std::string(kReviewLabels[i]) });
    return items;
}

std::vector<kit::SelectItem> pull_request_sort_select_items()
{
    std::vector<kit::SelectItem> items;
    for (std::size_t i = 0; i < kSortValues.size(); ++i)
        items.push_back({ std::string(kSortValues[i].second), std::string(kSortLabels[i]) });
    return items;
}

std::string review_status_value(GithubPullRequestReviewStatus status)
{
    for (const auto& [s, value] : kReviewValues)
        if (s == status)
            return std::string(value);
    // A status missing from the table is reported as the neutral choice instead of failing.
    return "any";
}

std::string sort_value(GithubPullRequestSearchSort sort)
{
    for (const auto& [s, value] : kSortValues)
        if (s == sort)
            return std::string(value);
    return "updated_desc";
}

std::optional<GithubPullRequestReviewStatus> review_status_from_value(std::string_view value)
{
    // The match is exact and case-sensitive: "approved" is found, "Approved" is not. Unknown text
    // gives an empty result, which a caller can tell apart from Any.
    for (const auto& [s, v] : kReviewValues)
        if (v == value)
            return s;
    return std::nullopt;
}

std::optional<GithubPullRequestSearchSort> sort_from_value(std::string_view value)
{
    for (const auto& [s, v] : kSortValues)
        if (v == value)
            return s;
    return std::nullopt;
}

std::string_view sort_label(GithubPullRequestSearchSort sort)
{
    // Finds the position in the value table and reads the label at that position: CreatedAsc sits
    // at 2, giving "Oldest".
    for (std::size_t i = 0; i < kSortValues.size(); ++i)
        if (kSortValues[i].first == sort)
            return kSortLabels[i];
    return kSortLabels[0];
}

std::string_view review_status_label(GithubPullRequestReviewStatus status)
{
    for (std::size_t i = 0; i < kReviewValues.size(); ++i)
        if (kReviewValues[i].first == status)
            return kReviewLabels[i];
    return kReviewLabels[0];
}

std::vector<kit::SelectItem> pull_request_base_select_items(
    const std::vector<std::string>& branches, const std::optional<std::string>& base)
{
    std::vector<std::string> names;
    // The extra place is for the current base.
    names.reserve(branches.size() + 1);
    auto add = [&](std::string_view name) {
        auto trimmed = trim_unicode_whitespace(name);
        if (!trimmed.empty())
            names.emplace_back(trimmed);
    };
    for (const auto& name : branches)
        add(name);
    // Goes through the same trimming as the branches. A base that is also in the list becomes a
    // duplicate and is dropped below.
    if (base)
        add(*base);
    // Stability decides which spelling survives: with "Dev" given before "dev", "Dev" stays in
    // front and is the one kept.
    std::ranges::stable_sort(
        names, [](const std::string& a, const std::string& b) { return ascii_lowercase(a) < ascii_lowercase(b); });
    // Only neighbours are compared, so this depends on the sort above having ignored case in the
    // same way. It moves the kept names forward, and the erase then cuts off the leftover tail.
    auto dup = std::ranges::unique(names,
        [](const std::string& a, const std::string& b) { return github_shared::equal_ignoring_ascii_case(a, b); });
    names.erase(dup.begin(), dup.end());

    // Added after sorting so that it stays at the top whatever the branches are called.
    std::vector<kit::SelectItem> items { { std::string(kAnyBaseValue), "Any base branch" } };
    for (auto& name : names)
        items.push_back({ name, name });
    return items;
}

} // namespace workspace::github_repo_page
