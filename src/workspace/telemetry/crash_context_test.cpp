#include "workspace/telemetry/crash_context.h"
#include "workspace/telemetry/sentry_context.h"

#include <gtest/gtest.h>

namespace {

using namespace workspace::sentry_context;
namespace json = platform::json;

TEST(CrashContextRecords, WriteEveryKeyInOrderWithNullForAbsent)
{
    CrashGitContext git { .sidebar_mode = "changes", .diff_view = "split" };
    EXPECT_EQ(json::write(git),
        R"({"repoName":null,"repoHash":null,"selectedFile":null,"branch":null,"sidebarMode":"changes","diffView":"split"})");
    CrashGithubPrContext pr { "o", "r", 7, "src/a.rs", 2 };
    EXPECT_EQ(json::write(pr), R"({"owner":"o","repo":"r","number":7,"selectedFile":"src/a.rs","activeTab":2})");
}

TEST(CrashContextRecords, ReadRulesForStoredReports)
{
    auto pr = json::read<CrashGithubPrContext>(R"({"owner":"o","repo":"r","number":3})");
    ASSERT_TRUE(pr) << pr.error().to_string();
    EXPECT_EQ(*pr, (CrashGithubPrContext { "o", "r", 3, std::nullopt, std::nullopt }));

    auto git = json::read<CrashGitContext>(R"({"sidebarMode":"history","diffView":"inline","extra":{"a":1}})");
    ASSERT_TRUE(git) << git.error().to_string();
    EXPECT_EQ(git->sidebar_mode, "history");

    auto array = json::read<CrashGithubPrContext>(R"(["o","r",3,null,1])");
    ASSERT_TRUE(array) << array.error().to_string();
    EXPECT_EQ(array->active_tab, 1u);

    struct Rejected {
        std::string_view text;
        std::string_view message_part;
    };
    const Rejected pr_cases[] = {
        { R"({"owner":"o","repo":"r"})", "number" },
        { R"(["o","r",3])", "struct CrashGithubPrContext with 5 elements" },
        { R"("o")", "struct CrashGithubPrContext" },
    };
    for (const auto& c : pr_cases) {
        auto result = json::read<CrashGithubPrContext>(c.text);
        ASSERT_FALSE(result) << c.text;
        EXPECT_NE(result.error().to_string().find(c.message_part), std::string::npos) << result.error().to_string();
    }
    auto no_view = json::read<CrashGitContext>(R"({"sidebarMode":"changes"})");
    ASSERT_FALSE(no_view);
    EXPECT_NE(no_view.error().to_string().find("diffView"), std::string::npos) << no_view.error().to_string();
}

// The client is not started here: the snapshot must follow the user all the same.
TEST(CrashContextSnapshot, FollowsSyncsAndClearsWithoutErrorReporting)
{
    reset_crash_context_snapshot_for_testing();
    EXPECT_EQ(current_crash_context_snapshot(), CrashContextSnapshot {});

    sync_workspace_route("/git", workspace::WorkspaceRoute::Git);
    sync_git_context(std::filesystem::path("/home/u/proj"), std::filesystem::path("dir/we\nird\r.txt"),
        std::string("main"), "changes", "split");
    sync_github_pr_context("o", "r", 9, std::nullopt, 1);
    auto snapshot = current_crash_context_snapshot();
    EXPECT_EQ(snapshot.pathname, "/git");
    EXPECT_EQ(snapshot.workspace_page, "git");
    ASSERT_TRUE(snapshot.git_context);
    EXPECT_EQ(snapshot.git_context->repo_name, "proj");
    EXPECT_EQ(snapshot.git_context->repo_hash->size(), 12u);
    EXPECT_EQ(snapshot.git_context->selected_file, "dir/weird.txt");
    EXPECT_EQ(snapshot.github_pr_context, (CrashGithubPrContext { "o", "r", 9, std::nullopt, 1 }));

    sync_workspace_route("/settings", workspace::WorkspaceRoute::Settings);
    clear_git_context();
    clear_github_pr_context();
    snapshot = current_crash_context_snapshot();
    EXPECT_EQ(snapshot.pathname, "/settings");
    EXPECT_EQ(snapshot.workspace_page, "settings");
    EXPECT_FALSE(snapshot.git_context);
    EXPECT_FALSE(snapshot.github_pr_context);
}

} // namespace
