/*
 * Supplies the literal texts of a small example world: two repositories with their pull requests,
 * issues, checks, notifications and a few source files. Most constants are JSON to be parsed by
 * whoever builds the world, while the issue body and the file contents near the end are plain
 * text. The records point at one another by repository name, number, record id and commit sha, and
 * nothing at compile time checks that they agree. A changed sha, count or line therefore has to be
 * changed in each text that repeats it. Optional fields come filled, null or left out, so readers
 * of these records meet each of the three forms.
 */
#pragma once

// The example world's answers as JSON texts, kept apart from the routing so that both read
// easily. Only the fake backend includes this.

#include <string_view>

namespace test_support::world::data {

// The `githubLogin` here is the login that authors #42, #39 and #7 and writes some of the
// comments, so those records count as the user's own only while the logins match. The JSON texts
// are raw strings: quotes need no escape, and a `\n` inside them reaches the JSON parser as two
// characters and becomes a line break there. The `json` delimiter matters too, because `kChecks42`
// contains `80.00%)"`, which would end a raw string that had no delimiter.
inline constexpr std::string_view kUser
    = R"json({"id": "usr_01HV3K9Z6Q", "name": "Mira Devlin", "email": "mira@example.com",
 "emailVerified": true, "image": "https://avatars.githubusercontent.com/u/1000002?v=4", "githubLogin": "mira-dev",
 "role": "user"})json";

// Pull requests as list items, newest update first: open #42 and draft #39 in acme/widgets,
// open #7 in acme/gadgets, merged #31 and closed #28 in acme/widgets.
inline constexpr std::string_view kPullRequestItems = R"json([
  {"number": 42, "title": "Add retry budget to HTTP fetcher", "state": "open", "created_at": "2025-03-03T09:15:00Z",
   "closed_at": null, "merged_at": null, "draft": false, "updated_at": "2025-03-05T16:40:12Z", "comments_count": 2,
   "author": {"login": "mira-dev", "avatar_url": "https://avatars.githubusercontent.com/u/1000002?v=4", "is_bot": false},
   "labels": [{"name": "enhancement", "color": "a2eeef"}, {"name": "network", "color": "0e8a16"}],
   "repository": {"owner": "acme", "repo": "widgets"}},
  {"number": 7, "title": "Bump gadget-core to 2.4", "state": "open", "draft": false, "updated_at": "2025-03-04T07:05:00Z",
   "author": {"login": "mira-dev"}, "labels": [{"name": "dependencies"}], "repository": {"owner": "acme", "repo": "gadgets"}},
  {"number": 39, "title": "WIP: streaming decoder", "state": "open", "created_at": "2025-02-20T13:00:00Z", "draft": true,
   "updated_at": "2025-03-01T08:12:40Z", "comments_count": 0, "author": {"login": "mira-dev"}, "labels": [],
   "repository": {"owner": "acme", "repo": "widgets"}},
  {"number": 31, "title": "Cap backoff at 30 seconds", "state": "closed", "created_at": "2025-02-10T10:00:00Z",
   "closed_at": "2025-02-14T12:30:00Z", "merged_at": "2025-02-14T12:30:00Z", "draft": false,
   "updated_at": "2025-02-14T12:30:00Z", "comments_count": 1, "author": {"login": "jonas-k"},
   "labels": [{"name": "network", "color": "0e8a16"}], "repository": {"owner": "acme", "repo": "widgets"}},
  {"number": 28, "title": "Switch to a blocking client", "state": "closed", "created_at": "2025-01-28T09:00:00Z",
   "closed_at": "2025-02-02T16:45:00Z", "merged_at": null, "draft": false, "updated_at": "2025-02-02T16:45:00Z",
   "comments_count": 4, "author": {"login": "tess-w"}, "labels": [], "repository": {"owner": "acme", "repo": "widgets"}}])json";

