// The issue sheet's creation and load, its link routing, who may edit which comment, and
// the code cards of its links.

#include "pages/github_repo_page/issue_sheet.h"

#include <limits>

#include "kit/root.h"
#include "pages/github_repo_page/github_repo_page.h"
#include "pages/github_shared/asset_url.h"
#include "pages/github_shared/comment_lists.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/navigation/github_navigation.h"

namespace workspace::github_repo_page {
namespace {

using View = GithubIssueDetailsSheetView;
using ViewContext = GithubIssueDetailsSheetView::Context;
using ui::command_palette::GithubUrlTarget;

} // namespace

// ---- creating and loading ----

gui::Entity<GithubIssueDetailsSheetView> GithubIssueDetailsSheetView::create(api::ApiClient api, std::string owner,
    std::string repo, std::uint64_t number, std::optional<std::uint64_t> target_comment_id, gui::Window& window,
    gui::App& app)
{
    auto view = app.new_entity<View>([&](ViewContext& cx) {
        View v(std::move(api));
        v.highlight_cache = gfm_markdown_viewer::SyntaxHighlightCache::create();
        v.focus_handle = cx.focus_handle();
        v.target_comment_id = target_comment_id;
        // The attempts limit how often the sheet tries to reveal the target comment; without a
        // target there is nothing to try.
        v.target_comment_reveal_attempts = target_comment_id ? 4 : 0;
        v.window_id_ = window.id();
        return v;
    });
    // The load starts after the entity exists, since its continuation needs a weak handle to the
    // view.
    view.update(app, [&](View& v, ViewContext& cx) { v.load_issue(std::move(owner), std::move(repo), number, cx); });
    return view;
}

void GithubIssueDetailsSheetView::load_issue(
    std::string new_owner, std::string new_repo, std::uint64_t new_number, ViewContext& cx)
{
    owner = std::move(new_owner);
    repo = std::move(new_repo);
    number = new_number;
    // Everything derived from the previous issue is dropped before the request starts, so its
    // text, references and previews cannot appear under the new number. The target comment is left
    // alone: callers set it before loading.
    issue.reset();
    content_list.reset(0); // another issue opens at its top
    loading = true;
    load_error.reset();
    description_references.clear();
    comment_references.clear();
    code_reference_previews.clear();
    code_reference_fetches.clear(); // cancels them
    body_previews_.clear();
    // The generation ties results to their load: apply_load and the preview continuations compare
    // it with the value they captured. It stops at the maximum instead of wrapping to 0.
    if (generation < std::numeric_limits<std::uint64_t>::max())
        ++generation;
    // The editors belong to the issue left; a write under way keeps its flag and reports.
    close_comment_editor();
    close_description_editor();
    comment_action_error.reset();
    // The closure captures copies, so the blocking request does not touch the view from another
    // thread.
    task = gui::spawn_blocking([client = api, o = owner, r = repo, n = number] {
        return client.fetch_github_repository_issue_details(o, r, n);
    }).then(cx.weak_entity(), [g = generation](View& view, api::ApiResult<api::GithubIssueDetails> result, auto& cx) {
        view.apply_load(g, std::move(result), cx);
    });
    cx.notify();
}

void GithubIssueDetailsSheetView::apply_load(
    std::uint64_t load_generation, api::ApiResult<api::GithubIssueDetails> result, ViewContext& cx)
{
    // A result from an earlier load must not end the loading state or replace the issue of the
    // current one.
    if (load_generation != generation)
        return;
    loading = false;
    task = {};
    if (!result) {
        std::string text = result.error().to_string();
        // An error recognised as unauthorized is replaced by the fixed sign-in text; others are
        // shown as reported.
        load_error = github_shared::is_unauthorized_error_message(text) ? std::string(kAuthenticationRequired)
                                                                        : std::move(text);
        issue.reset();
        cx.notify();
        return;
    }
    github_shared::bound_shown_title(result->title);
    // The references are collected while the result is still whole, because it is moved into issue
    // below.
    auto references = issue_code_reference_requests(*result);
    description_references = std::move(references.description);
    comment_references = std::move(references.comments);
    issue = std::move(*result);
    load_error.reset();
    // This runs last because it reads the two reference members just filled. The issue can be
    // shown at once, and the code cards follow as their fetches finish.
    schedule_issue_code_reference_fetches(generation, cx);
    cx.notify();
}

// ---- links ----

bool GithubIssueDetailsSheetView::handle_gfm_link(const std::string& url, gui::Window& window, ViewContext& cx)
{
    // The route depends on the issue now shown and on whether the secondary modifier is held. The
    // return value says whether the link was handled here; false leaves it to the caller.
    const IssueLinkRoute route = route_issue_sheet_link(url, owner, repo, number, window.modifiers().secondary());
    return std::visit(
        [&](const auto& to) -> bool {
            using T = std::decay_t<decltype(to)>;
            if constexpr (std::is_same_v<T, IssueLinkToAsset>) {
                return github_shared::try_open_github_asset_url(url, api, cx);
            } else if constexpr (std::is_same_v<T, IssueLinkToBrowser>) {
                return false;
            } else if constexpr (std::is_same_v<T, IssueLinkToShownIssue>) {
                // The issue is already loaded, so nothing is fetched again. A link that names a
                // comment restarts the reveal with 4 attempts, and one without a comment keeps the
                // earlier target.
                if (to.comment_id) {
                    target_comment_id = to.comment_id;
                    target_comment_reveal_attempts = 4;
                }
                cx.notify();
                return true;
            } else if constexpr (std::is_same_v<T, IssueLinkToOtherIssue>) {
                // The target is replaced even when the link names no comment, as an id from the
                // old issue means nothing in the new one. It is set before load_issue, which does
                // not change it.
                target_comment_id = to.comment_id;
                target_comment_reveal_attempts = to.comment_id ? 4 : 0;
                load_issue(to.owner, to.repo, to.number, cx);
                // What held the keyboard may be gone with the old issue; Escape must still
                // reach the sheet.
                window.focus(focus_handle);
                return true;
            } else if constexpr (std::is_same_v<T, IssueLinkToRepository>) {
                // Targets other than the issue list and the pull request list open the repository
                // overview.
                const auto kind = to.target.target == GithubUrlTarget::Issues ? GithubRepoTargetKind::IssueList
                    : to.target.target == GithubUrlTarget::PullRequests       ? GithubRepoTargetKind::PullRequestList
                                                                        : GithubRepoTargetKind::RepositoryOverview;
                // The target is copied because route is a local of this call, while the deferred
                // closure runs later.
                const auto target = to.target;
                kit::close_sheet(window, cx);
                // Opening is deferred until the current update has ended, so it happens after the
                // sheet was asked to close. The closure takes the app as its argument and holds no
                // reference to this view.
                cx.app().defer([target, kind](gui::App& app) {
                    open_repo_target(app, target.owner, target.repo, kind, target.number, target.comment_id);
                });
                return true;
            } else {
                const auto target = to.target;
                // The repository of this sheet is copied before closing and handed to the pull
                // request target as the place to go back to.
                const std::pair<std::string, std::string> back { owner, repo };
                kit::close_sheet(window, cx);
                cx.app().defer([target, back](gui::App& app) {
                    open_pr_target(app, target.owner, target.repo, target.number,
                        GithubPrOpenTarget { target.review_comment_id, target.open_files }, back);
                });
                return true;
            }
        },
        route);
}

// ---- comments ----

std::set<std::uint64_t> GithubIssueDetailsSheetView::editable_issue_comment_ids(gui::App& app) const
{
    // The namespace is spelled out because this member would otherwise hide the free function of
    // the same name.
    return github_repo_page::editable_issue_comment_ids(issue_sheet_viewer_login(app), issue);
}

void GithubIssueDetailsSheetView::upsert_issue_comment(api::GithubIssueDetailsComment comment)
{
    // With no issue loaded there is no list to update, so the comment is dropped.
    if (issue)
        github_shared::replace_or_append(issue->comments, std::move(comment));
}

// ---- code references ----

void GithubIssueDetailsSheetView::schedule_issue_code_reference_fetches(
    std::uint64_t schedule_generation, ViewContext& cx)
{
    // The set holds views into the URLs of the two reference members, which must not change while
    // this function runs.
    std::set<std::string_view> seen;
    auto schedule = [&](const CodeReference& reference) {
        // One URL is fetched once: if the description and two comments link the same lines, one
        // request serves all three. A finished fetch without a preview also leaves an entry, so it
        // is not tried again until load_issue clears the map.
        if (!seen.insert(reference.url).second || code_reference_previews.contains(reference.url)
            || code_reference_fetches.contains(reference.url))
            return;
        // The map owns the running task, so clearing it in load_issue cancels the fetch.
        code_reference_fetches.insert_or_assign(reference.url,
            gui::spawn_blocking([client = api, reference] {
                return github_shared::fetch_github_code_reference_preview(client, reference);
            })
                .then(cx.weak_entity(),
                    [g = schedule_generation, url = reference.url](
                        View& view, std::optional<github_shared::CodeReferencePreview> preview, ViewContext& cx) {
                        // A preview that belongs to an earlier load is dropped, leaving the maps
                        // of the current issue untouched.
                        if (g != view.generation)
                            return;
                        view.code_reference_previews.insert_or_assign(url, std::move(preview));
                        // The new revision makes body_previews rebuild its cached maps at their
                        // next use.
                        ++view.previews_revision_;
                        view.code_reference_fetches.erase(url);
                        cx.notify();
                    }));
    };
    for (const auto& reference : description_references)
        schedule(reference);
    for (const auto& [id, references] : comment_references)
        for (const auto& reference : references)
            schedule(reference);
}

std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> GithubIssueDetailsSheetView::body_previews(
    std::uint64_t key, const std::vector<CodeReference>& references)
{
    // A null pointer means there is nothing to show yet, and no cache entry is created for such a
    // body.
    if (references.empty() || code_reference_previews.empty())
        return nullptr;
    // A card holds its whole file: built once per arrival, not at every frame.
    auto& cached = body_previews_[key];
    // The entry is reused while the revision and the number of references stay the same. If it was
    // built at revision 3 and another preview arrives, the revision becomes 4 and the next call
    // rebuilds it. The references themselves are not compared, so each body needs its own key.
    if (cached.revision != previews_revision_ || cached.reference_count != references.size() || !cached.previews) {
        cached = { previews_revision_, references.size(),
            github_shared::github_code_reference_preview_map(references, code_reference_previews) };
    }
    // Shared ownership lets the caller keep drawing from this map after the cache entry is
    // replaced or cleared.
    return cached.previews;
}

} // namespace workspace::github_repo_page
