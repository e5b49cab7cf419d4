// Loading a pull request and refreshing its parts: every part's fetch runs on the blocking
// pool with a copy of the client and comes back through a weak update of the page. A
// part's slot holds its newest read, so a superseded or stale answer is never applied.

#include "pages/github_pr_details_page/github_pr_details_page.h"

#include <algorithm>

#include "gfm_markdown_viewer/preview_segments.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/core/unicode_text.h"
#include "workspace/stores/active_local_repo_store.h"

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// Runs `call(client, context)` on the blocking pool and `apply(page, result, cx)` on the
// page while it exists.
template<typename Call, typename Apply>
gui::Task<void> fetch_part(
    const api::ApiClient& client, const CurrentPrContext& context, PageContext& cx, Call call, Apply apply)
{
    // The call runs on a pool thread, so it gets copies of the client and the context and never
    // reaches into the page. The caller must keep the returned task in the part's slot.
    return gui::spawn_blocking([client, context, call] {
        return call(client, context);
    }).then(cx.weak_entity(), std::move(apply));
}

// The date a commit is ordered by: committed, else authored, else empty.
std::string_view commit_date(const api::GithubPullRequestCommit& commit)
{
    // The empty fallback compares below any date, which puts undated commits last in a
    // newest-first order.
    if (commit.committed_at)
        return *commit.committed_at;
    if (commit.authored_at)
        return *commit.authored_at;
    return {};
}

} // namespace

// ---- loading ----

void GithubPrDetailsPage::load_pull_request(
    std::string owner, std::string repo, std::uint64_t number, const GithubPrOpenTarget& target, PageContext& cx)
{
    // A target naming a review comment opens the Changes tab even when open_changes is false.
    active_tab_ = target.open_changes || target.review_comment_id ? kChangesTab : kOverviewTab;
    // The old value is kept for the comparison below. Moving from the optional leaves it engaged
    // with emptied strings, so it must be assigned again before anything reads it.
    const std::optional<CurrentPrContext> previous = std::move(current_pr_);
    current_pr_ = CurrentPrContext { .owner = std::move(owner), .repo = std::move(repo), .number = number };
    // Reloading the same pull request compares equal, so the text being written in the composer is
    // not swapped out.
    if (previous != current_pr_)
        conversation_.swap_comment_draft(*this, previous, cx);
    sentry_context::sync_github_pr_context(current_pr_->owner, current_pr_->repo, current_pr_->number,
        changes_tab_.state().selected_file_path, active_tab_);
    add_pr_breadcrumb("Load pull request started");
    // Resetting comes before the first fetch, because the starts below fill task slots and loading
    // flags in the same record that is cleared here.
    reset_for_load(target, cx);

    start_details(Fetch::Load, cx);
    start_issue_comments(Fetch::Load, cx);
    people_.fetch_options(api_client_, *current_pr_, cx);
    start_reviews(Fetch::Load, cx);
    start_review_comments(Fetch::Load, cx);
    start_commits(Fetch::Load, cx);
    start_checks(Fetch::Load, cx);
    // The two calls below take the names by reference along with the page itself, so they get a
    // copy that does not depend on current_pr_.
    const CurrentPrContext context = *current_pr_;
    fetch_merge_readiness_for_context(context.owner, context.repo, context.number, cx);
    changes_tab_.fetch_pull_request_files_for_context(*this, context.owner, context.repo, context.number, cx);
    cx.notify();
}

void GithubPrDetailsPage::reset_for_load(const GithubPrOpenTarget& target, PageContext& cx)
{
    record_.reset_for_load();
    // Another pull request opens at its top.
    timeline_list_state_.reset(0);
    timeline_built_revision_.reset();
    people_.reset_for_load(cx);
    conversation_.reset_for_load();
    merge_.reset_for_load();
    review_.reset_for_load();
    clone_panel_.reset_for_load();
    code_links_.reset_for_load();
    changes_tab_.reset_for_load(*this, target.review_comment_id, cx);
}

// ---- refreshing ----

