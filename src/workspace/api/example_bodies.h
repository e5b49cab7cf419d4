/*
 * Holds JSON texts as compile-time constants that tests serve or parse as they stand. The bodies
 * refer to each other: the head commit named in kDetails returns in the commits, reviews, checks
 * and merge readiness, so a changed id has to be changed in each of them. The user, token and
 * update answers are flat objects, while the others wrap their content in one outer key. Inside
 * the raw strings a backslash followed by n stays two characters, which the JSON reader turns into
 * a line break; a closing parenthesis right before a quote would end the literal.
 */
#pragma once

// Answers of the backend for one consistent example (repository acme/widgets, pull request
// #42), shared by the record and endpoint tests. Some carry unknown keys or leave optional
// keys out on purpose.

#include <string_view>

namespace workspace::api::examples {

// Keys are in camel case here, unlike the snake case used inside the pull request bodies. The
// GitHub login is that of the author of #42, so the signed-in user looks at their own pull
// request.
inline constexpr std::string_view kUser = R"({"id": "usr_01HV3K9Z6Q", "name": "Mira Devlin",
 "email": "mira@example.com", "emailVerified": true, "image": "https://avatars.example.com/u/1000002",
 "githubLogin": "mira-dev", "role": "user"})";

// Differs from the token that EndpointTest sets beforehand, so a test can tell whether the
// exchanged one was taken up.
inline constexpr std::string_view kExchange = R"({"token": "nrl_test_4f2c9a7e51d84b0b9c3e"})";

// The three versions fit the two flags: 0.2.0 is below the latest 0.3.0, so an update is
// available, but above the minimum 0.1.0, so it is not forced. The digest is in upper-case hex, so
// comparing it with a lower-case digest has to ignore case.
inline constexpr std::string_view kUpdateCheck = R"({"updateAvailable": true, "forceUpdate": false,
 "currentVersion": "0.2.0", "latestVersion": "0.3.0", "minimumSupportedVersion": "0.1.0",
 "releaseNotesUrl": "https://norla.example.com/releases/0.3.0",
 "artifact": {"url": "https://downloads.norla.example.com/norla-0.3.0-x86_64.tar.gz",
  "sha256": "1CAC450783D99F202700A4331AB61518ECCA33D6C3898C64301697CA4737797A", "size": 48213504}})";

// The merge base differs from the base commit, as happens when the base branch has moved on since
// the work began; it is also the parent of the first entry in kCommits. The counts of 2 comments
// and 2 commits match kIssueComments and kCommits. The reviewer comes without an avatar and the
// assignee without a bot flag, while the merge time is an explicit null, so both absent and null
// values occur.
inline constexpr std::string_view kDetails = R"({"pullRequest": {
  "node_id": "PR_kwDOH7c2ks5qTz0A", "number": 42, "title": "Add retry budget to HTTP fetcher", "state": "open", "draft": false,
  "created_at": "2025-03-03T09:15:00Z", "updated_at": "2025-03-05T16:40:12Z", "merged_at": null,
  "merge_base_sha": "8615991036fa0a8ab9d8afb6f0ba8867bd5e2def", "base_sha": "1822562e6f0f2444bd907e99197d5656c194d113",
  "head_sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "base_ref_name": "main", "head_ref_name": "feature/retry-budget",
  "body": "Caps retries with a shared token bucket.\n\nRefs #17.",
  "author": {"login": "mira-dev", "avatar_url": "https://avatars.example.com/u/1000002", "is_bot": false},
  "assignees": [{"login": "mira-dev", "avatar_url": "https://avatars.example.com/u/1000002"}],
  "requested_reviewers": [{"login": "tess-w"}],
  "comments": 2, "review_comments": 3, "commits": 2, "additions": 10, "deletions": 1, "changed_files": 4,
  "labels": [{"name": "enhancement", "color": "a2eeef"}, {"name": "network", "color": "0e8a16"}],
  "repository": {"owner": "acme", "repo": "widgets"}, "head_repository": {"owner": "acme", "repo": "widgets"},
  "html_url": "https://github.com/acme/widgets/pull/42"}})";

// Only part of a pull request: number, body and update time. The body equals the one in kDetails,
// but the time moves from 16:40:12 to 17:00:00, so the time is what shows that this answer was
// applied.
inline constexpr std::string_view kDescriptionUpdate = R"({"pullRequest": {"number": 42,
 "body": "Caps retries with a shared token bucket.\n\nRefs #17.", "updated_at": "2025-03-05T17:00:00Z"}})";

