// The Overview column: one list whose first row is the summary (author, dates, branches,
// description, merge status, timeline header), then one row per timeline entry, then the
// composer. Only the rows near the view are built.

#include <chrono>

#include "gfm_markdown_viewer/render.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/comment_header.h"
#include "kit/copy_button.h"
#include "kit/icon.h"
#include "kit/scroll_column.h"
#include "kit/skeleton.h"
#include "kit/spinner.h"
#include "kit/tag.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "pages/github_pr_details_page/page_controls.h"
#include "workspace/common/date_format.h"
#include "workspace/core/unicode_text.h"
#include "workspace/navigation/page_handles.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using Kind = GithubPrOverviewConversationKind;

// Upper limit for the content column, in pixels. Each row spans the whole list and centres a
// column that can't grow past this, so narrower views shrink the column and wider ones add margin
// on both sides.
constexpr float kMaxContentWidth = 1100;

// Measures against the clock at the moment of the call, so a row's "how long ago" text is as fresh
// as the last time that row was built; nothing here makes it tick by itself.
std::string relative_time(std::string_view time)
{
    return format_relative_time_at(time, std::chrono::system_clock::now());
}

gui::AnyElement muted(std::string text, const kit::Theme& theme)
{
    return gui::div().text_color(theme.colors.muted_foreground).child(std::move(text));
}

// The 24 px marker of a timeline entry: a ring in `color` or, when `filled`, a disc.
gui::AnyElement timeline_marker(std::string icon, gui::Hsla color, bool filled, const kit::Theme& theme)
{
    // Works on a copy so that only the ring is faded; the icon keeps `color` at full strength. An
    // opaque colour gives a ring with alpha 0.45. A filled marker has a border width of 0, so the
    // ring colour has no effect there.
    auto ring = color;
    ring.a *= 0.45f;
    return gui::h_flex()
        .size(px(24))
        .flex_none()
        .items_center()
        .justify_center()
        .rounded_full()
        .border(px(filled ? 0.f : 1.f))
        .border_color(ring)
        .bg(filled ? color : theme.colors.background)
        .child(kit::icon(std::move(icon)).size(px(14)).color(filled ? gui::white() : color));
}

// An entry's frame: the marker column with the connector lines, then the content.
gui::AnyElement timeline_shell(
    std::string id, gui::AnyElement marker, gui::AnyElement content, bool first, bool last, const kit::Theme& theme)
{
    // The offsets are tied together. The 24 px marker sits at left 14, so its centre is at 14 + 12
    // = 26; the 1 px connectors start at 25.5 and are centred on 26 too. Vertically the marker
    // covers 10 to 34: the upper connector ends at 12, just under the marker's edge, and the lower
    // one starts at 34. Changing the marker's size or position means changing all of these.
    auto rail = gui::div().relative_position().w(px(52)).min_h(px(56)).flex_none();
    if (!first)
        rail.child(gui::div().absolute().left(px(25.5f)).top(px(0)).w(px(1)).h(px(12)).bg(theme.colors.border));
    // Pinned by top and bottom instead of a height, so it grows with the entry. The last entry
    // leaves it out, which ends the line at its marker.
    if (!last)
        rail.child(gui::div().absolute().left(px(25.5f)).top(px(34)).bottom(px(0)).w(px(1)).bg(theme.colors.border));
    // Added after the connectors so that the disc lies over the end of the upper one.
    rail.child(gui::div().absolute().top(px(10)).left(px(14)).child(std::move(marker)));
    // Stretching gives the rail the height of the content, which the lower connector needs to
    // reach the row's bottom. The gap between entries is padding inside the content cell, not a
    // margin outside the row, so the line runs through the gap as well.
    return gui::h_flex()
        .id(std::move(id))
        .w_full()
        .items_stretch()
        .child(std::move(rail))
        .child(gui::div().flex_1().min_w(px(0)).pb(rems(1)).child(std::move(content)));
}

// An absent state compares unequal to every enumerator, so plain comments and threads without a
// review state fall through to the empty phrase, as does a review in a state not named here.
std::string_view review_phrase(const std::optional<api::GithubPullRequestReviewState>& state)
{
    using S = api::GithubPullRequestReviewState;
    if (state == S::Approved)
        return "approved these changes";
    if (state == S::ChangesRequested)
        return "requested changes";
    if (state == S::Dismissed)
        return "dismissed review";
    return {};
}

