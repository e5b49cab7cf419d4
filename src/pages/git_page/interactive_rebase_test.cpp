// Interactive rebase from the Git page on scratch repositories: the palette opens the todo
// view, the user's todo reaches git, a stop on conflicts hands over to the composer, and
// continue and abort finish it. A failure that leaves no rebase behind stays shown.

#include "pages/git_page/git_page_harness.h"

namespace workspace::git_page {
namespace {

using git::interactive_rebase::InteractiveRebaseAction;
using git_test::ScratchRepo;
using interactive_rebase_todo_view::InteractiveRebaseTodoView;
using Action = ui::command_palette::CommandPaletteAction;

class InteractiveRebaseTest : public GitPageTest {
protected:
    gui::Entity<InteractiveRebaseTodoView> open_todo(std::uint64_t count)
    {
        EXPECT_EQ(run(Action::InteractiveRebaseLastCommits { count }), ui::command_palette::CommandPaletteResult {});
        settle();
        EXPECT_TRUE(state().todo_view());
        return *state().todo_view();
    }
    std::vector<std::string> summaries(const gui::Entity<InteractiveRebaseTodoView>& view)
    {
        std::vector<std::string> out;
        for (const auto& row : view.read(t).rows())
            out.push_back(row.commit.summary);
        return out;
    }
    template<typename F> void on_view(const gui::Entity<InteractiveRebaseTodoView>& view, F f)
    {
        view.update(t, [&](InteractiveRebaseTodoView& v, gui::Context<InteractiveRebaseTodoView>& cx) { f(v, cx); });
    }
    void submit(const gui::Entity<InteractiveRebaseTodoView>& view)
    {
        on_view(view, [&](auto& v, auto& cx) { v.submit(window->window(), cx); });
        settle();
        reload();
    }
};

TEST_F(InteractiveRebaseTest, SquashFixupDropAndReorderRewriteTheBranch)
{
    ScratchRepo repo;
    repo.commit_each({
        { "base.txt", "base\n", "base" },
        { "one.txt", "one\n", "one" },
        { "two.txt", "two\n", "two" },
        { "two.txt", "two fixed\n", "fix two" },
        { "one.txt", "one more\n", "more one" },
        { "junk.txt", "junk\n", "junk" },
    });
    // Published, so the snapshot keeps telling that the rewrite needs a force push.
    repo.add_bare_remote();
    repo.git({ "push", "-q", "-u", "origin", "main" });
    open_page_on(repo);
    set_commit_message("typed before");

    auto view = open_todo(5);
    EXPECT_EQ(summaries(view), (std::vector<std::string> { "one", "two", "fix two", "more one", "junk" }));
    EXPECT_TRUE(window->find("git-interactive-rebase-header"));
    on_view(view, [](auto& v, auto& cx) {
        v.move_row_up(1, cx);
        v.move_row_up(2, cx);
        v.set_row_action(1, InteractiveRebaseAction::Fixup, cx);
        v.set_row_action(3, InteractiveRebaseAction::Squash, cx);
        v.set_row_action(4, InteractiveRebaseAction::Drop, cx);
    });
    ASSERT_EQ(summaries(view), (std::vector<std::string> { "two", "fix two", "one", "more one", "junk" }));
    submit(view);

    EXPECT_FALSE(state().todo_view());
    EXPECT_EQ(state().composer().error(), std::nullopt);
    EXPECT_FALSE(state().status().rebase_in_progress);
    EXPECT_TRUE(state().remote().rebased_since_push());
    EXPECT_EQ(commit_message(), "");
    EXPECT_EQ(git_test::trim(repo.git({ "log", "--format=%s" })), "one\ntwo\nbase");
    EXPECT_EQ(repo.read("one.txt"), "one more\n");
    EXPECT_EQ(repo.read("two.txt"), "two fixed\n");
    EXPECT_FALSE(repo.exists("junk.txt"));
}

TEST_F(InteractiveRebaseTest, AConflictHandsOverToTheComposerThenContinueAndAbortFinishIt)
{
    ScratchRepo repo;
    const std::string head = repo.commit_each({
        { "c.txt", "base\n", "base" },
        { "c.txt", "one\n", "first edit" },
        { "c.txt", "two\n", "second edit" },
        { "other.txt", "other\n", "other file" },
    });
    open_page_on(repo);

    // The second edit first: it no longer applies on base.
    auto view = open_todo(3);
    on_view(view, [](auto& v, auto& cx) { v.move_row_up(1, cx); });
    submit(view);

    EXPECT_FALSE(state().todo_view());
    EXPECT_TRUE(state().status().rebase_in_progress);
    EXPECT_EQ(state().selected_file(), "c.txt");
    EXPECT_EQ(commit_message(), "second edit");
    EXPECT_EQ(state().composer().error(), std::nullopt);
    ASSERT_TRUE(window->find("abort-rebase-button"));

    // Continuing with the conflict still there says so and changes nothing.
    on_page([](GitPage& p, gui::Context<GitPage>& cx) { p.composer().continue_rebase(p, cx); });
    settle();
    EXPECT_EQ(state().composer().error(), "Resolve all conflicts before continuing the rebase.");
    EXPECT_TRUE(state().status().rebase_in_progress);

    // Resolved: continue applies it and stops on the first edit, which now conflicts.
    repo.write("c.txt", "two\n");
    repo.git({ "add", "c.txt" });
    reload();
    on_page([](GitPage& p, gui::Context<GitPage>& cx) { p.composer().continue_rebase(p, cx); });
    settle();
    reload();
    EXPECT_TRUE(state().status().rebase_in_progress);
    EXPECT_EQ(state().composer().error(), std::nullopt);
    EXPECT_EQ(state().selected_file(), "c.txt");
    EXPECT_EQ(commit_message(), "first edit");

    click("abort-rebase-button");
    reload();
    EXPECT_FALSE(state().status().rebase_in_progress);
    EXPECT_FALSE(state().remote().rebased_since_push());
    EXPECT_EQ(commit_message(), "");
    EXPECT_EQ(git_test::trim(repo.git({ "rev-parse", "HEAD" })), head);
    EXPECT_EQ(repo.read("c.txt"), "two\n");
}

TEST_F(InteractiveRebaseTest, RefusalsAndAFailureThatOutlivesTheStatusSnapshot)
{
    ScratchRepo repo;
    repo.commit_each({ { "a.txt", "a\n", "base" }, { "a.txt", "b\n", "second" }, { "a.txt", "c\n", "third" } });
    open_page_on(repo);

    repo.write("untracked.txt", "x\n");
    reload();
    EXPECT_EQ(run(Action::InteractiveRebaseLastCommits { 2 }),
        std::unexpected(std::string("Interactive rebase is currently disabled.")));
    repo.remove("untracked.txt");
    reload();
    // The commits are read off the UI thread, after the palette has closed: why none can be
    // rebased shows as the page's error.
    EXPECT_EQ(run(Action::InteractiveRebaseLastCommits { 9 }), ui::command_palette::CommandPaletteResult {});
    EXPECT_EQ(last_notification().rfind("Action failed: Action failed: ", 0), 0u);
    EXPECT_FALSE(state().todo_view());

    // The branch moves while the todo is open: git's fresh listing no longer matches it.
    auto view = open_todo(2);
    repo.write("a.txt", "d\n");
    repo.commit_all("fourth");
    submit(view);
    ASSERT_TRUE(state().composer().error());
    EXPECT_EQ(state().composer().error()->rfind("Interactive rebase failed: ", 0), 0u);
    EXPECT_FALSE(state().status().rebase_in_progress);
    reload();
    EXPECT_EQ(state().composer().error()->rfind("Interactive rebase failed: ", 0), 0u);
    EXPECT_TRUE(window->find("commit-operation-error"));

    // The user's next composer action lets the snapshot clear it.
    set_commit_message("next");
    on_page([&](GitPage& p, gui::Context<GitPage>& cx) { p.composer().commit(p, cx); });
    reload();
    EXPECT_EQ(state().composer().error(), std::nullopt);
}

TEST_F(InteractiveRebaseTest, TheTodoViewInThePageLightAndDark)
{
    ScratchRepo repo;
    repo.write("a.txt", "a\n");
    repo.commit_all("Initial commit");
    for (const char* summary :
        { "Add the parser", "Fix a typo in the parser", "Cover the parser with tests", "Remove debugging output" }) {
        repo.write("a.txt", std::string(summary) + "\n");
        repo.commit_all(summary);
    }
    open_page_on(repo);
    auto view = open_todo(4);
    on_view(view, [](auto& v, auto& cx) { v.set_row_action(1, InteractiveRebaseAction::Fixup, cx); });
    capture_light_and_dark("interactive-rebase");

    // Closing gives the editor area back to the diff.
    on_page([&](GitPage& p, gui::Context<GitPage>& cx) { p.close_interactive_rebase_todo_view(window->window(), cx); });
    settle();
    EXPECT_FALSE(state().todo_view());
    EXPECT_TRUE(window->find("git-diff-area"));
}

} // namespace
} // namespace workspace::git_page
