#include "workspace/api/github_pull_request_checks.h"

namespace workspace::api {

// clang-format off
NORLA_JSON_ENUM_OR_OBJECT(GithubPullRequestChecksRollupState, "success", "pending", "failure")

NORLA_JSON_RECORD(GithubPullRequestWorkflowStep,
    { "number", &Self::number },
    { "name", &Self::name },
    { "status", &Self::status },
    { "conclusion", &Self::conclusion },
    { "state", &Self::state },
    { "started_at", &Self::started_at },
    { "completed_at", &Self::completed_at })

NORLA_JSON_RECORD(GithubPullRequestWorkflowJob,
    { "id", &Self::id },
    { "name", &Self::name },
    { "status", &Self::status },
    { "conclusion", &Self::conclusion },
    { "state", &Self::state },
    { "started_at", &Self::started_at },
    { "completed_at", &Self::completed_at },
    { "html_url", &Self::html_url },
    { "required", &Self::required },
    { "app_name", &Self::app_name },
    { "app_slug", &Self::app_slug },
    { "app_avatar_url", &Self::app_avatar_url },
    { "steps", &Self::steps })

NORLA_JSON_RECORD(GithubPullRequestWorkflowRun,
    { "id", &Self::id },
    { "name", &Self::name },
    { "display_title", &Self::display_title },
    { "event", &Self::event },
    { "status", &Self::status },
    { "conclusion", &Self::conclusion },
    { "state", &Self::state },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "run_started_at", &Self::run_started_at },
    { "run_number", &Self::run_number },
    { "run_attempt", &Self::run_attempt },
    { "html_url", &Self::html_url },
    { "jobs", &Self::jobs })

NORLA_JSON_RECORD(GithubPullRequestCheckRun,
    { "id", &Self::id },
    { "name", &Self::name },
    { "status", &Self::status },
    { "conclusion", &Self::conclusion },
    { "state", &Self::state },
    { "started_at", &Self::started_at },
    { "completed_at", &Self::completed_at },
    { "html_url", &Self::html_url },
    { "details_url", &Self::details_url },
    { "required", &Self::required },
    { "app_name", &Self::app_name },
    { "app_slug", &Self::app_slug },
    { "app_avatar_url", &Self::app_avatar_url },
    { "title", &Self::title },
    { "summary", &Self::summary },
    { "text", &Self::text },
    { "annotations_count", &Self::annotations_count })

NORLA_JSON_RECORD(GithubPullRequestLegacyStatus,
    { "id", &Self::id },
    { "context", &Self::context },
    { "status", &Self::status },
    { "state", &Self::state },
    { "description", &Self::description },
    { "target_url", &Self::target_url },
    { "avatar_url", &Self::avatar_url },
    { "created_at", &Self::created_at },
    { "updated_at", &Self::updated_at },
    { "required", &Self::required })

NORLA_JSON_RECORD(GithubPullRequestChecksSummary,
    { "head_sha", &Self::head_sha },
    { "overall_state", &Self::overall_state },
    { "required_state", &Self::required_state },
    { "total_checks", &Self::total_checks },
    { "successful_checks", &Self::successful_checks },
    { "failed_checks", &Self::failed_checks },
    { "pending_checks", &Self::pending_checks },
    { "required_checks_total", &Self::required_checks_total },
    { "required_checks_passed", &Self::required_checks_passed },
    { "required_checks_failed", &Self::required_checks_failed },
    { "required_checks_pending", &Self::required_checks_pending },
    { "required_contexts", &Self::required_contexts },
    { "missing_required_contexts", &Self::missing_required_contexts },
    { "requires_up_to_date_branch", &Self::requires_up_to_date_branch },
    { "actions_runs", &Self::actions_runs },
    { "other_checks", &Self::other_checks },
    { "legacy_statuses", &Self::legacy_statuses })

NORLA_JSON_RECORD(GithubPullRequestChecksSummaryResponse,
    { "checks", &Self::checks })
// clang-format on

} // namespace workspace::api