// Fixed keys for the two rows that aren't timeline entries. They don't depend on the number of
// entries, so the summary and the composer keep their identity when the timeline between them
// grows or shrinks.
constexpr std::uint64_t kSummaryRowKey = 0;
constexpr std::uint64_t kComposerRowKey = ~std::uint64_t(0);

std::uint64_t timeline_row_key(const GithubPrOverviewTimelineItem& item)
{
    // The key comes from the commit's sha and not from its position, so a commit keeps its key
    // when entries are inserted before it.
    if (const auto* commit = std::get_if<api::GithubPullRequestCommit>(&item))
        return std::hash<std::string_view> {}(commit->sha);
    // The shift binds tighter than the xor, so the kind fills the top three bits and the id the
    // rest. A kind with value 0 and id 5 gives 2^61 + 5; the next kind with the same id gives 2^62
    // + 5. Adding one to the kind keeps the top bits from being zero for the first kind, so its id
    // 0 doesn't turn into the summary's key.
    const auto& conversation = std::get<GithubPrOverviewConversationItem>(item);
    // Ids of one kind are unique; the kind goes into the top bits.
    return (std::uint64_t(conversation.kind) + 1) << 61 ^ conversation.id;
}

// The signed-in user `login` wrote the conversation comment or review comment `id`.
bool owns_issue_comment(const PrRecord& record_, std::uint64_t id, std::string_view login)
{
    // A comment can come without a user, and then it belongs to nobody. Logins are compared
    // without regard to case because GitHub treats them that way. An id that isn't in the record
    // gives false, which hides the edit and delete buttons.
    return std::ranges::any_of(record_.issue_comments, [&](const api::GithubPullRequestIssueComment& comment) {
        return comment.id == id && comment.user && equal_ignoring_ascii_case(comment.user->login, login);
    });
}

bool owns_review_comment(const PrRecord& record_, std::uint64_t id, std::string_view login)
{
    // Serves both the first comment of a thread and its replies, since both are looked up by id in
    // the same list. Here the user is a plain member, so there is no absent case to test.
    return std::ranges::any_of(record_.review_comments, [&](const api::GithubPullRequestReviewComment& comment) {
        return comment.id == id && equal_ignoring_ascii_case(comment.user.login, login);
    });
}

} // namespace

// Rebuilds the entries and the list's row keys together, and only when the record's timeline
// revision has moved. Code that changes commits, comments or reviews must also change that
// revision, or the column goes on showing the old entries.
void GithubPrDetailsPage::ensure_overview_timeline()
{
    if (timeline_built_revision_ == record_.timeline_revision)
        return;
    overview_timeline_ = build_overview_timeline_items(
        record_.commits, record_.issue_comments, record_.reviews, record_.review_comments);
    timeline_built_revision_ = record_.timeline_revision;
    // The summary, one row per entry, the composer: the list keeps each row's height, and
    // the reader's place, across entries that come and go.
    std::vector<std::uint64_t> keys;
    // Two more than the entries, for the summary and the composer: three entries make five keys,
    // for rows 0 to 4. The order in which keys are pushed must match the way render_overview_row
    // maps an index to content.
    keys.reserve(overview_timeline_.size() + 2);
    keys.push_back(kSummaryRowKey);
    for (const auto& item : overview_timeline_)
        keys.push_back(timeline_row_key(item));
    keys.push_back(kComposerRowKey);
    timeline_list_state_.set_row_keys(std::move(keys));
}

gui::AnyElement GithubPrDetailsPage::render_details(gui::Window&, PageContext& cx)
{
    // Has to come before the list is made: the row callback uses the list's indices to reach into
    // overview_timeline_, so the keys and the entries must already agree.
    ensure_overview_timeline();
    code_links_.schedule_overview(*this, cx);
    // The page's own focus: the keys scroll the conversation while the page has them.
    return kit::scrolled_list("pr-overview", "pr-overview-scroll", timeline_list_state_, cx.weak_entity(),
        &GithubPrDetailsPage::render_overview_row, focus_handle_)
        .size_full();
}