void GithubPrDetailsPage::refresh_current_page(PageContext& cx)
{
    // With no pull request open there is nothing to key a fetch by; each refresh below makes the
    // same check before it dereferences current_pr_.
    if (!current_pr_)
        return;
    refresh_pull_request_details_for_current_context(cx);
    const CurrentPrContext context = *current_pr_;
    fetch_merge_readiness_for_context(context.owner, context.repo, context.number, cx);
    refresh_commits_for_current_pull_request(cx);
    refresh_checks_for_current_pull_request(cx);
    // Details, merge readiness, commits and checks are read again on either tab. The rest depends
    // on what is visible: the file list is reloaded only on Changes, issue comments, reviews and
    // options only on Overview, and review comments on both.
    if (active_tab_ == kOverviewTab) {
        refresh_issue_comments_for_current_pull_request(cx);
        refresh_reviews_for_current_pull_request(MarkLoading::Yes, cx);
        refresh_review_comments_for_current_pull_request(cx);
        people_.fetch_options(api_client_, *current_pr_, cx);
    } else if (active_tab_ == kChangesTab) {
        refresh_review_comments_for_current_pull_request(cx);
        changes_tab_.reload_files_keeping_selection(*this, cx);
    }
    cx.notify();
}

void GithubPrDetailsPage::reload_current_pull_request(PageContext& cx)
{
    if (!current_pr_)
        return;
    // load_pull_request overwrites the active tab and resets the Changes tab, so the tab and the
    // selected path are both read before it runs.
    const std::size_t tab = active_tab_;
    // The file the user was reading stays selected when the new list still has it.
    std::optional<std::string> kept = changes_tab_.selected_tree_path();
    // The names are moved out of a copy. Moving them out of current_pr_ would empty the value
    // load_pull_request compares with, and the same pull request would look like another one and
    // swap the draft.
    CurrentPrContext context = *current_pr_;
    load_pull_request(std::move(context.owner), std::move(context.repo), context.number,
        GithubPrOpenTarget { .open_changes = tab == kChangesTab }, cx);
    // The target can only ask for Changes or Overview, so the exact tab is put back afterwards.
    active_tab_ = tab;
    // The path is handed over after the load has reset the Changes tab; given earlier, it would
    // come before that reset.
    changes_tab_.reselect_after_load(std::move(kept));
}

void GithubPrDetailsPage::refresh_pull_request_details_for_current_context(PageContext& cx)
{
    if (!current_pr_)
        return;
    // Only the error is cleared. The details already shown stay in the record until the answer
    // replaces or drops them.
    record_.details_error.reset();
    start_details(Fetch::Refresh, cx);
}

void GithubPrDetailsPage::refresh_reviews_for_current_pull_request(MarkLoading mark, PageContext& cx)
{
    if (!current_pr_)
        return;
    // Without the mark the refresh is silent: the flag and any earlier error stay as they are
    // until the answer, which clears the error on success and replaces it on failure.
    if (mark == MarkLoading::Yes) {
        record_.reviews_loading = true;
        record_.reviews_error.reset();
    }
    start_reviews(Fetch::Refresh, cx);
}

void GithubPrDetailsPage::refresh_review_comments_for_current_pull_request(PageContext& cx)
{
    if (!current_pr_)
        return;
    // start_review_comments does not raise this flag itself, but its answer lowers it on success
    // and failure alike.
    record_.review_comments_loading = true;
    record_.review_comments_error.reset();
    start_review_comments(Fetch::Refresh, cx);
}

void GithubPrDetailsPage::refresh_commits_for_current_pull_request(PageContext& cx)
{
    if (!current_pr_)
        return;
    record_.commits_loading = true;
    record_.commits_error.reset();
    start_commits(Fetch::Refresh, cx);
}

void GithubPrDetailsPage::refresh_checks_for_current_pull_request(PageContext& cx)
{
    if (!current_pr_)
        return;
    // The earlier summary stays in the record while this runs; a failed answer removes it.
    record_.checks_loading = true;
    record_.checks_error.reset();
    start_checks(Fetch::Refresh, cx);
}

void GithubPrDetailsPage::refresh_issue_comments_for_current_pull_request(PageContext& cx)
{
    if (!current_pr_)
        return;
    record_.issue_comments_loading = true;
    record_.issue_comments_error.reset();
    start_issue_comments(Fetch::Refresh, cx);
}

// ---- the part fetches ----