// The counts here are derived from the texts below. `additions` is 3 in src/fetch.rs, 6 in
// src/retry.rs and 1 in docs/retry.md, which makes 10, and the replaced heading is the 1 deletion.
// `comments`, `review_comments`, `commits` and `changed_files` are the lengths of
// `kIssueComments42`, `kReviewComments42`, `kCommits42` and `kFiles42`. `base_sha` is the tip of
// main in `kBranchesWidgets` and differs from `merge_base_sha`, so a diff taken from the wrong one
// can be noticed. The title, state and `updated_at` repeat the list item.
inline constexpr std::string_view kPullRequest42 = R"json({
  "node_id": "PR_kwDOH7c2ks5qTz0A", "number": 42, "title": "Add retry budget to HTTP fetcher", "state": "open", "draft": false,
  "created_at": "2025-03-03T09:15:00Z", "updated_at": "2025-03-05T16:40:12Z", "merged_at": null,
  "merge_base_sha": "8615991036fa0a8ab9d8afb6f0ba8867bd5e2def", "base_sha": "1822562e6f0f2444bd907e99197d5656c194d113",
  "head_sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "base_ref_name": "main", "head_ref_name": "feature/retry-budget",
  "body": "Caps retries with a shared token bucket so a flaky upstream cannot cause retry storms.\n\n- adds `RetryBudget`\n- wires it into `Fetcher`\n\nRefs #17.",
  "author": {"login": "mira-dev", "avatar_url": "https://avatars.githubusercontent.com/u/1000002?v=4", "is_bot": false},
  "assignees": [{"login": "mira-dev", "avatar_url": "https://avatars.githubusercontent.com/u/1000002?v=4"}],
  "requested_reviewers": [{"login": "tess-w"}],
  "comments": 2, "review_comments": 3, "commits": 2, "additions": 10, "deletions": 1, "changed_files": 4,
  "labels": [{"name": "enhancement", "color": "a2eeef"}, {"name": "network", "color": "0e8a16"}],
  "repository": {"owner": "acme", "repo": "widgets"}, "head_repository": {"owner": "acme", "repo": "widgets"},
  "html_url": "https://github.com/acme/widgets/pull/42"})json";

// The sparse case: a draft with a null body, zero counts, and no `assignees`,
// `requested_reviewers` or `html_url` keys at all, so a reader has to cope with missing keys as
// well as empty values. It shares both base commits with #42. Its head branch is not listed in
// `kBranchesWidgets`.
inline constexpr std::string_view kPullRequest39 = R"json({
  "node_id": "PR_kwDOH7c2ks5qTy9B", "number": 39, "title": "WIP: streaming decoder", "state": "open", "draft": true,
  "created_at": "2025-02-20T13:00:00Z", "updated_at": "2025-03-01T08:12:40Z", "merged_at": null,
  "merge_base_sha": "8615991036fa0a8ab9d8afb6f0ba8867bd5e2def", "base_sha": "1822562e6f0f2444bd907e99197d5656c194d113",
  "head_sha": "5d0c2b8e9a41f7c3b6e2d9a0f8c7b1e4d3a2f190", "base_ref_name": "main", "head_ref_name": "feature/streaming-decoder",
  "body": null, "author": {"login": "mira-dev"}, "comments": 0, "review_comments": 0, "commits": 0, "additions": 0,
  "deletions": 0, "changed_files": 0, "labels": [], "repository": {"owner": "acme", "repo": "widgets"},
  "head_repository": {"owner": "acme", "repo": "widgets"}})json";

// Here `head_repository` is null, as GitHub reports it once the source repository is gone, so the
// head's owner cannot be read from this record. `base_sha` equals `merge_base_sha` and the tip in
// `kBranchesGadgets`, meaning main has not moved since the branch began. The people lists are
// present but empty, unlike in #39, where the keys are absent.
inline constexpr std::string_view kPullRequest7 = R"json({
  "node_id": "PR_kwDOJ1a9Qs5pAa07", "number": 7, "title": "Bump gadget-core to 2.4", "state": "open", "draft": false,
  "created_at": "2025-03-04T07:00:00Z", "updated_at": "2025-03-04T07:05:00Z", "merged_at": null,
  "merge_base_sha": "0b5e7c1d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d", "base_sha": "0b5e7c1d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d",
  "head_sha": "7e6d5c4b3a2f1e0d9c8b7a6f5e4d3c2b1a0f9e8d", "base_ref_name": "main", "head_ref_name": "deps/gadget-core-2.4",
  "body": "Routine dependency bump.", "author": {"login": "mira-dev"}, "assignees": [], "requested_reviewers": [],
  "comments": 0, "review_comments": 0, "commits": 0, "additions": 0, "deletions": 0, "changed_files": 0,
  "labels": [{"name": "dependencies"}], "repository": {"owner": "acme", "repo": "gadgets"}, "head_repository": null})json";