gui::AnyElement GithubPrDetailsPage::render_overview_row(std::size_t index, gui::Window& window, PageContext& cx)
{
    // With n = 3, row 0 is the summary, rows 1 to 3 show entries 0 to 2, and row 4 is the
    // composer. Row 1 is the first entry and row n the last; with a single entry both hold, so it
    // gets no connector lines.
    const std::size_t n = overview_timeline_.size();
    gui::AnyElement content;
    // Until the details have arrived every row is an empty box. The summary, the banner and the
    // conversation items dereference record_.details without a test of their own and rely on this
    // one.
    if (!record_.details)
        content = gui::div();
    else if (index == 0)
        content = render_overview_summary(window, cx);
    else if (index <= n)
        content = render_overview_timeline_item(overview_timeline_[index - 1], index == 1, index == n, window, cx);
    else
        content = conversation_.render_composer(cx);
    // Entry rows get no vertical padding here, because a gap between rows would break the
    // connector line; their spacing comes from timeline_shell. The summary has space above and
    // below, the composer only below.
    return gui::h_flex()
        .w_full()
        .justify_center()
        .p_x(rems(2.5f))
        .pt(px(index == 0 ? 30 : 0))
        .pb(rems(index == 0 || index > n ? 1.f : 0.f))
        .child(gui::v_flex().w_full().max_w(px(kMaxContentWidth)).min_w(px(0)).child(std::move(content)));
}

gui::AnyElement GithubPrDetailsPage::render_overview_summary(gui::Window& window, PageContext& cx)
{
    // The context is used as the app under a name of its own, for the theme lookup here. The click
    // handler further down receives its own `app` and doesn't capture this reference, which would
    // not outlive the call.
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const api::GithubPullRequestDetails& details = *record_.details;
    const OverviewColors colors = OverviewColors::of(theme);

    auto author_row
        = gui::h_flex()
              .items_center()
              .gap(rems(0.5f))
              .text_size(rems(0.875f))
              .child(kit::Avatar(details.author.login).image(details.author.avatar_url).size(px(22)))
              .child(gui::div()
                         .id("pr-overview-author")
                         .font_weight(gui::FontWeight::Medium)
                         .whitespace_nowrap()
                         .child(details.author.login))
              .child(kit::button("open-pr-repo-details")
                         .ghost()
                         .xsmall()
                         .label(details.repository.owner + "/" + details.repository.repo)
                         .on_click([owner = details.repository.owner, repo = details.repository.repo](
                                       const gui::ClickEvent&, gui::Window&, gui::App& app) {
                             // Uses the owner and name copied into the handler when the row was
                             // built. The click comes later, when the record that `details` refers
                             // to may have been replaced.
                             GithubRepoPageHandle::show_with_target(app, owner, repo, RepoOverviewTarget {});
                         }));

    auto dates = gui::h_flex()
                     .id("pr-overview-dates")
                     .flex_wrap()
                     .items_center()
                     .gap(rems(0.375f))
                     .text_size(rems(0.8125f))
                     .child(muted("Created", theme))
                     .child(relative_time(details.created_at))
                     .child(muted("•", theme))
                     .child(muted("Updated", theme))
                     .child(relative_time(details.updated_at))
                     .child(muted("•", theme))
                     .child(gui::h_flex()
                                .gap(rems(0.25f))
                                .font_weight(gui::FontWeight::Medium)
                                .child(gui::div()
                                           .id("pr-overview-additions")
                                           .text_color(colors.success)
                                           .child("+" + std::to_string(details.additions)))
                                .child(gui::div()
                                           .id("pr-overview-deletions")
                                           .text_color(colors.danger)
                                           .child("-" + std::to_string(details.deletions))));
    // Only a merged pull request carries this time. Children appear in the order they are added,
    // so the merge date follows the line counts.
    if (details.merged_at)
        dates.child(muted("Merged", theme)).child(relative_time(*details.merged_at));

    // Builds one labelled branch name. A long name is cut short on screen, which the zero minimum
    // width makes possible, while the copy button still receives the full name. The two uses pass
    // different copy ids so that the buttons stay distinct elements.
    auto branch = [&](std::string label, const std::string& name, std::string copy_id) {
        return gui::h_flex()
            .items_center()
            .gap(rems(0.375f))
            .min_w(px(0))
            .child(muted(std::move(label), theme))
            .child(gui::div().font_family(theme.mono_font_family).text_size(rems(0.8125f)).truncate().child(name))
            .child(kit::copy_button(std::move(copy_id), name));
    };
    // Reads in the direction of the merge: the head branch is the source and the base branch the
    // target.
    auto branches = gui::h_flex()
                        .id("pr-overview-branches")
                        .items_center()
                        .gap(rems(0.5f))
                        .text_size(rems(0.8125f))
                        .child(branch("Source", details.head_ref_name, "copy-pr-branch-source"))
                        .child(kit::icon("arrow-right").size(rems(0.875f)).color(theme.colors.muted_foreground))
                        .child(branch("Target", details.base_ref_name, "copy-pr-branch-target"));

    auto summary = gui::v_flex()
                       .id("pr-overview-summary")
                       .gap(rems(0.875f))
                       .child(std::move(author_row))
                       .child(std::move(dates))
                       .child(std::move(branches));
    summary.child(people_.render(*this, cx));
    summary.child(conversation_.render_description(*this, window, cx));
    // The banner and the merge panel are optional. When there is none, no child is added, so the
    // column's gap doesn't leave an empty space in its place.
    if (auto banner = render_review_request_banner(cx))
        summary.child(std::move(*banner));
    if (auto panel = merge_.render_status(*this, cx))
        summary.child(std::move(*panel));
    // Goes last so that the errors, the spinner or the empty notice stand directly above the first
    // timeline row.
    summary.child(render_timeline_header(cx));
    return summary;
}