void GithubPrDetailsPage::report_part_failure(
    Fetch fetch, std::string_view part, std::string_view key, const api::ApiCallError& error, ErrorText& error_field)
{
    // `part` is worded for reading and `key` for grouping. A failed refresh of "issue comments"
    // with key "issue_comments" leaves the breadcrumb "Refresh PR issue comments failed" and the
    // error name "github.pr.issue_comments.refresh"; a failed load has no ".refresh" suffix.
    std::string text = error.summary();
    error_field = text;
    add_pr_breadcrumb(std::string(fetch == Fetch::Load ? "Load PR " : "Refresh PR ") + std::string(part) + " failed");
    record_pr_error(std::string("github.pr.") + std::string(key) + (fetch == Fetch::Load ? "" : ".refresh"), text);
}

void GithubPrDetailsPage::report_part_success(Fetch fetch, std::string_view part) const
{
    add_pr_breadcrumb(
        std::string(fetch == Fetch::Load ? "Load PR " : "Refresh PR ") + std::string(part) + " succeeded");
}

void GithubPrDetailsPage::start_details(Fetch fetch, PageContext& cx)
{
    // Loads and refreshes share this slot, so a refresh started during the load takes the load's
    // place. `fetch` travels with the answer to tell apply_details which of the two it belongs to.
    record_.details_task = fetch_part(
        api_client_, *current_pr_, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_details(pr.owner, pr.repo, pr.number);
        },
        [fetch](Page& page, api::ApiResult<api::GithubPullRequestDetails> result, PageContext& cx) {
            page.apply_details(fetch, std::move(result), cx);
        });
}

void GithubPrDetailsPage::apply_details(
    Fetch fetch, api::ApiResult<api::GithubPullRequestDetails> result, PageContext& cx)
{
    // A finished refresh empties its slot while a finished load leaves its task there, so a filled
    // slot alone does not mean that a read is running. The other parts that take a Fetch do the
    // same.
    if (fetch == Fetch::Refresh)
        record_.details_task = {};
    // Raised before the outcome is checked, since a failure changes the details as well by
    // dropping them.
    ++record_.people_revision;
    if (!result) {
        // A failed refresh drops the details too, unlike the commits, which survive one. The
        // references go with them because they were taken from the description.
        record_.details.reset();
        record_.description_code_references.clear();
        report_part_failure(fetch, "details", "details", result.error(), record_.details_error);
        changes_tab_.sync_review_comments(*this, cx);
        cx.notify();
        return;
    }
    // Read before the result is moved into the record. A missing body gives an empty list, so
    // references from an earlier description do not linger.
    record_.description_code_references = result->body
        ? gfm_markdown_viewer::extract_github_blob_line_references(*result->body)
        : std::vector<gfm_markdown_viewer::GithubBlobLineReference> {};
    // The title is bounded before it is stored, so readers of record_.details get the bounded one.
    github_shared::bound_shown_title(result->title);
    record_.details = std::move(*result);
    // The old match is dropped here and looked for again below, when the new details are in place.
    clone_panel_.forget_match();
    record_.details_error.reset();
    report_part_success(fetch, "details");
    // schedule also receives the whole page, so it gets its own list instead of a reference into
    // the record.
    const auto references = record_.description_code_references;
    code_links_.schedule(*this, references, cx);
    // Details and review comments arrive in either order. Both handlers sync the Changes tab and
    // prefetch the commented files, so whichever answer lands second runs these steps with both
    // parts present.
    changes_tab_.sync_review_comments(*this, cx);
    changes_tab_.maybe_fetch_selected_file_contents(*this, cx);
    changes_tab_.prefetch_overview_root_review_comment_files(*this, cx);
    clone_panel_.refresh_match(*this, cx);
    // A query of nothing but whitespace counts as no search.
    if (!trim_unicode_whitespace(changes_tab_.state().tree_search_query).empty())
        changes_tab_.refresh_tree_text_search(*this, cx);
    cx.notify();
}

void GithubPrDetailsPage::start_commits(Fetch fetch, PageContext& cx)
{
    record_.commits_task = fetch_part(
        api_client_, *current_pr_, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_commits(pr.owner, pr.repo, pr.number);
        },
        [fetch](Page& page, api::ApiResult<std::vector<api::GithubPullRequestCommit>> result, PageContext& cx) {
            page.apply_commits(fetch, std::move(result), cx);
        });
}

