/*
 * Turns review, readiness and check records into plain row, text and arc values, with no state
 * kept between calls; the current time comes in as an argument. For the reviewers, the reviews are
 * first folded into the latest time per login and verdict, then combined with the requested logins
 * into a list and two verdict flags, which review_status turns into one row. The same readiness
 * report drives the review row, the conflicts row and the preselected merge method. The check
 * summary takes a separate path: its four lists become uniform rows with duration labels, while
 * its counts feed the title, the subtitle and the donut.
 */
#include "pages/github_pr_details_page/merge_status.h"

#include <algorithm>
#include <bit>
#include <numbers>

#include "pages/github_pr_details_page/pr_state.h"
#include "workspace/common/rfc3339.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using State = api::GithubPullRequestChecksRollupState;
using ReviewState = api::GithubPullRequestReviewState;

// Trimmed text, or none when nothing is left.
std::optional<std::string> non_empty(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = trim_unicode_whitespace(*text);
    // Whitespace alone counts as missing, so the callers' value_or fallbacks apply to blank names
    // as well as absent ones.
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> detail_unless_name(std::optional<std::string> detail, std::string_view name)
{
    // A detail that would print the name a second time is dropped: name "Build" with detail
    // "build" gives none.
    if (detail && equal_ignoring_ascii_case(*detail, name))
        return std::nullopt;
    return detail;
}

std::string run_title(const api::GithubPullRequestWorkflowRun& run)
{
    return non_empty(run.name).value_or("GitHub Actions");
}

// Normalizes the state for comparison with lower-case literals: " Dirty " becomes "dirty". A
// report without a state gives none, which is unequal to every literal.
std::optional<std::string> mergeable_key(const api::GithubPullRequestMergeReadiness& readiness)
{
    if (!readiness.mergeable_state)
        return std::nullopt;
    return ascii_lowercase(trim_unicode_whitespace(*readiness.mergeable_state));
}

std::string plural(std::uint64_t n, std::string_view one, std::string_view many)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// A hash of `login` with A-Z lower-cased, so that logins differing only there hash alike.
std::uint64_t login_hash(std::string_view login)
{
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (char c : login) {
        // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
        // otherwise sign-extend and flip the upper bits of the hash too.
        hash ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Logins seen, as their hashes in one flat table (at most half full): a long list is
// walked without a string or an allocation per entry. Two logins would have to share a
// 64-bit hash for one to be taken for the other.
class SeenLogins {
public:
    // `most` bounds the distinct hashes the caller will insert, since the table does not grow.
    // Room for twice that many, rounded up to a power of two, lets slot_of wrap with a mask and
    // always find a free slot: 20 logins ask for 40 and get 64 slots, while 0 logins still get 16.
    explicit SeenLogins(std::size_t most)
        : slots_(std::bit_ceil(std::max<std::size_t>(16, 2 * most)), 0)
    {
    }
    // Whether `hash` was new.
    bool insert(std::uint64_t hash)
    {
        std::uint64_t& slot = slots_[slot_of(hash)];
        // slot_of returns either the slot with this hash or a free one, so a non-zero value here
        // means the hash was inserted before.
        if (slot != 0)
            return false;
        slot = stored(hash);
        return true;
    }
    bool contains(std::uint64_t hash) const { return slots_[slot_of(hash)] != 0; }

private:
    static std::uint64_t stored(std::uint64_t hash) { return hash == 0 ? 1 : hash; } // 0 marks a free slot
    // The slot holding `hash`, else the free one where it goes.
    std::size_t slot_of(std::uint64_t hash) const
    {
        const std::uint64_t key = stored(hash);
        std::uint64_t mixed = key ^ (key >> 31); // spreads FNV's weak low bits over the mask
        mixed *= 0x9E3779B97F4A7C15ull;
        const std::size_t mask = slots_.size() - 1;
        // Linear probing: starts at the mixed position and steps forward, wrapping at the end,
        // until the key or a free slot turns up. The loop has no other exit, so it relies on the
        // table not being full; entries are not removed, so a free slot proves the key absent.
        for (std::size_t i = std::size_t(mixed >> 17) & mask;; i = (i + 1) & mask)
            if (slots_[i] == 0 || slots_[i] == key)
                return i;
    }
    std::vector<std::uint64_t> slots_;
};

} // namespace

// Both public constructors delegate here. The map keeps views of the submission times, not copies,
// so the reviews must outlive this object: `of` still compares those times.
ReviewerStatuses::ReviewerStatuses(std::span<const api::GithubPullRequestReview> reviews)
{
    auto latest = [](std::optional<std::string_view>& slot, std::string_view at) {
        // Times are compared as text, which follows time order when they share one format and
        // offset: 10:00:00Z sorts after 09:30:00Z on the same day. Keeping the greatest makes the
        // result independent of the order of the reviews.
        if (!slot || at > *slot)
            slot = at;
    };
    for (const auto& review : reviews) {
        if (!review.user || !review.submitted_at)
            continue;
        // The entry is created before the state is looked at, so someone with just a dismissed
        // review is in the map without a time; `of` has to treat that as no status.
        Latest& entry = latest_[ascii_lowercase(review.user->login)];
        switch (review.state) {
        case ReviewState::Commented:
            latest(entry.commented, *review.submitted_at);
            break;
        case ReviewState::Approved:
            latest(entry.approved, *review.submitted_at);
            break;
        case ReviewState::ChangesRequested:
            latest(entry.changes, *review.submitted_at);
            break;
        // These leave the entry's times alone, so an approval from another review by the same
        // person still counts.
        case ReviewState::Dismissed:
        case ReviewState::Pending:
            break;
        }
    }
}

ReviewerStatuses::ReviewerStatuses(std::span<const api::GithubPullRequestReview> reviews,
    std::span<const api::GithubPullRequestFilterOptionUser> requested_reviewers)
    : ReviewerStatuses(reviews)
{
    // Only whether a reviewer who reviewed is asked again matters; the request list may be long.
    if (latest_.empty())
        return;
    // The key is built once, looked up, and moved into the set only after the lookup has
    // succeeded.
    for (const auto& reviewer : requested_reviewers)
        if (std::string key = ascii_lowercase(reviewer.login); latest_.contains(key))
            requested_.insert(std::move(key));
}

ReviewerStatuses::ReviewerStatuses(
    std::span<const api::GithubPullRequestReview> reviews, const std::function<bool(std::string_view)>& is_requested)
    : ReviewerStatuses(reviews)
{
    // The callback runs once per distinct login and only during construction; it is not stored.
    // overview_reviewers depends on this, because what its callback answers changes afterwards.
    for (const auto& [key, latest] : latest_)
        if (is_requested(key))
            requested_.insert(key);
}

ReviewerStatus ReviewerStatuses::of(std::string_view login) const
{
    const std::string key = ascii_lowercase(login);
    auto found = latest_.find(key);
    if (found == latest_.end())
        return ReviewerStatus::None;
    const Latest& l = found->second;
    if (!l.approved && !l.changes && !l.commented)
        return ReviewerStatus::None;
    // A pending new request outweighs earlier verdicts, so an approval stops counting once the
    // reviewer is asked again.
    if (requested_.contains(key))
        return ReviewerStatus::None;
    // The later verdict wins, and a tie goes to the request for changes. Approved at 10:00 after
    // changes requested at 09:00 gives Approved; both at 10:00 gives ChangesRequested. A comment
    // doesn't displace either verdict, however late it is.
    if (l.approved && l.changes)
        return *l.approved <= *l.changes ? ReviewerStatus::ChangesRequested : ReviewerStatus::Approved;
    if (l.changes)
        return ReviewerStatus::ChangesRequested;
    if (l.approved)
        return ReviewerStatus::Approved;
    return ReviewerStatus::Commented;
}

ReviewerStatus reviewer_status_for_login(std::span<const api::GithubPullRequestReview> reviews, std::string_view login,
    std::span<const api::GithubPullRequestFilterOptionUser> requested_reviewers)
{
    // Builds the whole map for one answer; to ask about several logins, keep one ReviewerStatuses
    // and call `of` on it.
    return ReviewerStatuses(reviews, requested_reviewers).of(login);
}

OverviewReviewers overview_reviewers(std::span<const api::GithubPullRequestFilterOptionUser> requested_reviewers,
    std::span<const api::GithubPullRequestReview> reviews, std::string_view author_login,
    std::optional<std::string_view> viewer_login, std::size_t shown_limit)
{
    OverviewReviewers result;
    // The sum of both lists bounds the insertions even if no login repeats, which keeps the table
    // at most half full.
    SeenLogins seen(requested_reviewers.size() + reviews.size());
    const std::uint64_t author = login_hash(author_login);
    const std::optional<std::uint64_t> viewer = viewer_login ? std::optional(login_hash(*viewer_login)) : std::nullopt;
    auto add = [&](std::uint64_t hash, const std::string& login, const std::optional<std::string>& avatar) {
        // The hash is compared first, so the strings are compared only on a match. The author
        // returns before the insertion and so is not in the table. Logins beyond the limit are
        // inserted too, which keeps `more` free of duplicates.
        if ((hash == author && equal_ignoring_ascii_case(login, author_login)) || !seen.insert(hash))
            return;
        if (result.shown.size() < shown_limit)
            result.shown.push_back({ { login, avatar }, ReviewerStatus::None });
        else
            ++result.more;
    };
    for (const auto& reviewer : requested_reviewers) {
        const std::uint64_t hash = login_hash(reviewer.login);
        // An absent viewer is unequal to every hash, so viewer_login is dereferenced only when it
        // holds a value. The test comes before `add`, which may return early for a repeated login.
        if (hash == viewer && equal_ignoring_ascii_case(reviewer.login, *viewer_login))
            result.viewer_requested = true;
        add(hash, reviewer.login, reviewer.avatar_url);
    }
    // The table holds the requested reviewers (the author aside) until the reviewers join it.
    const ReviewerStatuses statuses(reviews, [&](std::string_view key) { return seen.contains(login_hash(key)); });
    // With a limit of 2, requests to a and b, and reviews by b, c and c, the list shows a and b
    // and `more` ends at 1: the second b and the second c are already in the table.
    for (const auto& review : reviews)
        if (review.user && !review.user->login.empty())
            add(login_hash(review.user->login), review.user->login, review.user->avatar_url);
    // Filled in last because the statuses need the complete set of requests, while the shown
    // entries were collected during that same pass.
    for (auto& shown : result.shown)
        shown.status = statuses.of(shown.reviewer.login);
    // A verdict comes only from someone who reviewed, and counts whether they are shown or not.
    for (const auto& review : reviews) {
        if (!review.user || review.user->login.empty() || equal_ignoring_ascii_case(review.user->login, author_login))
            continue;
        // A reviewer who is asked again has status None here and sets neither flag. Both flags can
        // end up true when reviewers disagree; review_status settles that by testing for changes
        // first.
        const ReviewerStatus status = statuses.of(review.user->login);
        result.changes_requested = result.changes_requested || status == ReviewerStatus::ChangesRequested;
        result.approved = result.approved || status == ReviewerStatus::Approved;
    }
    return result;
}

std::optional<StatusRowText> review_status(
    const OverviewReviewers& reviewers, const std::optional<api::GithubPullRequestMergeReadiness>& readiness)
{
    // Tested before the reviewers, so a blocked report shows its own message even when nobody is
    // listed or someone has approved.
    if (readiness && readiness->status == api::GithubPullRequestMergeReadinessStatus::Blocked) {
        const auto key = mergeable_key(*readiness);
        // Blocked by "behind" or "dirty" is a matter of the branch, which conflicts_state reports,
        // so those two go on to the reviewers' verdicts. A blocked report without a state counts
        // as waiting for review.
        if (!key || (*key != "behind" && *key != "dirty"))
            return StatusRowText { "Review required", readiness->message, StatusIcon::Dot };
    }
    if (reviewers.empty())
        return std::nullopt;
    if (reviewers.changes_requested)
        return StatusRowText { "Changes requested", "Some reviewers have requested changes.", StatusIcon::CircleX };
    if (reviewers.approved)
        return StatusRowText { "Changes approved", "Pull request has been approved.", StatusIcon::CircleCheck };
    // Also reached when the reviewers have only commented, since a comment sets neither flag.
    return StatusRowText { "Review required", "Awaiting review from requested reviewers.", StatusIcon::Dot };
}

std::optional<ConflictsRow> conflicts_state(
    const api::GithubPullRequestDetails& details, const std::optional<api::GithubPullRequestMergeReadiness>& readiness)
{
    // Merged is decided from the details alone and comes first, so the row appears without a
    // report and an old report cannot override it.
    if (details.merged_at)
        return ConflictsRow { ConflictsState::Merged,
            { "Pull request successfully merged and closed", "You're all set - the branch has been merged.",
                StatusIcon::GitMerge } };
    if (!readiness)
        return std::nullopt;
    const auto key = mergeable_key(*readiness);
    if (key == "dirty")
        return ConflictsRow { ConflictsState::Conflicts,
            { "Merge conflicts detected", "Resolve conflicts before continuing.", StatusIcon::CircleX } };
    if (key == "behind")
        return ConflictsRow { ConflictsState::OutOfDate,
            { "Branch is out of date", "Update this branch before merging.", StatusIcon::Dot } };
    return ConflictsRow { ConflictsState::NoConflicts,
        { "No conflicts with base branch", "Merging can be performed automatically.", StatusIcon::CircleCheck } };
}

api::GithubPullRequestMergeMethod merge_method_for_report(
    api::GithubPullRequestMergeMethod selected, const api::GithubPullRequestMergeReadiness& readiness)
{
    // Keeps the user's choice for as long as the report lists it, so a refreshed report does not
    // undo it.
    if (std::ranges::find(readiness.available_methods, selected) != readiness.available_methods.end())
        return selected;
    if (readiness.default_method)
        return *readiness.default_method;
    if (!readiness.available_methods.empty())
        return readiness.available_methods.front();
    // A report with no methods and no default still needs a value to preselect. The result is
    // therefore not proof that merging is allowed; check the report's list before merging.
    return api::GithubPullRequestMergeMethod::Merge;
}

std::optional<std::string> overview_check_duration_label(std::optional<std::string_view> start,
    std::optional<std::string_view> end, State state, std::chrono::system_clock::time_point now)
{
    if (!start)
        return std::nullopt;
    const auto started = parse_rfc3339(trim_unicode_whitespace(*start));
    if (!started)
        return std::nullopt;
    std::optional<std::chrono::system_clock::time_point> ended;
    // An end that cannot be parsed is treated like a missing one.
    if (end)
        if (auto parsed = parse_rfc3339(trim_unicode_whitespace(*end)))
            ended = parsed->seconds + std::chrono::nanoseconds(parsed->nanoseconds);
    if (!ended) {
        // A finished check without a usable end gets no label; measuring it to `now` would make
        // its duration grow with each call.
        if (state != State::Pending)
            return std::nullopt;
        ended = now;
    }
    const auto begin = started->seconds + std::chrono::nanoseconds(started->nanoseconds);
    const std::int64_t t = std::chrono::duration_cast<std::chrono::seconds>(*ended - begin).count();
    // Compares the time points rather than `t`, because duration_cast truncates toward zero: an
    // end half a second before the start gives t = 0 and would read "0s".
    if (*ended < begin)
        return std::nullopt;
    // Shows two units at most and leaves out a zero second one: 3600 seconds give "1h", 3661 give
    // "1h 1m" with the odd second dropped, and 90061 give "1d 1h".
    auto pair = [](std::int64_t major, std::string_view a, std::int64_t minor, std::string_view b) {
        std::string text = std::to_string(major) + std::string(a);
        if (minor != 0)
            text += " " + std::to_string(minor) + std::string(b);
        return text;
    };
    if (t <= 59)
        return std::to_string(t) + "s";
    if (t <= 3599)
        return pair(t / 60, "m", t % 60, "s");
    if (t <= 86399)
        return pair(t / 3600, "h", (t / 60) % 60, "m");
    return pair(t / 86400, "d", (t / 3600) % 24, "h");
}

std::vector<OverviewCheckRow> overview_check_rows(
    const api::GithubPullRequestChecksSummary& summary, std::chrono::system_clock::time_point now)
{
    std::vector<OverviewCheckRow> rows;
    // A pending item's end is discarded, so it is measured to `now`: started 90 seconds ago and
    // updated 30 seconds ago, it reads "1m 30s", not "1m". The strings are taken by value and
    // outlive the views passed on, and the label returned owns its text.
    auto duration = [&](std::optional<std::string> start, std::optional<std::string> end, State state) {
        return overview_check_duration_label(start ? std::optional<std::string_view>(*start) : std::nullopt,
            state == State::Pending || !end ? std::nullopt : std::optional<std::string_view>(*end), state, now);
    };
    // The index keeps the ids distinct even if a context is listed twice. With no start time there
    // is no duration either.
    for (std::size_t i = 0; i < summary.missing_required_contexts.size(); ++i)
        rows.push_back({ .id = "missing-required-context-" + std::to_string(i),
            .name = summary.missing_required_contexts[i],
            .detail = "Required check has not reported yet",
            .state = State::Pending });
    for (const auto& run : summary.actions_runs) {
        const std::string title = run_title(run);
        const std::optional<std::string> run_start = run.run_started_at.value_or(run.created_at);
        const std::optional<std::string> run_end = run.updated_at;
        // A run stands for itself only while it has no jobs; otherwise its jobs take its place, so
        // it is not listed twice.
        if (run.jobs.empty()) {
            rows.push_back({ .id = "workflow-run-" + std::to_string(run.id),
                .name = title,
                .detail = detail_unless_name(non_empty(run.display_title), title),
                .app_name = "GitHub Actions",
                .app_slug = "github-actions",
                .url = run.html_url,
                .duration_label = duration(run_start, run_end, run.state),
                .state = run.state });
            continue;
        }
        for (const auto& job : run.jobs) {
            // A job "build" in run "CI" without a display title gets the name "build" and the
            // detail "CI". Without a name of its own it becomes "CI", and the equal detail is
            // dropped.
            std::string name = non_empty(job.name).value_or(title);
            std::optional<std::string> detail = non_empty(run.display_title);
            if (!detail)
                detail = title;
            // Link and times fall back to the run's where the job has none. The name is left out
            // here because the detail's initializer still compares against it; moving it into the
            // row first would leave that comparison with a moved-from string.
            rows.push_back({ .id = "workflow-job-" + std::to_string(job.id),
                .detail = detail_unless_name(std::move(detail), name),
                .app_name = non_empty(job.app_name).value_or("GitHub Actions"),
                .app_slug = non_empty(job.app_slug).value_or("github-actions"),
                .app_avatar_url = non_empty(job.app_avatar_url),
                .url = job.html_url ? job.html_url : run.html_url,
                .duration_label = duration(job.started_at ? job.started_at : run_start,
                    job.completed_at ? job.completed_at : run_end, job.state),
                .state = job.state });
            // Nothing reads the local name any more, so it can be moved into the row just added.
            rows.back().name = std::move(name);
        }
    }
    for (const auto& check : summary.other_checks) {
        std::string name = non_empty(check.name).value_or("Check run");
        // The title is preferred as the detail, and the summary stands in when the title is
        // missing or blank.
        std::optional<std::string> detail = non_empty(check.title);
        if (!detail)
            detail = non_empty(check.summary);
        rows.push_back({ .id = "check-run-" + std::to_string(check.id),
            .detail = detail_unless_name(std::move(detail), name),
            .app_name = non_empty(check.app_name),
            .app_slug = non_empty(check.app_slug),
            .app_avatar_url = non_empty(check.app_avatar_url),
            .url = check.details_url ? check.details_url : check.html_url,
            .duration_label = duration(check.started_at, check.completed_at, check.state),
            .state = check.state });
        rows.back().name = std::move(name);
    }
    for (const auto& status : summary.legacy_statuses) {
        std::string name = non_empty(status.context).value_or("Status check");
        rows.push_back({ .id = "legacy-status-" + std::to_string(status.id),
            .detail = detail_unless_name(status.description, name),
            .app_avatar_url = non_empty(status.avatar_url),
            .url = status.target_url,
            .duration_label = duration(status.created_at, status.updated_at, status.state),
            .state = status.state });
        rows.back().name = std::move(name);
    }
    // The partition must be stable to keep the order built above within both groups: pending,
    // success, failure A, success, failure B becomes A, B, pending, success, success.
    std::ranges::stable_partition(rows, [](const OverviewCheckRow& row) { return row.state == State::Failure; });
    return rows;
}

std::string checks_title(const api::GithubPullRequestChecksSummary& summary)
{
    // Tested before the overall state, which would otherwise give a title such as "All checks have
    // passed" to an empty summary.
    if (summary.total_checks == 0)
        return "No checks have run";
    switch (summary.overall_state) {
    case State::Success:
        return "All checks have passed";
    case State::Pending:
        // With a count available the title stays neutral, as the subtitle gives the numbers; the
        // longer text is for a pending state that comes without a count.
        return summary.pending_checks > 0 ? "Checks" : "Checks are pending";
    case State::Failure:
        break;
    }
    return summary.failed_checks > 0 ? "Checks" : "Checks need attention";
}

std::string checks_subtitle(const api::GithubPullRequestChecksSummary& summary)
{
    if (summary.total_checks == 0)
        return "No checks reported";
    // The total is not zero here, so this means that everything passed: 1 gives "1 successful
    // check", 3 gives "3 successful checks".
    if (summary.successful_checks == summary.total_checks)
        return plural(summary.successful_checks, "successful check", "successful checks");
    std::string text;
    // Zero counts are skipped and the separator goes only between parts: 2 passed, 0 failing and 1
    // pending read "2 passed • 1 pending".
    auto part = [&](std::uint64_t count, std::string_view word) {
        if (count == 0)
            return;
        if (!text.empty())
            text += " • ";
        text += std::to_string(count) + " " + std::string(word);
    };
    part(summary.successful_checks, "passed");
    part(summary.failed_checks, "failing");
    part(summary.pending_checks, "pending");
    return text;
}

std::vector<DonutArc> donut_arcs(std::uint64_t failed, std::uint64_t pending, std::uint64_t successful)
{
    constexpr float kTurn = 2 * std::numbers::pi_v<float>;
    constexpr float kTop = -std::numbers::pi_v<float> / 2;
    std::vector<std::pair<DonutColor, std::uint64_t>> segments;
    if (failed > 0)
        segments.emplace_back(DonutColor::Failure, failed);
    if (pending > 0)
        segments.emplace_back(DonutColor::Pending, pending);
    if (successful > 0)
        segments.emplace_back(DonutColor::Success, successful);
    // The weight of 1 makes the total non-zero for the division below and gives this one segment
    // the full turn.
    if (segments.empty())
        segments.emplace_back(DonutColor::Empty, 1);
    double total = 0;
    for (const auto& [color, weight] : segments)
        total += double(weight);
    std::vector<DonutArc> arcs;
    float start = kTop;
    for (const auto& [color, weight] : segments) {
        const float span = float(kTurn * double(weight) / total);
        // A lone segment closes the ring, so it gets no gap.
        if (segments.size() == 1) {
            arcs.push_back({ color, start, start + span });
            break;
        }
        // Trims a quarter of the span from each end, at most 0.25 radians. With 1 failed and 3
        // successful, the failed span is about 1.571 from -1.571 and is drawn from -1.321 to
        // -0.25; the successful one is drawn from 0.25 to about 4.462.
        const float inset = std::min(span * 0.25f, 0.25f);
        // The trim leaves at least half the span, so this fails only when the span is too small
        // for float to tell its ends apart.
        if (start + span - inset > start + inset)
            arcs.push_back({ color, start + inset, start + span - inset });
        // Advances by the untrimmed span, even when no arc was added, so the later segments keep
        // their places on the ring.
        start += span;
    }
    return arcs;
}

} // namespace workspace::github_pr_details_page