std::optional<gui::AnyElement> GithubPrDetailsPage::render_review_request_banner(PageContext& cx)
{
    gui::App& app = cx;
    const api::GithubPullRequestDetails& details = *record_.details;
    // The state is tested first, so the reviewers aren't worked out for a pull request that is no
    // longer open, and such a one shows no banner even if the viewer is still listed as requested.
    const bool requested
        = details.state == api::GithubPullRequestState::Open && people_.reviewers(*this, app).viewer_requested;
    if (!requested)
        return std::nullopt;
    const OverviewColors colors = OverviewColors::of(kit::Theme::of(app));
    // Both tints come from the one attention colour, with alpha set outright: 0.08 for a faint
    // fill and 0.4 for a border that stands out from it.
    auto background = colors.attention;
    background.a = 0.08f;
    auto border = colors.attention;
    border.a = 0.4f;
    return gui::AnyElement(gui::h_flex()
                               .id("pr-review-requested-banner")
                               .items_center()
                               .gap(rems(0.5f))
                               .p(rems(0.625f))
                               .rounded(px(6))
                               .border()
                               .border_color(border)
                               .bg(background)
                               .text_size(rems(0.8125f))
                               .child(kit::icon("icons/eye.svg").size(rems(1)).color(colors.attention))
                               .child("Your review has been requested on this pull request."));
}

gui::AnyElement GithubPrDetailsPage::render_timeline_header(PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const OverviewColors colors = OverviewColors::of(theme);
    auto header = gui::v_flex().id("pr-timeline-header").gap(rems(0.25f)).pt(rems(0.5f)).text_size(rems(0.8125f));
    // Adds a line to `header` only when the error is present. The four sources report separately,
    // so a failed load of reviews shows one line here while commits and comments can still be
    // listed below.
    auto error_line = [&](std::string_view label, const ErrorText& error) {
        if (error)
            header.child(gui::div().text_color(colors.danger).child(std::string(label) + *error));
    };
    error_line("Commits: ", record_.commits_error);
    error_line("Issue comments: ", record_.issue_comments_error);
    error_line("Reviews: ", record_.reviews_error);
    error_line("Review comments: ", record_.review_comments_error);
    // True while at least one of the four sources is loading. It matters only for an empty
    // timeline: once there are entries they stay on view without a spinner during a reload, and
    // "No timeline activity yet" has to wait until all four have stopped.
    const bool loading = record_.commits_loading || record_.issue_comments_loading || record_.reviews_loading
        || record_.review_comments_loading;
    if (overview_timeline_.empty() && loading)
        header.child(gui::h_flex()
                         .id("pr-timeline-loading")
                         .gap(rems(0.5f))
                         .items_center()
                         .text_color(theme.colors.muted_foreground)
                         .child(kit::spinner().size(px(14)))
                         .child("Loading timeline..."));
    else if (overview_timeline_.empty())
        header.child(gui::div()
                         .id("pr-timeline-empty")
                         .text_color(theme.colors.muted_foreground)
                         .child("No timeline activity yet"));
    return header;
}