void GithubPrDetailsPage::apply_commits(
    Fetch fetch, api::ApiResult<std::vector<api::GithubPullRequestCommit>> result, PageContext& cx)
{
    if (fetch == Fetch::Refresh)
        record_.commits_task = {};
    record_.commits_loading = false;
    if (!result) {
        // A failed refresh keeps the list shown; a failed load has nothing to keep.
        if (fetch == Fetch::Load) {
            // The lookup by sha and the filter go together with the list, since a filter must name
            // a commit that the lookup holds. The revision rises only because the timeline's
            // content changed; a failed refresh leaves it alone.
            record_.commits.clear();
            record_.commits_by_sha.clear();
            record_.commit_filter.reset();
            ++record_.timeline_revision;
        }
        report_part_failure(fetch, "commits", "commits", result.error(), record_.commits_error);
        cx.notify();
        return;
    }
    std::vector<api::GithubPullRequestCommit> commits = std::move(*result);
    // Newest first, by comparing the dates as text: "2025-03-03T09:20:00Z" comes before
    // "2025-03-02T09:20:00Z". The sort is stable, so commits with equal or missing dates keep the
    // order of the answer.
    std::ranges::stable_sort(commits, std::ranges::greater {}, commit_date);
    record_.commits_by_sha.clear();
    // The lookup holds copies, so it is filled before the list is moved into the record. For a
    // repeated sha the later entry of the sorted list wins.
    for (const auto& commit : commits)
        record_.commits_by_sha.insert_or_assign(commit.sha, commit);
    record_.commits = std::move(commits);
    ++record_.timeline_revision;
    record_.commits_error.reset();
    // A refresh can bring a list without the filtered commit, for example after the branch was
    // rewritten. The filter is cleared before the reload, so the files are not read for a commit
    // that is gone.
    if (record_.commit_filter && !record_.commits_by_sha.contains(*record_.commit_filter)) {
        record_.commit_filter.reset();
        if (fetch == Fetch::Refresh) {
            // The Changes tab shows all changes again, keeping the selected path.
            changes_tab_.reload_files_keeping_selection(*this, cx);
        }
    }
    cx.notify();
}

void GithubPrDetailsPage::start_checks(Fetch fetch, PageContext& cx)
{
    record_.checks_task = fetch_part(
        api_client_, *current_pr_, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_checks(pr.owner, pr.repo, pr.number);
        },
        [fetch](Page& page, api::ApiResult<api::GithubPullRequestChecksSummary> result, PageContext& cx) {
            if (fetch == Fetch::Refresh)
                page.record_.checks_task = {};
            page.record_.checks_loading = false;
            if (!result) {
                // The summary is dropped on a failed refresh as well, so old results do not stand
                // beside the new error.
                page.record_.checks.reset();
                page.report_part_failure(fetch, "checks", "checks", result.error(), page.record_.checks_error);
            } else {
                page.record_.checks = std::move(*result);
                page.record_.checks_error.reset();
                page.report_part_success(fetch, "checks");
            }
            cx.notify();
        });
}

void GithubPrDetailsPage::start_issue_comments(Fetch fetch, PageContext& cx)
{
    record_.issue_comments_task = fetch_part(
        api_client_, *current_pr_, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_issue_comments(pr.owner, pr.repo, pr.number);
        },
        [fetch](Page& page, api::ApiResult<std::vector<api::GithubPullRequestIssueComment>> result, PageContext& cx) {
            if (fetch == Fetch::Refresh)
                page.record_.issue_comments_task = {};
            page.record_.issue_comments_loading = false;
            if (!result) {
                // Comments read earlier stay in the record, and the timeline revision does not
                // move because nothing in the timeline changed.
                page.report_part_failure(
                    fetch, "issue comments", "issue_comments", result.error(), page.record_.issue_comments_error);
            } else {
                page.record_.issue_comments = std::move(*result);
                ++page.record_.timeline_revision;
                page.record_.issue_comments_error.reset();
                page.report_part_success(fetch, "issue comments");
            }
            cx.notify();
        });
}