inline constexpr std::string_view kFiles42 = R"json([
  {"filename": "src/fetch.rs", "status": "modified", "previous_filename": null,
   "patch": "@@ -9,6 +9,9 @@ #[derive(Debug)]\n pub struct Fetcher {\n     client: Client,\n     backoff: Backoff,\n+    /// Shared budget that caps retries across requests.\n+    budget: crate::retry::RetryBudget,\n+    max_attempts: u32,\n }\n \n impl Fetcher {"},
  {"filename": "src/retry.rs", "status": "modified",
   "patch": "@@ -1,3 +1,9 @@\n /// Exponential backoff between attempts.\n #[derive(Debug, Clone)]\n pub struct Backoff;\n+\n+/// Caps the number of retries shared by all requests.\n+#[derive(Debug, Clone)]\n+pub struct RetryBudget {\n+    pub tokens: u32,\n+}"},
  {"filename": "docs/retry.md", "status": "renamed", "previous_filename": "docs/backoff.md",
   "patch": "@@ -1,3 +1,3 @@\n-# Backoff\n+# Retries\n \n Requests are retried with exponential backoff."},
  {"filename": "docs/diagram.png", "status": "added"}])json";

// Oldest first, and linked by `parent_sha`: the first commit starts at the merge base of #42, and
// the second has the first as its parent and is the pull request's `head_sha`. The first message
// has a subject, a blank line and a body, the second a subject alone. The first has a null
// committer, and just the second carries a `parents` array beside `parent_sha`. Which files a
// commit touched is not part of this text; `PullRequestWorld::commit_files` holds that.
inline constexpr std::string_view kCommits42 = R"json([
  {"sha": "2f22765d04931a078909145ca628d2264c852d7d", "message": "Add RetryBudget type\n\nA token bucket shared by all requests of one fetcher.",
   "authored_at": "2025-03-03T09:02:11Z", "committed_at": "2025-03-03T09:02:11Z", "parent_sha": "8615991036fa0a8ab9d8afb6f0ba8867bd5e2def",
   "author": {"login": "mira-dev", "avatar_url": "https://avatars.githubusercontent.com/u/1000002?v=4"}, "committer": null},
  {"sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "message": "Use retry budget in fetcher; document retries",
   "authored_at": "2025-03-04T14:20:45Z", "committed_at": "2025-03-04T14:21:02Z", "parent_sha": "2f22765d04931a078909145ca628d2264c852d7d",
   "author": {"login": "mira-dev"}, "committer": {"login": "mira-dev"}, "parents": ["2f22765d04931a078909145ca628d2264c852d7d"]}])json";

// Ids end at 7003 because `Data::next_review_id` starts at 7004; a review added here by hand needs
// that start raised, or a written one would get the same id. Review 7001 owns inline comments 9001
// and 9003, and 7002, with its null body, exists for the reply 9002. Their `submitted_at` times
// equal the `created_at` of those comments. 7003 approves and has no inline comments.
inline constexpr std::string_view kReviews42 = R"json([
  {"id": 7001, "body": "A couple of questions inline.", "state": "COMMENTED", "submitted_at": "2025-03-04T16:02:30Z",
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "html_url": "https://github.com/acme/widgets/pull/42#pullrequestreview-7001",
   "user": {"login": "jonas-k", "avatar_url": "https://avatars.githubusercontent.com/u/1000003?v=4"}},
  {"id": 7002, "body": null, "state": "COMMENTED", "submitted_at": "2025-03-04T17:45:10Z",
   "html_url": "https://github.com/acme/widgets/pull/42#pullrequestreview-7002", "user": {"login": "mira-dev"}},
  {"id": 7003, "body": "Looks good once CI is green.", "state": "APPROVED", "submitted_at": "2025-03-05T09:30:00Z",
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "html_url": "https://github.com/acme/widgets/pull/42#pullrequestreview-7003",
   "user": {"login": "jonas-k"}}])json";