gui::AnyElement GithubPrDetailsPage::render_overview_timeline_item(
    const GithubPrOverviewTimelineItem& entry, bool first, bool last, gui::Window& window, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // Commits are handled completely in this branch, which returns. Past it the entry must be a
    // conversation item, which the later std::get depends on.
    if (const auto* commit = std::get_if<api::GithubPullRequestCommit>(&entry)) {
        const CommitEntryTexts texts = commit_entry_texts(*commit);
        // The click handler gets a weak handle and its own copy of the sha, so it neither owns the
        // page nor refers back to the entry, which a timeline rebuild may have replaced by then.
        auto weak = cx.weak_entity();
        // One colour for two states: the hover background and the lasting background of the
        // selected commit. It is a copy with its alpha scaled to 0.55 of the theme's, so the theme
        // itself is left alone.
        auto highlight = theme.colors.list_hover;
        highlight.a *= 0.55f;
        auto row
            = gui::h_flex()
                  .id("github-pr-overview-timeline-commit-row-" + commit->sha)
                  .items_center()
                  .gap(rems(0.625f))
                  .p(rems(0.375f))
                  .mt(px(2))
                  .rounded(px(6))
                  .cursor_pointer()
                  .hover([highlight](gui::Style& style) { style.background = highlight; })
                  .on_click([weak, sha = commit->sha](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                      (void)weak.update(app, [&](Page& page, PageContext& cx) {
                          // The filter is set before the tab changes, so the changes tab is
                          // activated with this commit already chosen.
                          page.select_commit_filter(sha, cx);
                          page.set_active_tab(kChangesTab, window, cx);
                      });
                  })
                  .child(kit::Avatar(texts.author).image(texts.avatar_url).size(px(20)))
                  .child(gui::v_flex()
                             .flex_1()
                             .min_w(px(0))
                             .child(gui::div().text_size(rems(0.875f)).truncate().child(texts.subject))
                             .child(gui::h_flex()
                                        .items_center()
                                        .gap(rems(0.375f))
                                        .min_w(px(0))
                                        .overflow_hidden()
                                        .whitespace_nowrap()
                                        .text_size(rems(0.75f))
                                        .text_color(theme.colors.muted_foreground)
                                        .child(gui::div().font_family(theme.mono_font_family).child(texts.short_sha))
                                        .child(gui::div()
                                                   .id("copy-commit-sha-tooltip-" + texts.short_sha)
                                                   .tooltip(kit::tooltip("Copy sha"))
                                                   .child(kit::copy_button(
                                                       "copy-commit-sha-" + texts.short_sha, commit->sha)))
                                        .child(gui::div().min_w(px(0)).truncate().child(texts.author))
                                        .child("·")
                                        .child(texts.time ? relative_time(*texts.time) : std::string("-"))));
        // Marks the commit the page is currently filtered to, so the reader who comes back to this
        // column can see which one was picked.
        if (record_.commit_filter == commit->sha)
            row.bg(highlight);
        return timeline_shell("github-pr-overview-timeline-commit-" + texts.short_sha,
            timeline_marker("icons/git-commit-horizontal.svg", theme.colors.muted_foreground, false, theme),
            std::move(row), first, last, theme);
    }

    const auto& item = std::get<GithubPrOverviewConversationItem>(entry);
    const OverviewColors colors = OverviewColors::of(theme);
    gui::AnyElement marker;
    // Only approvals and change requests get a filled disc. A review in another state, a dismissed
    // one included, takes the same ringed message icon as an ordinary comment, and its header text
    // tells them apart.
    if (item.kind == Kind::Review && item.review_state == api::GithubPullRequestReviewState::Approved)
        marker = timeline_marker("icons/check.svg", colors.success, true, theme);
    else if (item.kind == Kind::Review && item.review_state == api::GithubPullRequestReviewState::ChangesRequested)
        marker = timeline_marker("icons/file-diff.svg", colors.danger, true, theme);
    else if (item.kind == Kind::ReviewThread)
        marker = timeline_marker("icons/eye.svg", theme.colors.muted_foreground, false, theme);
    else
        marker = timeline_marker("icons/message-circle.svg", theme.colors.muted_foreground, false, theme);
    // The kind is part of the element id because ids are unique only within a kind; a review and a
    // comment could otherwise end up with the same one.
    return timeline_shell(
        "github-pr-overview-timeline-conversation-" + std::to_string(int(item.kind)) + "-" + std::to_string(item.id),
        std::move(marker), render_overview_conversation_item(item, window, cx), first, last, theme);
}