// The list form of #42, as the branch lookup and pull-request creation answer it.
inline constexpr std::string_view kPullRequestOfBranch = R"({"pullRequest": {"number": 42,
 "title": "Add retry budget to HTTP fetcher", "state": "open", "created_at": "2025-03-03T09:15:00Z",
 "closed_at": null, "merged_at": null, "draft": false, "updated_at": "2025-03-05T16:40:12Z", "comments_count": 2,
 "author": {"login": "mira-dev", "is_bot": false}, "labels": [{"name": "enhancement", "color": "a2eeef"}],
 "repository": {"owner": "acme", "repo": "widgets"}}})";

// One file for each case: a modified one with a null previous name, a renamed one with its old
// name and a count of additions, and an added image with neither patch nor counts. The patches are
// excerpts: the first header announces nine new lines and two follow, so they suit record tests
// and not the counting of diff lines.
inline constexpr std::string_view kFiles = R"({"files": [
  {"filename": "src/fetch.rs", "status": "modified", "previous_filename": null,
   "patch": "@@ -9,6 +9,9 @@\n pub struct Fetcher {\n+    budget: crate::retry::RetryBudget,"},
  {"filename": "docs/retry.md", "status": "renamed", "previous_filename": "docs/backoff.md",
   "patch": "@@ -1,3 +1,3 @@\n-# Backoff\n+# Retries", "additions": 1},
  {"filename": "docs/diagram.png", "status": "added"}]})";

// The parent comes in two forms: the first commit has a single parent_sha, the second a parents
// array. Together they form a chain from the merge base 8615991 over 2f22765 to the head 1a95462.
// The second commit also leaves out both times, and the first has a null committer.
inline constexpr std::string_view kCommits = R"({"commits": [
  {"sha": "2f22765d04931a078909145ca628d2264c852d7d", "message": "Add RetryBudget type",
   "authored_at": "2025-03-03T09:02:11Z", "committed_at": "2025-03-03T09:02:11Z",
   "parent_sha": "8615991036fa0a8ab9d8afb6f0ba8867bd5e2def",
   "author": {"login": "mira-dev", "avatar_url": "https://avatars.example.com/u/1000002"}, "committer": null},
  {"sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "message": "Use retry budget in fetcher",
   "author": {"login": "mira-dev"}, "committer": {"login": "mira-dev"},
   "parents": ["2f22765d04931a078909145ca628d2264c852d7d"]}]})";

// The first review has all its keys; the second has a null body and no time, commit or user.
// Review 7001 is the one that comment 9001 in kReviewComments belongs to.
inline constexpr std::string_view kReviews = R"({"reviews": [
  {"id": 7001, "body": "A couple of questions inline.", "state": "COMMENTED", "submitted_at": "2025-03-04T16:02:30Z",
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
   "html_url": "https://github.com/acme/widgets/pull/42#pullrequestreview-7001",
   "user": {"login": "jonas-k", "avatar_url": "https://avatars.example.com/u/1000003"}},
  {"id": 7002, "body": null, "state": "APPROVED",
   "html_url": "https://github.com/acme/widgets/pull/42#pullrequestreview-7002"}]})";

// A single review under "review", not a list. Its id 7004 does not occur in kReviews, so it can be
// told apart as newly submitted.
inline constexpr std::string_view kReview = R"({"review": {"id": 7004, "body": null, "state": "APPROVED",
 "submitted_at": "2025-03-05T17:05:00Z", "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
 "html_url": "https://github.com/acme/widgets/pull/42#pullrequestreview-7004", "user": {"login": "tess-w"}}})";

// A comment on line 13 with every key, and a reply that leaves the optional keys out.
inline constexpr std::string_view kReviewComments = R"({"comments": [
  {"id": 9001, "pull_request_review_id": 7001, "diff_hunk": "@@ -9,6 +9,9 @@\n pub struct Fetcher {",
   "path": "src/fetch.rs", "position": 5, "original_position": 5,
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "original_commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
   "in_reply_to_id": null, "user": {"login": "jonas-k", "avatar_url": "https://avatars.example.com/u/1000003"},
   "body": "Should clones share this budget?", "created_at": "2025-03-04T16:02:30Z", "updated_at": "2025-03-04T16:02:30Z",
   "start_line": null, "original_start_line": null, "start_side": null, "line": 13, "original_line": 13, "side": "RIGHT",
   "reactions": {"total_count": 1}},
  {"id": 9002, "diff_hunk": "@@ -9,6 +9,9 @@\n pub struct Fetcher {", "path": "src/fetch.rs",
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "original_commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
   "in_reply_to_id": 9001, "user": {"login": "mira-dev"}, "body": "Yes, in a follow-up.",
   "created_at": "2025-03-04T17:45:10Z", "updated_at": "2025-03-04T17:45:10Z"}]})";