inline constexpr std::string_view kReviewComments42 = R"json([
  {"id": 9001, "pull_request_review_id": 7001,
   "diff_hunk": "@@ -9,6 +9,9 @@ #[derive(Debug)]\n pub struct Fetcher {\n     client: Client,\n     backoff: Backoff,\n+    /// Shared budget that caps retries across requests.\n+    budget: crate::retry::RetryBudget,",
   "path": "src/fetch.rs", "position": 5, "original_position": 5,
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "original_commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
   "in_reply_to_id": null, "user": {"login": "jonas-k", "avatar_url": "https://avatars.githubusercontent.com/u/1000003?v=4"},
   "body": "Should clones of `Fetcher` share this budget, e.g. behind an `Arc`?",
   "created_at": "2025-03-04T16:02:30Z", "updated_at": "2025-03-04T16:02:30Z",
   "start_line": null, "original_start_line": null, "start_side": null, "line": 13, "original_line": 13, "side": "RIGHT"},
  {"id": 9002, "pull_request_review_id": 7002,
   "diff_hunk": "@@ -9,6 +9,9 @@ #[derive(Debug)]\n pub struct Fetcher {\n     client: Client,\n     backoff: Backoff,\n+    /// Shared budget that caps retries across requests.\n+    budget: crate::retry::RetryBudget,",
   "path": "src/fetch.rs", "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6",
   "original_commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "in_reply_to_id": 9001, "user": {"login": "mira-dev"},
   "body": "Yes, I will switch to `Arc<RetryBudget>` in a follow-up.",
   "created_at": "2025-03-04T17:45:10Z", "updated_at": "2025-03-04T17:45:10Z", "line": 13, "side": "RIGHT"},
  {"id": 9003, "pull_request_review_id": 7001,
   "diff_hunk": "@@ -1,3 +1,9 @@\n /// Exponential backoff between attempts.\n #[derive(Debug, Clone)]\n pub struct Backoff;\n+\n+/// Caps the number of retries shared by all requests.\n+#[derive(Debug, Clone)]\n+pub struct RetryBudget {\n+    pub tokens: u32,\n+}",
   "path": "src/retry.rs", "position": 9, "original_position": 9,
   "commit_id": "1a954628a960aaef81d7b2d4521929579f3541e6", "original_commit_id": "2f22765d04931a078909145ca628d2264c852d7d",
   "in_reply_to_id": null, "user": {"login": "jonas-k"}, "body": "Nit: document what happens when `tokens` reaches zero.",
   "created_at": "2025-03-04T16:02:30Z", "updated_at": "2025-03-04T16:02:30Z",
   "start_line": 7, "original_start_line": 7, "start_side": "RIGHT", "line": 9, "original_line": 9, "side": "RIGHT"}])json";

// Conversation comments: of pull request #42, and of issue #17.
inline constexpr std::string_view kIssueComments42 = R"json([
  {"id": 5001, "body": "Benchmarks: p99 latency unchanged; retries are now capped at 10/s per fetcher.",
   "created_at": "2025-03-03T09:20:00Z", "updated_at": "2025-03-03T09:20:00Z", "user": {"login": "mira-dev"}},
  {"id": 5002, "body": "Can we land this before the 0.9 release?", "created_at": "2025-03-05T11:00:00Z",
   "updated_at": "2025-03-05T11:02:41Z", "user": {"login": "jonas-k", "avatar_url": "https://avatars.githubusercontent.com/u/1000003?v=4"}}])json";

// The two entries are the `comments_count` of issue #17 in `kIssueItems`, and the second has the
// same time as that item's `updated_at` and explains its `reopened` reason.
// `Data::next_issue_comment_id` starts at 8103, right after the last id here and above those of
// `kIssueComments42`.
inline constexpr std::string_view kIssueComments17 = R"json([
  {"id": 8101, "body": "Reproduced with a local proxy returning 503.", "created_at": "2025-02-12T09:00:00Z",
   "updated_at": "2025-02-12T09:00:00Z", "user": {"login": "mira-dev", "name": "Mira Devlin"}},
  {"id": 8102, "body": "Reopening: still happens after #31.", "created_at": "2025-03-04T18:00:00Z",
   "updated_at": "2025-03-04T18:00:00Z", "user": {"login": "jonas-k"}}])json";