gui::AnyElement GithubPrDetailsPage::render_overview_conversation_item(
    const GithubPrOverviewConversationItem& item, gui::Window& window, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const std::uint64_t number = record_.details->number;
    // Identifies this item's rendered text by pull request and item. The replies derive their own
    // keys from it, so it is passed on to render_overview_reply.
    const std::uint64_t key = conversation_markdown_key(number, item);
    const auto login = current_github_login(app);
    const bool busy = conversation_.busy();
    auto weak = cx.weak_entity();

    // Says which of the two comment lists the id belongs to, and is handed on to the ownership
    // test, the edit state and the edit and delete calls for that reason. In the test below,
    // `login` comes first because the later operands dereference it; reviews are never editable
    // here.
    const bool is_review_comment = item.kind == Kind::ReviewThread;
    // The buttons keep their places while a write runs or a box is open, shown disabled:
    // one that went away moved the others under the pointer that had just clicked.
    const bool editable = login && item.kind != Kind::Review
        && (is_review_comment ? owns_review_comment(record_, item.id, *login)
                              : owns_issue_comment(record_, item.id, *login));
    // Reply is offered on the last comment of a thread. With thread ids 10, 12 and 15 the head,
    // 10, gets no button and reply 15 does; a thread of just 10 offers it on the head.
    // render_overview_reply applies the same test to the replies.
    const bool reply_offered
        = is_review_comment && !item.thread_comment_ids.empty() && item.thread_comment_ids.back() == item.id;
    // A reply target anywhere on the page disables this button, not just one in this thread, so a
    // second reply can't be started from here while one is open.
    const bool reply_disabled = busy || conversation_.reply_target().has_value();
    const bool editing = conversation_.editing(item.id, is_review_comment);

    const std::string id = std::to_string(item.id);
    auto header = kit::comment_header(item.author_login, item.author_avatar_url, theme)
                      .text_size(rems(0.8125f))
                      .note(std::string(review_phrase(item.review_state)))
                      .note(relative_time(item.occurred_at));
    if (editable) {
        // Edit is disabled during a write and while this comment's own box is open; delete only
        // during a write. Inside the handler `id` is the numeric comment id, not the string of the
        // same name used for element ids.
        header.action(kit::comment_edit_button("pr-overview-comment-edit-" + id, busy || editing,
            on_page_click(weak, [id = item.id, is_review_comment](Page& page, gui::Window& window, PageContext& cx) {
                page.conversation().start_edit(page, id, is_review_comment, window, cx);
            })));
        header.action(kit::comment_delete_button("pr-overview-comment-delete-" + id, busy,
            on_page_click(weak, [id = item.id, is_review_comment](Page& page, gui::Window& window, PageContext& cx) {
                page.conversation().confirm_delete(id, is_review_comment, window, cx);
            })));
    }
    if (reply_offered)
        header.action(kit::comment_reply_button("pr-overview-comment-reply-" + id, reply_disabled,
            on_page_click(weak, [id = item.id](Page& page, gui::Window& window, PageContext& cx) {
                page.conversation().start_reply(page, id, window, cx);
            })));

    auto column = gui::v_flex().gap(rems(0.5f)).p(rems(0.75f)).child(std::move(header));
    // The edit box takes the place of the text. An item without a body, such as a review that
    // carries only a verdict, shows just its header.
    if (editing)
        column.child(conversation_.render_edit_box("pr-overview-edit-cancel-" + id, "pr-overview-edit-save-" + id, cx));
    else if (item.body)
        column.child(gui::div()
                         .text_size(rems(0.875f))
                         .child(gfm_markdown_viewer::render_markdown(*item.body,
                             code_links_.comment_markdown_options(*this, key, *item.body, cx), window, app)));
    // The test keeps the dividing border from being drawn when there is nothing beneath it.
    if (!item.replies.empty()) {
        auto replies = gui::v_flex().gap(rems(0.5f)).pt(rems(0.25f)).border_t().border_color(theme.colors.border);
        for (const auto& reply : item.replies)
            replies.child(render_overview_reply(item, reply, key, window, cx));
        column.child(std::move(replies));
    }
    // Covers a reply to the head comment, with the box placed below the existing replies. When the
    // target is one of the replies, render_overview_reply draws the box instead.
    if (conversation_.reply_target() == item.id)
        column.child(
            conversation_.render_reply_box("pr-overview-reply-cancel-" + id, "pr-overview-reply-save-" + id, cx));

    auto box = gui::v_flex()
                   .id("pr-overview-conversation-" + std::to_string(int(item.kind)) + "-" + id)
                   .border()
                   .border_color(theme.colors.border)
                   .rounded(px(8))
                   .overflow_hidden();
    // The code preview goes in before the text column, so it sits at the top of the box. A thread
    // may have none, and then the box starts with the comment. Clipping the box's overflow keeps
    // the card inside the rounded corners.
    if (is_review_comment)
        if (auto preview = CodeLinkPreviews::thread_preview(*this, item))
            box.child(gui::div()
                          .border_b()
                          .border_color(theme.colors.border)
                          .child(gfm_markdown_viewer::render_github_code_reference_preview_card(*preview, app)));
    box.child(std::move(column));
    return box;
}