void GithubPrDetailsPage::start_reviews(Fetch fetch, PageContext& cx)
{
    record_.reviews_task = fetch_part(
        api_client_, *current_pr_, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_reviews(pr.owner, pr.repo, pr.number);
        },
        [fetch](Page& page, api::ApiResult<std::vector<api::GithubPullRequestReview>> result, PageContext& cx) {
            if (fetch == Fetch::Refresh)
                page.record_.reviews_task = {};
            page.record_.reviews_loading = false;
            // Set on either outcome, while reviews_listed needs a success. Answered but not listed
            // therefore means that the reads so far failed and the empty list says nothing about
            // the reviews.
            page.record_.reviews_answered = true;
            if (!result) {
                page.report_part_failure(fetch, "reviews", "reviews", result.error(), page.record_.reviews_error);
            } else {
                page.record_.reviews = std::move(*result);
                page.record_.reviews_listed = true;
                ++page.record_.timeline_revision;
                page.record_.reviews_error.reset();
                page.report_part_success(fetch, "reviews");
            }
            cx.notify();
        });
}

void GithubPrDetailsPage::start_review_comments(Fetch fetch, PageContext& cx)
{
    record_.review_comments_task = fetch_part(
        api_client_, *current_pr_, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_review_comments(pr.owner, pr.repo, pr.number);
        },
        [fetch](Page& page, api::ApiResult<std::vector<api::GithubPullRequestReviewComment>> result, PageContext& cx) {
            if (fetch == Fetch::Refresh)
                page.record_.review_comments_task = {};
            page.record_.review_comments_loading = false;
            if (!result) {
                page.report_part_failure(
                    fetch, "comments", "comments", result.error(), page.record_.review_comments_error);
                // The comments from the last good read are kept, and the Changes tab is synced on
                // failure too.
                page.changes_tab().sync_review_comments(page, cx);
            } else {
                // The new list must be in the record before the two Changes tab calls below, which
                // are handed the page and not the list.
                page.record_.review_comments = std::move(*result);
                ++page.record_.timeline_revision;
                page.record_.review_comments_error.reset();
                page.report_part_success(fetch, "comments");
                page.changes_tab().sync_review_comments(page, cx);
                page.changes_tab().prefetch_overview_root_review_comment_files(page, cx);
            }
            cx.notify();
        });
}

void GithubPrDetailsPage::fetch_merge_readiness_for_context(
    const std::string& owner, const std::string& repo, std::uint64_t number, PageContext& cx)
{
    // Raised here and not by the callers, so a load and a refresh behave alike: the old readiness
    // disappears at once, and nothing stands in for it until the answer comes.
    record_.merge_readiness_loading = true;
    record_.merge_readiness_error.reset();
    record_.merge_readiness.reset();
    record_.merge_readiness_task = fetch_part(
        api_client_, CurrentPrContext { owner, repo, number }, cx,
        [](const api::ApiClient& client, const CurrentPrContext& pr) {
            return client.fetch_pull_request_merge_readiness(pr.owner, pr.repo, pr.number);
        },
        [](Page& page, api::ApiResult<api::GithubPullRequestMergeReadiness> result, PageContext& cx) {
            // There is no Fetch to tell a load from a refresh here, so the slot is emptied after
            // either and both are reported as a load.
            page.record_.merge_readiness_task = {};
            page.record_.merge_readiness_loading = false;
            if (!result) {
                const std::string text = result.error().summary();
                page.record_.merge_readiness_error = text;
                page.add_pr_breadcrumb("Load PR merge readiness failed");
                page.record_pr_error("github.pr.merge_readiness", text);
            } else {
                // The merge part looks at the answer first, because the next line moves it into
                // the record.
                page.merge_.follow_readiness(*result);
                page.record_.merge_readiness = std::move(*result);
                page.add_pr_breadcrumb("Load PR merge readiness succeeded");
            }
            cx.notify();
        });
}

// ---- the changed files ----

// Fetching the files and the selected file's contents: file_viewer.cpp.

void GithubPrDetailsPage::select_commit_filter(std::optional<std::string> sha, PageContext& cx)
{
    // Choosing the current filter again, or clearing one that is not set, must not reload the
    // files.
    if (sha == record_.commit_filter)
        return;
    // Stored before the calls below, so the reload works from the new choice. An empty value
    // brings all changes back.
    record_.commit_filter = std::move(sha);
    // The clone's unchanged files are not shown while one commit is.
    if (record_.commit_filter)
        changes_tab_.set_show_local_project_files(*this, false, cx);
    if (current_pr_)
        sentry_context::sync_github_pr_context(current_pr_->owner, current_pr_->repo, current_pr_->number,
            changes_tab_.state().selected_file_path, active_tab_);
    changes_tab_.reload_files_keeping_selection(*this, cx);
    cx.notify();
}

} // namespace workspace::github_pr_details_page