// The totals count the two jobs, the one other check and the one legacy status, not the workflow
// run that holds the jobs: 2 + 1 + 1 = 4, of which 3 succeeded and the `test` job is pending.
// `required_contexts` names the `build` job and the `ci/lint` status, the two entries flagged
// `required`, and both passed. That is why `overall_state` is pending while `required_state` is
// success. A change to one entry's state or flag has to be carried into these totals.
inline constexpr std::string_view kChecks42 = R"json({
  "head_sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "overall_state": "pending", "required_state": "success",
  "total_checks": 4, "successful_checks": 3, "failed_checks": 0, "pending_checks": 1,
  "required_checks_total": 2, "required_checks_passed": 2, "required_checks_failed": 0, "required_checks_pending": 0,
  "required_contexts": ["build", "ci/lint"], "missing_required_contexts": [], "requires_up_to_date_branch": false,
  "actions_runs": [
    {"id": 31001, "name": "CI", "display_title": "Use retry budget in fetcher; document retries", "event": "pull_request",
     "status": "in_progress", "conclusion": null, "state": "pending", "created_at": "2025-03-05T16:41:00Z",
     "updated_at": "2025-03-05T16:44:30Z", "run_started_at": "2025-03-05T16:41:05Z", "run_number": 128, "run_attempt": 1,
     "html_url": "https://github.com/acme/widgets/actions/runs/31001",
     "jobs": [
       {"id": 41001, "name": "build", "status": "completed", "conclusion": "success", "state": "success",
        "started_at": "2025-03-05T16:41:10Z", "completed_at": "2025-03-05T16:43:52Z",
        "html_url": "https://github.com/acme/widgets/actions/runs/31001/job/41001", "required": true,
        "app_name": "GitHub Actions", "app_slug": "github-actions", "app_avatar_url": null,
        "steps": [{"number": 1, "name": "cargo build --locked", "status": "completed", "conclusion": "success", "state": "success",
                   "started_at": "2025-03-05T16:41:14Z", "completed_at": "2025-03-05T16:43:50Z"}]},
       {"id": 41002, "name": "test", "status": "in_progress", "conclusion": null, "state": "pending",
        "started_at": "2025-03-05T16:41:12Z", "completed_at": null, "required": false,
        "steps": [{"number": 1, "name": "cargo test", "status": "in_progress", "state": "pending", "started_at": "2025-03-05T16:41:20Z"}]}]}],
  "other_checks": [
    {"id": 51001, "name": "coverage/patch", "status": "completed", "conclusion": "success", "state": "success",
     "started_at": "2025-03-05T16:44:00Z", "completed_at": "2025-03-05T16:44:20Z",
     "html_url": "https://github.com/acme/widgets/runs/51001", "details_url": "https://coverage.example.com/acme/widgets/pull/42",
     "required": false, "app_name": "Coverage Bot", "app_slug": "coverage-bot",
     "title": "92.31% of diff hit (target 80.00%)", "summary": "12 of 13 changed lines covered.", "text": null, "annotations_count": 0}],
  "legacy_statuses": [
    {"id": 61001, "context": "ci/lint", "status": "success", "state": "success", "description": "No lint findings",
     "target_url": "https://lint.example.com/builds/774", "avatar_url": null,
     "created_at": "2025-03-05T16:41:30Z", "updated_at": "2025-03-05T16:42:05Z", "required": true}]})json";

// Agrees with `kChecks42`: the pending job is not required, so merging is allowed now, yet
// `mergeable_state` is `unstable` and not `clean`. `current_head_sha` has to stay the head of #42,
// since it states which commit the answer is about, and `default_method` has to be one of
// `available_methods`.
inline constexpr std::string_view kMergeReadiness42
    = R"json({"status": "ready", "message": "This pull request can be merged.",
  "current_head_sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "available_methods": ["merge", "squash", "rebase"],
  "default_method": "squash", "can_merge_now": true, "viewer_can_merge": true, "mergeable_state": "unstable",
  "rebaseable": true, "auto_merge_enabled": false})json";

// The fully filled repository, with homepage, license and owner avatar. `full_name` has the
// "owner/repo" form that keys the world's maps, so it must match `owner.login` and `name`, and
// `default_branch` must name an entry of `kBranchesWidgets`.
inline constexpr std::string_view kRepositoryWidgets
    = R"json({"id": 700001, "private": false, "name": "widgets", "full_name": "acme/widgets",
 "description": "Small, dependable building blocks for network clients.", "homepage": "https://widgets.example.com",
 "language": "Rust", "default_branch": "main", "stargazers_count": 1284, "forks_count": 97, "subscribers_count": 41,
 "open_issues_count": 23, "size": 5120, "pushed_at": "2025-03-05T16:40:00Z", "html_url": "https://github.com/acme/widgets",
 "owner": {"login": "acme", "avatar_url": "https://avatars.githubusercontent.com/u/1000001?v=4"},
 "license": {"key": "mit", "name": "MIT License", "spdx_id": "MIT"}})json";

