/*
 * Pins down how a checks reply is read, starting from one sample reply shared by both tests. The
 * first test reads it unchanged and looks at values on each level of nesting. The second swaps
 * small pieces of its text and checks that each variant is either accepted or fails with a telling
 * message. Because the edits work on exact text, a change to the sample's spelling or spacing can
 * require changes in the cases too.
 */
#include "workspace/api/github_pull_request_checks.h"

#include "workspace/api/record_cases.h"

#include <gtest/gtest.h>

namespace workspace::api {
namespace {

using testing::expect_read_cases;
using testing::replaced;
using testing::world_body;

// Built during static initialisation, so it is ready before either test runs. It is const because
// the cases derive their variants from it and must not affect one another.
const std::string kChecks(world_body("GET", "/github/pr/42/checks?org=acme&repo=widgets"));

TEST(GithubPullRequestChecksRecords, ReadTheSummaryWithRunsJobsStepsChecksAndStatuses)
{
    auto read = platform::json::read<GithubPullRequestChecksSummaryResponse>(kChecks);
    // Stops the test here on a failed read, since the lines below dereference the result; the
    // message shows the reader's own error.
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    const GithubPullRequestChecksSummary& summary = read->checks;
    EXPECT_EQ(summary.overall_state, GithubPullRequestChecksRollupState::Pending);
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ(summary.required_contexts, (std::vector<std::string> { "build", "ci/lint" }));
    // The sizes are asserted before indexing, so a shorter list ends the test instead of reading
    // past its end.
    ASSERT_EQ(summary.actions_runs.size(), 1u);
    ASSERT_EQ(summary.actions_runs[0].jobs.size(), 2u);
    // The second job is the one still running, which makes it the sample for absent optional
    // values.
    const GithubPullRequestWorkflowJob& test = summary.actions_runs[0].jobs[1];
    EXPECT_EQ(test.state, GithubPullRequestChecksRollupState::Pending);
    // Fails if even one of the three optionals holds a value.
    EXPECT_FALSE(test.completed_at || test.html_url || test.app_name);
    // Compares the whole record, so each member counts. The two {} are `conclusion` and
    // `completed_at`, whose keys the sample step leaves out.
    EXPECT_EQ(test.steps[0],
        (GithubPullRequestWorkflowStep { 1, "cargo test", "in_progress", {},
            GithubPullRequestChecksRollupState::Pending, "2025-03-05T16:41:20Z", {} }));
    EXPECT_EQ(summary.other_checks[0].details_url, "https://coverage.example.com/acme/widgets/pull/42");
    // The same text appears in `required_contexts` above: a required context can be met by a
    // commit status, not just by a workflow job.
    EXPECT_EQ(summary.legacy_statuses[0].context, "ci/lint");
}

TEST(GithubPullRequestChecksRecords, RejectWholeRepliesOnAnyFaultyRow)
{
    // Has to match the step in the sample character for character. It is the only step of its job,
    // so replacing it with nothing leaves a valid empty list.
    const std::string step
        = R"({"number":1,"name":"cargo test","status":"in_progress","state":"pending","started_at":"2025-03-05T16:41:20Z"})";
    // Each case gives a label, the edited reply and a part of the expected error. The first seven,
    // up to the trailing white space, are accepted forms; those from the six-value array on must
    // fail. The numbers sit on limits: 4294967296 is one more than 32 bits hold and still reads,
    // while 18446744073709551616 is one past the 64-bit maximum and fails. Unknown keys are
    // ignored, so renaming "jobs" to "jobz" shows up as a missing "jobs". White space may follow
    // the reply, but a second value may not.
    expect_read_cases<GithubPullRequestChecksSummaryResponse>({
        { "step as a seven-value array",
            replaced(kChecks, step, R"([1, "cargo test", null, null, "pending", null, null])"), "" },
        { "state in the object form",
            replaced(kChecks, R"("overall_state":"pending")", R"("overall_state": {"failure": null})"), "" },
        { "run without name", replaced(kChecks, R"("name":"CI",)", ""), "" },
        { "job with no steps", replaced(kChecks, step, ""), "" },
        { "extra keys at every level",
            replaced(replaced(kChecks, R"("id":61001,)", R"("id": 61001, "x": [{}],)"), R"({"checks":{)",
                R"({"meta": {"v": 1}, "checks": {)"),
            "" },
        { "count beyond 32 bits", replaced(kChecks, R"("total_checks":4)", R"("total_checks": 4294967296)"), "" },
        { "trailing white space", kChecks + "\n  ", "" },
        { "step as a six-value array", replaced(kChecks, step, R"([1, "cargo test", null, null, "pending", null])"),
            "struct GithubPullRequestWorkflowStep with 7 elements" },
        { "step as an eight-value array",
            replaced(kChecks, step, R"([1, "cargo test", null, null, "pending", null, null, null])"),
            "with 7 elements, found an array of 8" },
        { "step without name", replaced(kChecks, R"("name":"cargo test",)", ""), R"(missing key "name")" },
        { "run without jobs",
            replaced(kChecks, R"("html_url":"https://github.com/acme/widgets/actions/runs/31001","jobs":[)",
                R"("html_url": "x", "jobz": [)"),
            R"(missing key "jobs")" },
        { "run event null", replaced(kChecks, R"("event":"pull_request")", R"("event": null)"), "event" },
        { "state capitalised",
            replaced(kChecks, R"("conclusion":"success","state":"success")",
                R"("conclusion": "success", "state": "Success")"),
            R"(expected one of "success", "pending", "failure")" },
        { "state neutral", replaced(kChecks, R"("required_state":"success")", R"("required_state": "neutral")"),
            "unknown value \"neutral\"" },
        { "state object with a value",
            replaced(kChecks, R"("overall_state":"pending")", R"("overall_state": {"pending": true})"),
            "overall_state" },
        { "annotations -1", replaced(kChecks, R"("annotations_count":0)", R"("annotations_count": -1)"),
            "annotations_count" },
        { "annotations 2.5", replaced(kChecks, R"("annotations_count":0)", R"("annotations_count": 2.5)"),
            "annotations_count" },
        { "annotations 1e2", replaced(kChecks, R"("annotations_count":0)", R"("annotations_count": 1e2)"),
            "annotations_count" },
        { "run number past u64", replaced(kChecks, R"("run_number":128)", R"("run_number": 18446744073709551616)"),
            "run_number" },
        { "required as text",
            replaced(kChecks, R"("required":true,"app_name")",
                R"("required": "true",
        "app_name")"),
            "required" },
        { "up-to-date flag as text",
            replaced(kChecks, R"("requires_up_to_date_branch":false)", R"("requires_up_to_date_branch": "true")"),
            "requires_up_to_date_branch" },
        { "check run without annotations_count", replaced(kChecks, R"(,"annotations_count":0)", ""),
            R"(missing key "annotations_count")" },
        { "status text null", replaced(kChecks, R"("status":"success","state")", R"("status": null, "state")"),
            "status" },
        { "context twice",
            replaced(kChecks, R"("context":"ci/lint",)", R"("context": "ci/lint", "context": "ci/lint",)"),
            R"(duplicate key "context")" },
        { "null element in contexts", replaced(kChecks, R"(["build","ci/lint"])", R"(["build", null])"),
            "required_contexts" },
        { "a list key missing", replaced(kChecks, R"("missing_required_contexts":[],)", ""),
            R"(missing key "missing_required_contexts")" },
        { "checks null", R"({"checks": null})", "struct GithubPullRequestChecksSummary" },
        { "second value", kChecks + " {}", "trailing characters" },
        { "envelope as an empty array", "[]", "struct GithubPullRequestChecksSummaryResponse with 1 element" },
    });
}

} // namespace
} // namespace workspace::api