inline constexpr std::string_view kReviewComment = R"({"comment": {"id": 9004, "diff_hunk": "@@ -1,3 +1,9 @@",
 "path": "src/retry.rs", "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
 "original_commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "user": {"login": "mira-dev"},
 "body": "Range note", "created_at": "2025-03-05T17:10:00Z", "updated_at": "2025-03-05T17:10:00Z",
 "start_line": 7, "start_side": "RIGHT", "line": 9, "side": "RIGHT"}})";

// The first comment has equal creation and update times, so it was not edited; the second was
// updated 2 minutes 41 seconds after creation and has no user.
inline constexpr std::string_view kIssueComments = R"({"comments": [
  {"id": 5001, "body": "Benchmarks: p99 latency unchanged.", "created_at": "2025-03-03T09:20:00Z",
   "updated_at": "2025-03-03T09:20:00Z", "user": {"login": "mira-dev"}},
  {"id": 5002, "body": "Can we land this before the release?", "created_at": "2025-03-05T11:00:00Z",
   "updated_at": "2025-03-05T11:02:41Z"}]})";

// One Actions run (build done, test running), one check run, one commit status.
inline constexpr std::string_view kChecks = R"({"checks": {
  "head_sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "overall_state": "pending", "required_state": "success",
  "total_checks": 4, "successful_checks": 3, "failed_checks": 0, "pending_checks": 1,
  "required_checks_total": 2, "required_checks_passed": 2, "required_checks_failed": 0, "required_checks_pending": 0,
  "required_contexts": ["build", "ci/lint"], "missing_required_contexts": [], "requires_up_to_date_branch": false,
  "actions_runs": [
    {"id": 31001, "name": "CI", "display_title": "Use retry budget", "event": "pull_request",
     "status": "in_progress", "conclusion": null, "state": "pending", "created_at": "2025-03-05T16:41:00Z",
     "updated_at": "2025-03-05T16:44:30Z", "run_started_at": "2025-03-05T16:41:05Z", "run_number": 128, "run_attempt": 1,
     "html_url": "https://github.com/acme/widgets/actions/runs/31001",
     "jobs": [
       {"id": 41001, "name": "build", "status": "completed", "conclusion": "success", "state": "success",
        "started_at": "2025-03-05T16:41:10Z", "completed_at": "2025-03-05T16:43:52Z",
        "html_url": "https://github.com/acme/widgets/actions/runs/31001/job/41001", "required": true,
        "app_name": "GitHub Actions", "app_slug": "github-actions", "app_avatar_url": null,
        "steps": [{"number": 1, "name": "cargo build", "status": "completed", "conclusion": "success", "state": "success",
                   "started_at": "2025-03-05T16:41:14Z", "completed_at": "2025-03-05T16:43:50Z"}]},
       {"id": 41002, "name": "test", "status": "in_progress", "conclusion": null, "state": "pending",
        "started_at": "2025-03-05T16:41:12Z", "completed_at": null, "required": false,
        "steps": [{"number": 1, "name": "cargo test", "status": "in_progress", "state": "pending"}]}]}],
  "other_checks": [
    {"id": 51001, "name": "coverage/patch", "status": "completed", "conclusion": "success", "state": "success",
     "started_at": "2025-03-05T16:44:00Z", "completed_at": "2025-03-05T16:44:20Z",
     "html_url": "https://github.com/acme/widgets/runs/51001", "details_url": "https://coverage.example.com/pull/42",
     "required": false, "app_name": "Coverage Bot", "app_slug": "coverage-bot",
     "title": "92.31% of diff hit", "summary": "12 of 13 changed lines covered.", "text": null, "annotations_count": 0}],
  "legacy_statuses": [
    {"id": 61001, "context": "ci/lint", "status": "success", "state": "success", "description": "No lint findings",
     "target_url": "https://lint.example.com/builds/774", "avatar_url": null,
     "created_at": "2025-03-05T16:41:30Z", "updated_at": "2025-03-05T16:42:05Z", "required": true}]}})";

// Ready although mergeable_state is "unstable": in kChecks the pending test job is not required,
// and both required checks have passed. The default method must be one of the available methods,
// here "squash".
inline constexpr std::string_view kMergeReadiness = R"({"mergeReadiness": {"status": "ready",
 "message": "This pull request can be merged.", "current_head_sha": "1a954628a960aaef81d7b2d4521929579f3541e6",
 "available_methods": ["merge", "squash", "rebase"], "default_method": "squash", "can_merge_now": true,
 "viewer_can_merge": true, "mergeable_state": "unstable", "rebaseable": true, "auto_merge_enabled": false}})";

// The commit here is the one the merge made, so it differs from the head commit. The method
// repeats the default of kMergeReadiness.
inline constexpr std::string_view kMergeResult = R"({"mergeResult": {"merged": true,
 "sha": "64db262264ce70c5b2b5b871318525461ab8eb77", "message": "Pull Request successfully merged", "method": "squash"}})";

} // namespace workspace::api::examples