// The counterpart with little filled in: private, a null description and license, no `homepage`
// key and an owner without an avatar. Zero stars and forks are real values here, to be told apart
// from missing ones.
inline constexpr std::string_view kRepositoryGadgets
    = R"json({"id": 700002, "private": true, "name": "gadgets", "full_name": "acme/gadgets",
 "description": null, "language": "Rust", "default_branch": "main", "stargazers_count": 0, "forks_count": 0,
 "subscribers_count": 2, "open_issues_count": 1, "size": 64, "pushed_at": "2025-03-04T07:05:00Z",
 "html_url": "https://github.com/acme/gadgets", "owner": {"login": "acme"}, "license": null})json";

// The tip of main is the `base_sha` of #42 and #39, and the tip of the feature branch is the
// `head_sha` of #42. The merge base is the tip of neither branch. Each sha is repeated at the end
// of its `url`, so the two change together.
inline constexpr std::string_view kBranchesWidgets = R"json([
 {"name": "main", "protected": true, "commit": {"sha": "1822562e6f0f2444bd907e99197d5656c194d113", "url": "https://api.github.com/repos/acme/widgets/commits/1822562e6f0f2444bd907e99197d5656c194d113"}},
 {"name": "feature/retry-budget", "protected": false, "commit": {"sha": "1a954628a960aaef81d7b2d4521929579f3541e6", "url": "https://api.github.com/repos/acme/widgets/commits/1a954628a960aaef81d7b2d4521929579f3541e6"}}])json";

// The one tip listed is both `base_sha` and `merge_base_sha` of #7. The head branch of #7 is not
// listed.
inline constexpr std::string_view kBranchesGadgets = R"json([
 {"name": "main", "protected": false, "commit": {"sha": "0b5e7c1d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d", "url": "https://api.github.com/repos/acme/gadgets/commits/0b5e7c1d2a3f4e5d6c7b8a9f0e1d2c3b4a5f6e7d"}}])json";

// Issues of acme/widgets as list items: open #23 and #17, closed #12 and #9.
inline constexpr std::string_view kIssueItems = R"json([
  {"id": 2000023, "number": 23, "title": "Document proxy configuration", "state": "open", "state_reason": null,
   "created_at": "2025-03-02T10:00:00Z", "updated_at": "2025-03-05T08:00:00Z", "closed_at": null,
   "labels": [{"name": "documentation", "color": "0075ca"}], "comments_count": 0,
   "user": {"login": "tess-w", "name": "Tess W."}, "repository": {"owner": "acme", "repo": "widgets"}},
  {"id": 2000017, "number": 17, "title": "Fetcher retries forever on 503", "state": "open", "state_reason": "reopened",
   "created_at": "2025-02-11T15:30:00Z", "updated_at": "2025-03-04T18:00:00Z",
   "labels": [{"name": "bug", "color": "d73a4a"}, {"name": "network", "color": "0e8a16"}], "comments_count": 2,
   "user": {"login": "jonas-k"}, "repository": {"owner": "acme", "repo": "widgets"}},
  {"id": 2000012, "number": 12, "title": "Timeouts are not configurable", "state": "closed", "state_reason": "completed",
   "created_at": "2025-01-20T11:00:00Z", "updated_at": "2025-02-01T09:30:00Z", "closed_at": "2025-02-01T09:30:00Z",
   "labels": [{"name": "enhancement", "color": "a2eeef"}], "comments_count": 0,
   "user": {"login": "mira-dev", "name": "Mira Devlin"}, "repository": {"owner": "acme", "repo": "widgets"}},
  {"id": 2000009, "number": 9, "title": "Support HTTP/3", "state": "closed", "state_reason": "not_planned",
   "created_at": "2025-01-05T08:00:00Z", "updated_at": "2025-01-09T14:00:00Z", "closed_at": "2025-01-09T14:00:00Z",
   "labels": [], "comments_count": 0, "user": null, "repository": {"owner": "acme", "repo": "widgets"}}])json";

inline constexpr std::string_view kIssueBody17 = "When the upstream answers 503 the fetcher retries without limit.\n\n"
                                                 "https://github.com/acme/widgets/blob/main/src/fetch.rs#L9-L12";

