/*
 * Plain data records for one checks reply, filled by the key tables in the matching .cpp. They
 * nest as the JSON does: the envelope holds one summary, the summary holds three separate lists,
 * and workflow runs own their jobs, which own their steps by value. Optional members read as empty
 * when their key is missing or null, while the other keys have to be present. A faulty nested row
 * fails the read of the whole reply, so callers get a complete summary or an error. A new field
 * needs an entry in its key table as well as a member here.
 */
#pragma once

// The CI checks of a pull request's head commit as the service sums them up: workflow runs
// with their jobs and steps, other check runs, and commit statuses. Every report carries a
// `state` already reduced to three values; GitHub's own `status`/`conclusion` texts are
// kept but never interpreted.

#include "platform/json/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace workspace::api {

// "pending" means still running. Also reads the object form {"pending": null}.
enum class GithubPullRequestChecksRollupState { Success, Pending, Failure };
// The .cpp lists the JSON spellings in the order of the enumerators, so reordering one side alone
// would swap meanings. Matching is exact: "Success" and "neutral" are both read errors, with no
// fallback to a default state.
NORLA_JSON_ENUM_DECLARE(GithubPullRequestChecksRollupState);

// Also reads from an array of exactly seven values in the order of the members, as in [1, "cargo
// test", null, null, "pending", null, null]. Moving a member or its table entry changes that form.
struct GithubPullRequestWorkflowStep {
    std::uint64_t number = 0;
    std::string name;
    std::optional<std::string> status;
    std::optional<std::string> conclusion;
    // The initial value serves records built in code. It does not stand in for a missing `state`
    // key, which fails the read.
    GithubPullRequestChecksRollupState state = GithubPullRequestChecksRollupState::Pending;
    std::optional<std::string> started_at;
    std::optional<std::string> completed_at;

    bool operator==(const GithubPullRequestWorkflowStep&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestWorkflowStep);

struct GithubPullRequestWorkflowJob {
    std::uint64_t id = 0;
    std::string name;
    std::optional<std::string> status;
    std::optional<std::string> conclusion;
    GithubPullRequestChecksRollupState state = GithubPullRequestChecksRollupState::Pending;
    std::optional<std::string> started_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> html_url;
    // Needs a real JSON boolean; the text "true" is a read error.
    bool required = false;
    std::optional<std::string> app_name;
    std::optional<std::string> app_slug;
    std::optional<std::string> app_avatar_url;
    // May be empty, but the key itself has to be there.
    std::vector<GithubPullRequestWorkflowStep> steps;

    bool operator==(const GithubPullRequestWorkflowJob&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestWorkflowJob);

struct GithubPullRequestWorkflowRun {
    std::uint64_t id = 0;
    // This and `display_title` can both be empty, so code that shows a run must cope with having
    // neither.
    std::optional<std::string> name;
    std::optional<std::string> display_title;
    std::string event;
    std::optional<std::string> status;
    std::optional<std::string> conclusion;
    GithubPullRequestChecksRollupState state = GithubPullRequestChecksRollupState::Pending;
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> run_started_at;
    std::uint64_t run_number = 0;
    // Empty means the reply gave no attempt, which is different from an attempt of 0.
    std::optional<std::uint64_t> run_attempt;
    std::optional<std::string> html_url;
    std::vector<GithubPullRequestWorkflowJob> jobs;

    bool operator==(const GithubPullRequestWorkflowRun&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestWorkflowRun);

// A check run outside the workflow runs.
struct GithubPullRequestCheckRun {
    std::uint64_t id = 0;
    std::string name;
    std::optional<std::string> status;
    std::optional<std::string> conclusion;
    GithubPullRequestChecksRollupState state = GithubPullRequestChecksRollupState::Pending;
    std::optional<std::string> started_at;
    std::optional<std::string> completed_at;
    std::optional<std::string> html_url;
    std::optional<std::string> details_url;
    bool required = false;
    std::optional<std::string> app_name;
    std::optional<std::string> app_slug;
    std::optional<std::string> app_avatar_url;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> text;
    // Takes only a plain whole number from 0 up: -1, 2.5 and even 1e2 are read errors.
    std::uint64_t annotations_count = 0;

    bool operator==(const GithubPullRequestCheckRun&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestCheckRun);

// A commit status context; unlike a check run its `status` is required.
struct GithubPullRequestLegacyStatus {
    std::uint64_t id = 0;
    std::string context;
    std::string status;
    GithubPullRequestChecksRollupState state = GithubPullRequestChecksRollupState::Pending;
    std::optional<std::string> description;
    std::optional<std::string> target_url;
    std::optional<std::string> avatar_url;
    std::string created_at;
    std::string updated_at;
    bool required = false;

    bool operator==(const GithubPullRequestLegacyStatus&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestLegacyStatus);

// Every key required; the counts are the service's and are not checked against the lists.
struct GithubPullRequestChecksSummary {
    std::string head_sha;
    // The two states are read independently and can differ: a reply may be "pending" overall while
    // `required_state` is already "success".
    GithubPullRequestChecksRollupState overall_state = GithubPullRequestChecksRollupState::Pending;
    GithubPullRequestChecksRollupState required_state = GithubPullRequestChecksRollupState::Pending;
    std::uint64_t total_checks = 0;
    std::uint64_t successful_checks = 0;
    std::uint64_t failed_checks = 0;
    std::uint64_t pending_checks = 0;
    std::uint64_t required_checks_total = 0;
    std::uint64_t required_checks_passed = 0;
    std::uint64_t required_checks_failed = 0;
    std::uint64_t required_checks_pending = 0;
    // Context names, which may belong to a commit status as well as to a job or check run. A null
    // among them fails the read.
    std::vector<std::string> required_contexts;
    std::vector<std::string> missing_required_contexts;
    bool requires_up_to_date_branch = false;
    std::vector<GithubPullRequestWorkflowRun> actions_runs;
    std::vector<GithubPullRequestCheckRun> other_checks;
    std::vector<GithubPullRequestLegacyStatus> legacy_statuses;

    bool operator==(const GithubPullRequestChecksSummary&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestChecksSummary);

// A null `checks` is an error here, not an empty summary.
struct GithubPullRequestChecksSummaryResponse {
    GithubPullRequestChecksSummary checks;

    bool operator==(const GithubPullRequestChecksSummaryResponse&) const = default;
};
NORLA_JSON_RECORD_DECLARE(GithubPullRequestChecksSummaryResponse);

} // namespace workspace::api
