/*
 * Checks the commit body against a real repository, and the result steps against an open Git page.
 * The page tests capture an operation's start, optionally change the message, and then hand a
 * made-up result to the result step, so no git operation has to fail or succeed for real. The last
 * test applies pull-request defaults to freestanding inputs that belong to no dialog.
 */
#include "pages/git_page/operation_outcomes.h"

#include "pages/git_page/operations_test_fixture.h"

#include <gtest/gtest.h>

namespace workspace::git_page {
namespace {

using git_test::ScratchRepo;

TEST(OperationBodies, CommitStagesFirstAndStopsWhenStagingFails)
{
    git_test::isolate_git_environment();
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    const std::string head = repo.git({ "rev-parse", "HEAD" });

    repo.write("a.txt", "b\n");
    // Git will not update the index while this lock file exists, so staging fails in a predictable
    // way.
    repo.write(".git/index.lock", "");
    auto locked = commit_body(repo.path(), "two", true);
    ASSERT_FALSE(locked);
    // An unchanged HEAD shows that the failed staging stopped the commit.
    EXPECT_EQ(repo.git({ "rev-parse", "HEAD" }), head);
    // With the lock gone, the same call must go through, which shows that the lock alone caused
    // the failure.
    repo.remove(".git/index.lock");

    ASSERT_TRUE(commit_body(repo.path(), "two", true));
    EXPECT_EQ(repo.git({ "log", "-1", "--format=%s" }), "two\n");
    // Empty output means that nothing is left uncommitted, so the edit to a.txt was staged by the
    // commit body itself.
    EXPECT_EQ(repo.git({ "status", "--porcelain" }), "");
}

class OutcomesTest : public test::OperationsTest {
protected:
    OperationStart capture() { return capture_operation_start(state(), t); }
    // Stands in for the moment an operation completes, then settles so that the status reload has
    // happened before the checks.
    void finish(SimpleOperation op, const Result<void>& result, const OperationStart& start)
    {
        on_page(
            [&](GitPage& p, gui::Context<GitPage>& cx) { apply_simple_operation_result(p, op, result, start, cx); });
        settle();
    }
};

TEST_F(OutcomesTest, FailuresShowOneNotificationPerIdentityWithTheOuterMessage)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    open_page_on(repo);
    set_commit_message("keep me");

    auto start = capture();
    // The error has an inner cause and an outer context; the notification must show only the outer
    // text.
    Error amend = Error("bad object").context("amend the last commit");
    finish(SimpleOperation::Amend, std::unexpected(amend), start);
    EXPECT_EQ(commit_message(), "keep me");
    auto shown = notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Amend failed");
    EXPECT_EQ(shown[0].message, "amend the last commit");
    EXPECT_EQ(shown[0].type, kit::NotificationType::Error);

    // The first notification is still up, so a count of one afterwards shows that the second
    // failure replaced it.
    finish(SimpleOperation::UndoLastCommit, std::unexpected(Error("nothing to undo")), capture());
    shown = notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Undo last commit failed");
    EXPECT_EQ(shown[0].message, "nothing to undo");
}

TEST_F(OutcomesTest, SuccessEmptiesTheMessageOnlyWhileItHoldsTheTextOfTheStart)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("base");
    open_page_on(repo);

    // Each row is one success: the operation, what is typed while it runs, and what the input must
    // hold at the end.
    struct Case {
        SimpleOperation op;
        std::string typed_later; // empty: nothing typed after the start
        std::string expected;
    } cases[] = {
        { SimpleOperation::AbortRebase, "", "" },
        { SimpleOperation::AbortMerge, "", "" },
        { SimpleOperation::Amend, "", "" },
        { SimpleOperation::UndoLastCommit, "", "message" },
        { SimpleOperation::Amend, "typed since", "typed since" },
    };
    for (const auto& c : cases) {
        set_commit_message("message");
        // Captured before the later typing, so in the last row the start holds "message" while the
        // input holds "typed since".
        auto start = capture();
        if (!c.typed_later.empty())
            set_commit_message(c.typed_later);
        // Read just before the result step, so a higher number afterwards shows that the step
        // reloaded the status, even for undo, which leaves the message alone.
        const auto generation = state().reload_generation();
        finish(c.op, {}, start);
        EXPECT_EQ(commit_message(), c.expected) << simple_operation_failure_title(c.op);
        EXPECT_GT(state().reload_generation(), generation);
    }
    EXPECT_TRUE(notifications().empty());
}

TEST_F(OutcomesTest, PullRequestDefaultsKeepTypedTextAndFillBlanks)
{
    open_page(nullptr);
    auto base = kit::InputState::create(window->window(), t);
    auto description = kit::InputState::create(window->window(), t);
    auto select = t.app().new_entity<kit::SelectState>([](auto&) { return kit::SelectState(); });
    bool base_loading = true, description_loading = true;
    std::size_t count = 0;
    // The target points at the local flags and count, so the checks below read what the step
    // wrote.
    PullRequestDefaultsTarget target { base, description, select, &base_loading, &description_loading, &count };
    auto set = [&](const gui::Entity<kit::InputState>& input, std::string text) {
        input.update(t.app(), [&](kit::InputState& s, auto& cx) { s.set_value(text, cx); });
    };

    set(base, "release");
    set(description, "mine");
    // Two templates mean a count of 2 and no body, so the description stays "mine", and the typed
    // "release" wins over "main".
    apply_pull_request_defaults({ { "a.md", "b.md" }, "main", std::nullopt }, target, t);
    EXPECT_FALSE(base_loading || description_loading);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(base.read(t).value(), "release");
    EXPECT_EQ(description.read(t).value(), "mine");
    EXPECT_EQ(select.read(t).items().size(), 2u);
    EXPECT_FALSE(select.read(t).selected_value());

    set(base, "   ");
    // Three spaces count as blank, so the base branch becomes "main".
    apply_pull_request_defaults({ { "only.md" }, "main", "Template text" }, target, t);
    EXPECT_EQ(base.read(t).value(), "main");
    EXPECT_EQ(description.read(t).value(), "Template text");
    EXPECT_EQ(count, 1u);

    set(base, "");
    // An empty result, as after a failed load, fills no text but still replaces the earlier
    // template list and sets the count from 1 to 0.
    apply_pull_request_defaults({}, target, t);
    EXPECT_EQ(base.read(t).value(), "");
    EXPECT_TRUE(select.read(t).items().empty());
    EXPECT_EQ(count, 0u);
}

} // namespace
} // namespace workspace::git_page