// Newest first, one each for a pull request, an issue and a release. The subject has no number
// field: 42 and 17 appear just as the last part of `url`, and for the release that part is an id,
// not a number to open. The first entry's `latest_comment_url` leads to comment 5002 of
// `kIssueComments42`, whose creation time it shares. The repository owner is an object, then
// missing, then null, so `full_name` is the one place that gives the owner in all three. Thread
// ids are strings.
inline constexpr std::string_view kNotifications = R"json([
  {"id": "9100000001", "repository": {"name": "widgets", "full_name": "acme/widgets", "owner": {"login": "acme"}},
   "subject": {"title": "Add retry budget to HTTP fetcher", "type": "PullRequest", "url": "https://api.github.com/repos/acme/widgets/pulls/42",
               "latest_comment_url": "https://api.github.com/repos/acme/widgets/issues/comments/5002"},
   "reason": "author", "unread": true, "updated_at": "2025-03-05T11:00:00Z", "last_read_at": null,
   "url": "https://api.github.com/notifications/threads/9100000001", "subscription_url": "https://api.github.com/notifications/threads/9100000001/subscription"},
  {"id": "9100000002", "repository": {"name": "widgets", "full_name": "acme/widgets"},
   "subject": {"title": "Fetcher retries forever on 503", "type": "Issue", "url": "https://api.github.com/repos/acme/widgets/issues/17"},
   "reason": "mention", "unread": false, "updated_at": "2025-03-04T18:00:00Z", "last_read_at": "2025-03-04T19:12:00Z",
   "url": "https://api.github.com/notifications/threads/9100000002", "subscription_url": "https://api.github.com/notifications/threads/9100000002/subscription"},
  {"id": "9100000003", "repository": {"name": "gadgets", "full_name": "acme/gadgets", "owner": null},
   "subject": {"title": "v2.4.0", "type": "Release", "url": "https://api.github.com/repos/acme/gadgets/releases/190001"},
   "reason": "subscribed", "unread": true, "updated_at": "2025-03-03T12:00:00Z",
   "url": "https://api.github.com/notifications/threads/9100000003", "subscription_url": "https://api.github.com/notifications/threads/9100000003/subscription"}])json";

// A flatter shape than `kRepositoryWidgets`: `owner` is the login itself and `repo` the name, so
// code written for one shape cannot read the other. Descriptions, the private flags and the times
// (`updated_at` here, `pushed_at` there) repeat the repository records.
inline constexpr std::string_view kUserRepositories = R"json([
  {"owner": "acme", "repo": "widgets", "full_name": "acme/widgets", "description": "Small, dependable building blocks for network clients.",
   "private": false, "owner_avatar_url": "https://avatars.githubusercontent.com/u/1000001?v=4", "updated_at": "2025-03-05T16:40:00Z"},
  {"owner": "acme", "repo": "gadgets", "full_name": "acme/gadgets", "description": null, "private": true,
   "updated_at": "2025-03-04T07:05:00Z"}])json";

// A fixed list that is not computed from the items. The labels are those used in acme/widgets,
// while `dependencies`, which is on #7 in acme/gadgets, is left out, and the authors do not cover
// everyone who opened an item. Adding a label or an author to an item therefore does not make it
// appear here.
inline constexpr std::string_view kFilterOptions = R"json({"labels": [{"name": "bug"}, {"name": "documentation"},
 {"name": "enhancement"}, {"name": "network"}], "authors": [{"login": "jonas-k"}, {"login": "mira-dev"}],
 "assignees": [{"login": "mira-dev", "avatar_url": null}, {"login": "tess-w"}]})json";

// Files of acme/widgets at main (also the merge base) and at the head of #42.
inline constexpr std::string_view kFetchRsBase
    = "use std::time::Duration;\n\nuse crate::http::Client;\nuse crate::retry::Backoff;\n\n"
      "const DEFAULT_TIMEOUT_SECS: u64 = 30;\n\n#[derive(Debug)]\npub struct Fetcher {\n    client: Client,\n    "
      "backoff: Backoff,\n}\n\n"
      "impl Fetcher {\n    pub fn timeout(&self) -> Duration {\n        Duration::from_secs(DEFAULT_TIMEOUT_SECS)\n    "
      "}\n}\n";
