/*
 * Checks the functions that turn a pull request's reviews, merge readiness and check summary into
 * what the merge panel shows, without a window or a network. Most tests walk a table of cases and
 * compare plain values such as titles, ids, labels and arc angles. The helpers review and user
 * fill in just the fields these functions are given to judge. The current time is passed in as an
 * argument, which lets a running check be measured against a fixed instant. No state is shared
 * between the tests, so their order does not matter.
 */
#include "pages/github_pr_details_page/merge_status.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

namespace workspace::github_pr_details_page {
namespace {

using api::GithubPullRequestChecksRollupState;
using api::GithubPullRequestMergeMethod;
using api::GithubPullRequestReviewState;
using RS = ReviewerStatus;

// Builds a review by one login. The tests pass single digits as the time, whose text order is also
// their time order; nullopt stands for a review that was never submitted.
api::GithubPullRequestReview review(
    std::string login, GithubPullRequestReviewState state, std::optional<std::string> at)
{
    api::GithubPullRequestReview r;
    r.user = api::GithubPullRequestReviewUser { .login = std::move(login) };
    r.state = state;
    r.submitted_at = std::move(at);
    return r;
}

// Sets the login and leaves the other fields at their defaults, since requested reviewers are
// matched by login here.
api::GithubPullRequestFilterOptionUser user(std::string login)
{
    api::GithubPullRequestFilterOptionUser u;
    u.login = std::move(login);
    return u;
}

// Fixes how one person's reviews become one status. The person asked about is "ann" in each case,
// so the spellings "Ann" and "ANN" in the table show that logins are compared without regard to
// case.
TEST(MergeStatus, ReviewerStatusTakesTheLatestDecisiveReview)
{
    using S = GithubPullRequestReviewState;
    struct Case {
        const char* name;
        std::vector<api::GithubPullRequestReview> reviews;
        std::vector<api::GithubPullRequestFilterOptionUser> requested;
        ReviewerStatus expected;
    };
    // Between approval and requested changes the later one counts, and at equal times the one
    // further down the list. A new request clears an earlier approval, giving None. Dismissed and
    // pending reviews do not count even when they are the newest, and neither does an approval
    // without a time.
    const Case cases[] = {
        { "nothing", {}, {}, RS::None },
        { "approved then changes", { review("ann", S::Approved, "1"), review("ann", S::ChangesRequested, "2") }, {},
            RS::ChangesRequested },
        { "changes then approved", { review("ann", S::ChangesRequested, "1"), review("Ann", S::Approved, "2") }, {},
            RS::Approved },
        { "same time", { review("ann", S::Approved, "5"), review("ann", S::ChangesRequested, "5") }, {},
            RS::ChangesRequested },
        { "requested again", { review("ann", S::Approved, "1") }, { user("ANN") }, RS::None },
        { "comments only", { review("ann", S::Commented, "1") }, {}, RS::Commented },
        { "dismissed, pending, unsent ignored",
            { review("ann", S::Dismissed, "3"), review("ann", S::Pending, "4"),
                review("ann", S::Approved, std::nullopt) },
            {}, RS::None },
        { "someone else", { review("bob", S::Approved, "1") }, {}, RS::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(reviewer_status_for_login(c.reviews, "ann", c.requested), c.expected) << c.name;
}

// Fixes the order of choice: the selected method if it is allowed, otherwise the report's default,
// otherwise a fallback to Merge.
TEST(MergeStatus, MergeMethodFollowsTheReport)
{
    using M = GithubPullRequestMergeMethod;
    struct Case {
        M selected;
        std::vector<M> allowed;
        std::optional<M> fallback;
        M expected;
    };
    // In the second case Squash is not allowed, and the default Rebase wins although Merge is
    // listed first. The third is the same without a default and gives Merge. The last shows that
    // an empty list of methods still yields a usable value.
    const Case cases[] = {
        { M::Squash, { M::Merge, M::Squash }, M::Merge, M::Squash },
        { M::Squash, { M::Merge, M::Rebase }, M::Rebase, M::Rebase },
        { M::Squash, { M::Merge, M::Rebase }, std::nullopt, M::Merge },
        { M::Rebase, {}, std::nullopt, M::Merge },
    };
    for (const Case& c : cases) {
        api::GithubPullRequestMergeReadiness readiness;
        readiness.available_methods = c.allowed;
        readiness.default_method = c.fallback;
        EXPECT_EQ(merge_method_for_report(c.selected, readiness), c.expected);
    }
}

// Runs reviews and readiness through the same chain for both rows: overview_reviewers feeds
// review_status, while conflicts_state reads the details and the readiness. The title alone is
// compared, and nullopt means that the row is absent.
TEST(MergeStatus, PanelRowsOverReadinessReviewsAndMerge)
{
    using S = GithubPullRequestReviewState;
    using Status = api::GithubPullRequestMergeReadinessStatus;
    // Returns an optional because the cases also need to express that no report exists. The
    // message is the same throughout and is not compared.
    auto readiness = [](Status status, std::optional<std::string> mergeable) {
        api::GithubPullRequestMergeReadiness r;
        r.status = status;
        r.message = "Needs one approval";
        r.mergeable_state = std::move(mergeable);
        return std::optional(r);
    };
    struct Case {
        const char* name;
        std::optional<api::GithubPullRequestMergeReadiness> readiness;
        std::vector<api::GithubPullRequestReview> reviews;
        std::vector<api::GithubPullRequestFilterOptionUser> requested;
        bool merged;
        std::optional<std::string> review_title;
        std::optional<std::string> conflicts_title;
    };
    // " BEHIND " shows that the mergeable state is trimmed and read without regard to case. One
    // request for changes outweighs another person's approval. A ready report without a mergeable
    // state still reads as no conflicts, whereas no report at all gives no conflicts row.
    const Case cases[] = {
        { "blocked and clean", readiness(Status::Blocked, "clean"), {}, {}, false, "Review required",
            "No conflicts with base branch" },
        { "blocked and behind", readiness(Status::Blocked, " BEHIND "), { review("ann", S::Approved, "1") }, {}, false,
            "Changes approved", "Branch is out of date" },
        { "one approves, one asks for changes", readiness(Status::Ready, std::nullopt),
            { review("ann", S::Approved, "1"), review("bob", S::ChangesRequested, "2") }, {}, false,
            "Changes requested", "No conflicts with base branch" },
        { "only the author reviewed", readiness(Status::Ready, "dirty"), { review("mira", S::Commented, "1") }, {},
            false, std::nullopt, "Merge conflicts detected" },
        { "requested, nobody reviewed", std::nullopt, {}, { user("ann") }, false, "Review required", std::nullopt },
        { "merged whatever the report", readiness(Status::Blocked, "dirty"), {}, {}, true, std::nullopt,
            "Pull request successfully merged and closed" },
    };
    for (const Case& c : cases) {
        // The author is "mira" in each case, which is why her own comment in the table produces no
        // review row. The merge date reaches conflicts_state alone; review_status is given no
        // details.
        api::GithubPullRequestDetails details;
        details.author.login = "mira";
        details.requested_reviewers = c.requested;
        if (c.merged)
            details.merged_at = "2024-01-01T00:00:00Z";
        const auto review_row = review_status(
            overview_reviewers(details.requested_reviewers, c.reviews, details.author.login, std::nullopt, 10),
            c.readiness);
        const auto conflicts = conflicts_state(details, c.readiness);
        EXPECT_EQ(review_row ? std::optional(review_row->title) : std::nullopt, c.review_title) << c.name;
        EXPECT_EQ(conflicts ? std::optional(conflicts->text.title) : std::nullopt, c.conflicts_title) << c.name;
    }
}

// Each case runs with author "mira", viewer "ANN" and room for two shown reviewers, so the
// expected values can be worked out from the two lists.
TEST(MergeStatus, ReviewersAreCountedOnceAndOnlyTheFirstKeptWithTheirState)
{
    using S = api::GithubPullRequestReviewState;
    struct Case {
        const char* name;
        std::vector<api::GithubPullRequestFilterOptionUser> requested;
        std::vector<api::GithubPullRequestReview> reviews;
        std::vector<std::string> shown;
        std::size_t more;
        bool changes_requested, approved, viewer_requested;
    };
    // In the first case ann, Bob and cy remain after duplicates are dropped: two are shown and
    // more is 1. Bob keeps the spelling of his request. The approval comes from cy, who is not
    // shown, so verdicts are gathered before the list is cut. In the last case bob's old request
    // for changes is void because he was asked again.
    const Case cases[] = {
        { "requested first, then reviewers, each login once", { user("ann"), user("Bob"), user("ANN") },
            { review("bob", S::Commented, "1"), review("cy", S::Approved, "2") }, { "ann", "Bob" }, 1, false, true,
            true },
        { "the author left out", { user("MIRA"), user("ann") }, { review("mira", S::Approved, "1") }, { "ann" }, 0,
            false, false, true },
        { "a verdict past the shown ones still counts", { user("ann"), user("bob"), user("cy") },
            { review("dee", S::ChangesRequested, "1") }, { "ann", "bob" }, 2, true, false, true },
        { "asked again, an old verdict does not", { user("bob") }, { review("bob", S::ChangesRequested, "1") },
            { "bob" }, 0, false, false, false },
    };
    for (const Case& c : cases) {
        const auto reviewers = overview_reviewers(c.requested, c.reviews, "mira", "ANN", 2);
        std::vector<std::string> shown;
        for (const auto& s : reviewers.shown)
            shown.push_back(s.reviewer.login);
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_EQ(reviewers.more, c.more) << c.name;
        EXPECT_EQ(reviewers.changes_requested, c.changes_requested) << c.name;
        EXPECT_EQ(reviewers.approved, c.approved) << c.name;
        EXPECT_EQ(reviewers.viewer_requested, c.viewer_requested) << c.name;
    }
}

// Fills the summary with one entry of each kind, deliberately not in the expected order, and
// checks the ids, the order and the texts of the resulting rows.
TEST(ChecksCard, RowsFromEverySourceFailuresFirst)
{
    using State = GithubPullRequestChecksRollupState;
    api::GithubPullRequestChecksSummary summary;
    summary.missing_required_contexts = { "ci/required" };
    api::GithubPullRequestWorkflowRun run;
    run.id = 7;
    run.name = "CI";
    run.display_title = "build";
    run.created_at = "2024-01-01T00:00:00Z";
    run.updated_at = "2024-01-01T00:01:01Z";
    run.state = State::Success;
    api::GithubPullRequestWorkflowJob job;
    job.id = 71;
    job.name = "BUILD"; // like the run's display title: no detail
    job.state = State::Success;
    // A run with jobs is listed by its jobs and not by itself. The job has no times set, so its
    // expected "1m 1s" comes from the run, created at 00:00:00 and updated at 00:01:01.
    run.jobs = { job };
    // Neither name nor jobs: the run gets a row of its own under the name "GitHub Actions".
    api::GithubPullRequestWorkflowRun bare;
    bare.id = 8;
    bare.state = State::Success;
    bare.created_at = "2024-01-01T00:00:00Z";
    bare.updated_at = "2024-01-01T00:00:59Z";
    summary.actions_runs = { run, bare };
    api::GithubPullRequestCheckRun check;
    check.id = 9;
    // A blank name is treated like a missing one, and the row is called "Check run".
    check.name = " ";
    check.summary = "lint failed";
    check.state = State::Failure;
    check.app_slug = "My-GitHub-App";
    summary.other_checks = { check };
    api::GithubPullRequestLegacyStatus status;
    status.id = 10;
    status.context = "deploy";
    status.description = "Deploy";
    status.created_at = "2024-01-01T00:00:00Z";
    status.updated_at = "x";
    status.state = State::Success;
    summary.legacy_statuses = { status };

    const auto rows = overview_check_rows(summary, std::chrono::system_clock::now());
    std::vector<std::string> ids;
    for (const auto& row : rows)
        ids.push_back(row.id);
    // The failed check run comes first, then the required context that has not reported, then the
    // successes in the order of their sources: workflow runs before legacy statuses.
    EXPECT_EQ(ids,
        (std::vector<std::string> {
            "check-run-9", "missing-required-context-0", "workflow-job-71", "workflow-run-8", "legacy-status-10" }));
    EXPECT_EQ(rows[0].name, "Check run");
    EXPECT_EQ(rows[0].detail, "lint failed");
    EXPECT_EQ(rows[1].detail, "Required check has not reported yet");
    EXPECT_EQ(rows[2].name, "BUILD");
    EXPECT_EQ(rows[2].detail, std::nullopt);
    EXPECT_EQ(rows[2].app_name, "GitHub Actions");
    EXPECT_EQ(rows[2].duration_label, "1m 1s");
    EXPECT_EQ(rows[3].name, "GitHub Actions");
    EXPECT_EQ(rows[3].duration_label, "59s");
    EXPECT_EQ(rows[4].detail, std::nullopt) << "equal to the name, case ignored";
    EXPECT_EQ(rows[4].duration_label, std::nullopt) << "an end that does not parse on a finished row";
}

// Tests the label at the points where a new unit begins. At most two units are shown and a zero
// second unit is dropped: 3600 gives "1h", while 3661 gives "1h 1m" and loses its last second.
TEST(ChecksCard, DurationsAcrossEachUnit)
{
    using State = GithubPullRequestChecksRollupState;
    const auto start = std::string("2024-01-01T00:00:00Z");
    // Turns an offset from the start of January 2024 into a timestamp. 90000 seconds give day 1 +
    // 1 = 2 and hour 25 % 24 = 1, so "2024-01-02T01:00:00Z". The month is fixed, so offsets have
    // to stay below 31 days.
    auto at = [](std::int64_t seconds) {
        char text[32];
        std::snprintf(text, sizeof text, "2024-01-%02dT%02d:%02d:%02dZ", int(1 + seconds / 86400),
            int(seconds / 3600 % 24), int(seconds / 60 % 60), int(seconds % 60));
        return std::string(text);
    };
    struct Case {
        std::int64_t seconds;
        std::optional<std::string> label;
    };
    const Case cases[] = { { 59, "59s" }, { 60, "1m" }, { 61, "1m 1s" }, { 3600, "1h" }, { 3661, "1h 1m" },
        { 86400, "1d" }, { 90000, "1d 1h" } };
    const auto now = std::chrono::system_clock::now();
    for (const Case& c : cases)
        EXPECT_EQ(overview_check_duration_label(start, at(c.seconds), State::Success, now), c.label) << c.seconds;
    EXPECT_EQ(overview_check_duration_label(at(10), start, State::Success, now), std::nullopt) << "end before start";
    EXPECT_EQ(overview_check_duration_label(std::nullopt, start, State::Success, now), std::nullopt);
    // Without an end, a pending check is measured up to the instant passed in, which is set to
    // five seconds past the start so that the result does not depend on the real clock.
    const auto running = overview_check_duration_label(start, std::nullopt, State::Pending,
        std::chrono::sys_days(std::chrono::year(2024) / 1 / 1) + std::chrono::seconds(5));
    EXPECT_EQ(running, "5s") << "a running check counts to now";
}

TEST(ChecksCard, TitlesAndDonut)
{
    using State = GithubPullRequestChecksRollupState;
    // The total is the sum of the three counts, but the overall state is given separately, so a
    // case can make the two disagree: three passed checks with an overall failure read "Checks
    // need attention".
    auto summary = [](std::uint64_t ok, std::uint64_t failed, std::uint64_t pending, State overall) {
        api::GithubPullRequestChecksSummary s;
        s.successful_checks = ok;
        s.failed_checks = failed;
        s.pending_checks = pending;
        s.total_checks = ok + failed + pending;
        s.overall_state = overall;
        return s;
    };
    EXPECT_EQ(checks_title(summary(0, 0, 0, State::Success)), "No checks have run");
    EXPECT_EQ(checks_subtitle(summary(0, 0, 0, State::Success)), "No checks reported");
    EXPECT_EQ(checks_title(summary(5, 0, 0, State::Success)), "All checks have passed");
    EXPECT_EQ(checks_subtitle(summary(5, 0, 0, State::Success)), "5 successful checks");
    EXPECT_EQ(checks_subtitle(summary(1, 0, 0, State::Success)), "1 successful check");
    EXPECT_EQ(checks_title(summary(3, 1, 0, State::Failure)), "Checks");
    EXPECT_EQ(checks_subtitle(summary(3, 1, 0, State::Failure)), "3 passed • 1 failing");
    EXPECT_EQ(checks_title(summary(3, 0, 0, State::Failure)), "Checks need attention");
    EXPECT_EQ(checks_title(summary(0, 0, 0, State::Pending)), "No checks have run");
    EXPECT_EQ(checks_title(summary(1, 0, 2, State::Pending)), "Checks");

    constexpr float kPi = std::numbers::pi_v<float>;
    const auto empty = donut_arcs(0, 0, 0);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].color, DonutColor::Empty);
    EXPECT_FLOAT_EQ(empty[0].end - empty[0].start, 2 * kPi) << "one full ring";

    // One failure among four checks takes a quarter turn from the top, -pi/2 to 0. With 0.25 taken
    // off each end it runs from about -1.32 to -0.25, and the next arc starts at 0.25. The pending
    // count of zero gets no arc.
    const auto two = donut_arcs(1, 0, 3);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].color, DonutColor::Failure);
    EXPECT_NEAR(two[0].start, -kPi / 2 + 0.25f, 1e-5f) << "a gap at each end";
    EXPECT_NEAR(two[0].end, -kPi / 2 + kPi / 2 - 0.25f, 1e-5f);
    EXPECT_NEAR(two[1].start, 0 + 0.25f, 1e-5f);

    // A tiny segment is shortened by a quarter of its span and still drawn.
    const auto tiny = donut_arcs(1, 0, 10'000);
    ASSERT_EQ(tiny.size(), 2u);
    EXPECT_GT(tiny[0].end, tiny[0].start);
    // The quarter is taken off at each end, so half remains: the span is about 0.00063 and the
    // drawn arc about 0.00031. The usual gap of 0.25 would put the end before the start.
    EXPECT_NEAR(tiny[0].end - tiny[0].start, (2 * kPi / 10'001) * 0.5f, 1e-5f);
}

} // namespace
} // namespace workspace::github_pr_details_page
