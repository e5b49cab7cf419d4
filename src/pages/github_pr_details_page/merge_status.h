#pragma once

// What the Overview's merge-status panel says: each reviewer's state, the review row, the
// conflicts row, the merge method to preselect, and the rows, texts and donut of the
// checks card. Pure functions of the loaded records; any thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "workspace/api/github_pull_request_checks.h"
#include "workspace/api/github_pull_request_details.h"
#include "workspace/api/github_pull_request_merge.h"
#include "workspace/api/github_pull_request_reviews.h"

namespace workspace::github_pr_details_page {

enum class ReviewerStatus : std::uint8_t { None, Approved, Commented, ChangesRequested };

// The latest decisive review of `login` (ASCII case ignored); `None` while the reviewer is
// requested again.
[[nodiscard]] ReviewerStatus reviewer_status_for_login(std::span<const api::GithubPullRequestReview> reviews,
    std::string_view login, std::span<const api::GithubPullRequestFilterOptionUser> requested_reviewers);

// The status of every login that reviewed, keyed by its ASCII-lower-cased login, in one
// pass over the reviews and one over the requested reviewers (of which it keeps only those
// who reviewed); a login missing from the map has no decisive review (`None`).
class ReviewerStatuses {
public:
    ReviewerStatuses(std::span<const api::GithubPullRequestReview> reviews,
        std::span<const api::GithubPullRequestFilterOptionUser> requested_reviewers);
    // `is_requested` tells, for the lower-cased login of each reviewer, whether a review is
    // asked of them again.
    ReviewerStatuses(std::span<const api::GithubPullRequestReview> reviews,
        const std::function<bool(std::string_view)>& is_requested);
    [[nodiscard]] ReviewerStatus of(std::string_view login) const;

private:
    explicit ReviewerStatuses(std::span<const api::GithubPullRequestReview> reviews);

    struct Latest {
        std::optional<std::string_view> commented, approved, changes;
    };
    std::unordered_map<std::string, Latest> latest_;
    std::unordered_set<std::string> requested_;
};

struct MergedReviewer {
    std::string login;
    std::optional<std::string> avatar_url;
    bool operator==(const MergedReviewer&) const = default;
};

// The reviewers the Overview shows: the requested reviewers, then the authors of reviews,
// each login once (ASCII case ignored), the pull request's author left out. The first
// `shown_limit` are kept with their state and the others counted, in one pass over the
// requested reviewers that keeps no string per entry: the list may be long, and is walked
// once per change of the details or reviews, not at every frame.
struct OverviewReviewers {
    struct Shown {
        MergedReviewer reviewer;
        ReviewerStatus status = ReviewerStatus::None;
        bool operator==(const Shown&) const = default;
    };
    std::vector<Shown> shown;
    std::size_t more = 0;
    // Whether any of them, shown or not, asked for changes; approved.
    bool changes_requested = false;
    bool approved = false;
    // Whether the viewer given is among the requested reviewers.
    bool viewer_requested = false;
    [[nodiscard]] bool empty() const { return shown.empty(); }
    bool operator==(const OverviewReviewers&) const = default;
};
[[nodiscard]] OverviewReviewers overview_reviewers(
    std::span<const api::GithubPullRequestFilterOptionUser> requested_reviewers,
    std::span<const api::GithubPullRequestReview> reviews, std::string_view author_login,
    std::optional<std::string_view> viewer_login, std::size_t shown_limit);

enum class StatusIcon : std::uint8_t { Dot, CircleCheck, CircleX, GitMerge };

struct StatusRowText {
    std::string title;
    std::string description;
    StatusIcon icon = StatusIcon::Dot;
    bool operator==(const StatusRowText&) const = default;
};

// The review row; none without reviewers and without a blocked report.
[[nodiscard]] std::optional<StatusRowText> review_status(
    const OverviewReviewers& reviewers, const std::optional<api::GithubPullRequestMergeReadiness>& readiness);

enum class ConflictsState : std::uint8_t { NoConflicts, Conflicts, OutOfDate, Merged };
struct ConflictsRow {
    ConflictsState state = ConflictsState::NoConflicts;
    StatusRowText text;
    bool operator==(const ConflictsRow&) const = default;
};
// The conflicts row. Without a readiness report there is none: only a report may say the
// branch is out of date.
[[nodiscard]] std::optional<ConflictsRow> conflicts_state(
    const api::GithubPullRequestDetails& details, const std::optional<api::GithubPullRequestMergeReadiness>& readiness);

// `selected` while the report allows it, else its default, else its first method, else merge.
[[nodiscard]] api::GithubPullRequestMergeMethod merge_method_for_report(
    api::GithubPullRequestMergeMethod selected, const api::GithubPullRequestMergeReadiness& readiness);

// ---- the checks card ----

struct OverviewCheckRow {
    std::string id;
    std::string name;
    std::optional<std::string> detail;
    std::optional<std::string> app_name;
    std::optional<std::string> app_slug;
    std::optional<std::string> app_avatar_url;
    std::optional<std::string> url;
    std::optional<std::string> duration_label;
    api::GithubPullRequestChecksRollupState state = api::GithubPullRequestChecksRollupState::Pending;
    bool operator==(const OverviewCheckRow&) const = default;
};

// One row per missing required check, workflow job (or run without jobs), check run and
// commit status; failures first, otherwise in that order. Durations are measured to `now`.
[[nodiscard]] std::vector<OverviewCheckRow> overview_check_rows(
    const api::GithubPullRequestChecksSummary& summary, std::chrono::system_clock::time_point now);

// "59s", "1m", "1m 1s", "1h 1m", "1d 1h"; none without a valid start, or with an end
// before it. A pending row without an end runs to `now`.
[[nodiscard]] std::optional<std::string> overview_check_duration_label(std::optional<std::string_view> start,
    std::optional<std::string_view> end, api::GithubPullRequestChecksRollupState state,
    std::chrono::system_clock::time_point now);

[[nodiscard]] std::string checks_title(const api::GithubPullRequestChecksSummary& summary);
[[nodiscard]] std::string checks_subtitle(const api::GithubPullRequestChecksSummary& summary);

// One arc of the checks donut, in radians clockwise from the top (-π/2).
enum class DonutColor : std::uint8_t { Failure, Pending, Success, Empty };
struct DonutArc {
    DonutColor color = DonutColor::Empty;
    float start = 0;
    float end = 0;
    bool operator==(const DonutArc&) const = default;
};
// The arcs to draw: failed, pending, successful, each by its count, separated by gaps;
// one faint full ring without counts.
[[nodiscard]] std::vector<DonutArc> donut_arcs(std::uint64_t failed, std::uint64_t pending, std::uint64_t successful);

} // namespace workspace::github_pr_details_page