inline constexpr std::string_view kFetchRsHead
    = "use std::time::Duration;\n\nuse crate::http::Client;\nuse crate::retry::Backoff;\n\n"
      "const DEFAULT_TIMEOUT_SECS: u64 = 30;\n\n#[derive(Debug)]\npub struct Fetcher {\n    client: Client,\n    "
      "backoff: Backoff,\n"
      "    /// Shared budget that caps retries across requests.\n    budget: crate::retry::RetryBudget,\n    "
      "max_attempts: u32,\n}\n\n"
      "impl Fetcher {\n    pub fn timeout(&self) -> Duration {\n        Duration::from_secs(DEFAULT_TIMEOUT_SECS)\n    "
      "}\n}\n";
// Exactly three lines, all of which survive as context in the patch of #42, so its old side is
// `-1,3`.
inline constexpr std::string_view kRetryRsBase
    = "/// Exponential backoff between attempts.\n#[derive(Debug, Clone)]\npub struct Backoff;\n";
inline constexpr std::string_view kRetryRsHead
    = "/// Exponential backoff between attempts.\n#[derive(Debug, Clone)]\npub struct Backoff;\n\n"
      "/// Caps the number of retries shared by all requests.\n#[derive(Debug, Clone)]\npub struct RetryBudget {\n    "
      "pub tokens: u32,\n}\n";
// The text of docs/backoff.md before #42 renames it; the README links to it under this old path.
inline constexpr std::string_view kBackoffMd = "# Backoff\n\nRequests are retried with exponential backoff.\n";
// The same document after the rename. Just the heading differs, which gives the patch its one
// removed and one added line, and keeps the entry a rename with an edit, not a pure move.
inline constexpr std::string_view kRetryMd = "# Retries\n\nRequests are retried with exponential backoff.\n";
// Brings together the Markdown forms a README view has to handle: an image with a full address, an
// image and links with paths relative to the repository, an issue reference, a list and a table.
// The four spaces before `let fetcher` make that line a code block; without them it would be an
// ordinary paragraph. The relative paths are those of main, with docs/backoff.md as it is called
// before #42. `assets/logo.svg` is the picture below.
inline constexpr std::string_view kReadme
    = "# widgets\n\nSmall, dependable building blocks for network clients.\n\n"
      "![CI](https://github.com/acme/widgets/actions/workflows/ci.yml/badge.svg)\n\n"
      "![widgets logo](assets/logo.svg)\n\n## Usage\n\n"
      "    let fetcher = Fetcher::default();\n\nSee [retries](docs/backoff.md) and [the fetcher](src/fetch.rs).\n\n"
      "## Features\n\n- Retries with exponential backoff\n- Shared limits on retries (#17)\n- No unsafe code\n\n"
      "| Crate | What it holds |\n| --- | --- |\n| `fetch` | The fetcher |\n| `retry` | Backoff and limits |\n";
// The logo of acme/widgets, shown by its README.
inline constexpr std::string_view kLogoSvg
    = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"160\" height=\"96\" viewBox=\"0 0 160 96\">\n"
      "  <rect x=\"4\" y=\"4\" width=\"152\" height=\"88\" rx=\"14\" fill=\"#2563eb\"/>\n"
      "  <circle cx=\"52\" cy=\"48\" r=\"24\" fill=\"#f59e0b\"/>\n"
      "  <rect x=\"88\" y=\"30\" width=\"48\" height=\"36\" rx=\"6\" fill=\"#ffffff\" opacity=\"0.9\"/>\n"
      "</svg>\n";
// The HTML comment is part of the text but does not show once the Markdown is rendered, and `- [
// ]` makes unticked task items. Both have to reach the editor unchanged, so compare against the
// raw text, not the rendered one.
inline constexpr std::string_view kPullRequestTemplate
    = "## Summary\n\n<!-- What does this change, and why? -->\n\n"
      "## Testing\n\n- [ ] `cargo test` passes\n- [ ] Documentation updated\n";
// A 2×2 PNG, added by #42.
inline constexpr std::string_view kDiagramPngBase64
    = "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGOQqzgBRAwQCgAjrgV5XtGN4QAAAABJRU5ErkJggg==";
// A whole source file in one line, re-exporting the crate that #7 bumps; Rust code writes the
// hyphen of `gadget-core` as an underscore.
inline constexpr std::string_view kGadgetsLib = "pub use gadget_core::*;\n";

} // namespace test_support::world::data