gui::AnyElement GithubPrDetailsPage::render_overview_reply(const GithubPrOverviewConversationItem& item,
    const GithubPrOverviewConversationReply& reply, std::uint64_t item_key, gui::Window& window, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const auto login = current_github_login(app);
    const bool busy = conversation_.busy();
    auto weak = cx.weak_entity();
    const std::string id = std::to_string(reply.id);
    // Replies are review comments, hence the constant true here and in the edit and delete
    // handlers below, where the head comment passes is_review_comment.
    const bool editing = conversation_.editing(reply.id, true);

    // Stays in the row even when it ends up empty, for a reply by someone else that isn't the last
    // in its thread.
    auto buttons = gui::h_flex().items_center().gap(rems(0.125f));
    if (login && owns_review_comment(record_, reply.id, *login)) {
        buttons.child(kit::comment_edit_button("pr-overview-reply-edit-" + id, busy || editing,
            on_page_click(weak, [rid = reply.id](Page& page, gui::Window& window, PageContext& cx) {
                page.conversation().start_edit(page, rid, true, window, cx);
            })));
        buttons.child(kit::comment_delete_button("pr-overview-reply-delete-" + id, busy,
            on_page_click(weak, [rid = reply.id](Page& page, gui::Window& window, PageContext& cx) {
                page.conversation().confirm_delete(rid, true, window, cx);
            })));
    }
    // Looks at the whole thread's ids, which is why the parent item is passed in. Anyone's last
    // reply can be answered; unlike edit and delete, this doesn't ask who wrote it.
    if (!item.thread_comment_ids.empty() && item.thread_comment_ids.back() == reply.id)
        buttons.child(kit::comment_reply_button("pr-overview-reply-action-" + id,
            busy || conversation_.reply_target().has_value(),
            on_page_click(weak, [rid = reply.id](Page& page, gui::Window& window, PageContext& cx) {
                page.conversation().start_reply(page, rid, window, cx);
            })));

    auto row
        = gui::v_flex()
              .id("pr-overview-conversation-reply-" + id)
              .gap(rems(0.375f))
              .pt(rems(0.5f))
              .child(
                  gui::h_flex()
                      .items_center()
                      .justify_between()
                      .child(
                          gui::h_flex()
                              .items_center()
                              .gap(rems(0.5f))
                              .text_size(rems(0.8125f))
                              .child(kit::Avatar(reply.author_login).image(reply.author_avatar_url).size(px(18)))
                              .child(
                                  gui::div().font_weight(gui::FontWeight::Medium).truncate().child(reply.author_login))
                              .child(muted(relative_time(reply.created_at), theme)))
                      .child(std::move(buttons)));
    // As with the head comment, the box replaces the text while editing. The text's key joins the
    // parent's key with the reply's id, so replies in one thread don't share a key with each
    // other.
    if (editing)
        row.child(conversation_.render_edit_box(
            "pr-overview-reply-edit-cancel-" + id, "pr-overview-reply-edit-save-" + id, cx));
    else
        row.child(
            gui::div()
                .text_size(rems(0.875f))
                .child(gfm_markdown_viewer::render_markdown(reply.body,
                    code_links_.comment_markdown_options(*this, reply_markdown_key(item_key, reply.id), reply.body, cx),
                    window, app)));
    // The box is matched by comment id and not by position, so it is drawn under the reply it
    // answers even if that is no longer the last one in the thread.
    if (conversation_.reply_target() == reply.id)
        row.child(conversation_.render_reply_box(
            "pr-overview-reply-composer-cancel-" + id, "pr-overview-reply-composer-save-" + id, cx));
    return row;
}

} // namespace workspace::github_pr_details_page
