/*
 * Tests how a pull request page finds, judges and changes a local clone of its repository: first
 * the match rule, the availability rule and the search as plain functions, then the page's clone
 * panel, its unchanged files, its palette commands and its screenshots. GithubClone builds real
 * git repositories whose origin reads as a GitHub address but is served from a bare repository on
 * disk. The page fixtures derive from LocalClonePageTest, which alters the answers the page is
 * given, calls into the page through on_page and then settles, because results arrive after the
 * call has returned. Checks made before settling could see the state from before the work.
 */
#include "pages/github_pr_details_page/local_clone.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pages/github_pr_details_page/pr_page_test_fixture.h"
#include "tests/support/fifo_trap.h"
#include "tests/support/git/scratch_repo.h"
#include "tests/support/off_ui_thread.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/active_local_repo_store.h"

namespace workspace::github_pr_details_page {
namespace {

// The default origin of GithubClone. Its owner and repository are the acme/widgets that the page
// tests show as #42, so a clone built with it matches that pull request.
constexpr std::string_view kGithubUrl = "https://github.com/acme/widgets.git";
constexpr std::string_view kBranch = "feature/retry-budget";

// Without a head owner, head_repository stays empty and the match rule has just the base
// repository to go by. With one, the pull request comes from a fork that has the same repository
// name as the base.
api::GithubPullRequestDetails details_of(std::string owner, std::string repo, std::optional<std::string> head_owner)
{
    api::GithubPullRequestDetails details;
    details.repository = { .owner = std::move(owner), .repo = std::move(repo) };
    // The name is read back from details.repository because `repo` was moved from in the line
    // above and can no longer be relied on.
    if (head_owner)
        details.head_repository = api::GithubRepository { .owner = *head_owner, .repo = details.repository.repo };
    details.head_ref_name = std::string(kBranch);
    details.head_sha = "abc";
    return details;
}

// The path is fixed to /clone and the repository to widgets, so a case varies the owner, branch,
// head commit and changes flag. An empty owner stands for a clone without a GitHub remote, an
// empty branch for a detached HEAD, and an empty head for a HEAD that could not be read.
ActiveLocalRepo clone_of(std::optional<std::string> owner, std::optional<std::string> branch = std::nullopt,
    std::optional<std::string> head = std::nullopt, bool changes = false)
{
    return ActiveLocalRepo { "/clone", std::move(owner), std::string("widgets"), std::move(branch), std::move(head),
        changes };
}

TEST(LocalClone, MatchRuleAndAvailability)
{
    // Once a head repository is present it replaces the base in the comparison. For a pull request
    // from mira-dev into acme, a clone of mira-dev/widgets matches and a clone of acme/widgets
    // does not, as the branch lives in the fork.
    const struct {
        const char* name;
        ActiveLocalRepo clone;
        api::GithubPullRequestDetails details;
        bool matches;
    } matches[] = {
        { "same repository", clone_of("acme"), details_of("acme", "widgets", std::nullopt), true },
        { "owner in another case", clone_of("ACME"), details_of("acme", "widgets", std::nullopt), true },
        { "a fork's head repository decides", clone_of("mira-dev"), details_of("acme", "widgets", "mira-dev"), true },
        { "the base of a fork does not", clone_of("acme"), details_of("acme", "widgets", "mira-dev"), false },
        { "no GitHub remote", clone_of(std::nullopt), details_of("acme", "widgets", std::nullopt), false },
    };
    for (const auto& c : matches)
        EXPECT_EQ(local_repo_matches(c.clone, c.details), c.matches) << c.name;

    // The head commit is "abc" on feature/retry-budget, so in the table below a clone at "abc" on
    // that branch is at the head and one at "old" is behind it.
    const auto details = details_of("acme", "widgets", std::nullopt);
    const std::string branch(kBranch);
    // The cases also fix which condition wins. A chosen commit makes the clone unavailable even
    // when it sits at the head, and a different or missing branch name is reported before the
    // commits are compared. Local changes do not stop a clone from being at the head, but they are
    // carried along in the other-branch and behind results, where the next step would touch the
    // working tree.
    const struct {
        const char* name;
        std::optional<ActiveLocalRepo> clone;
        bool commit_filter;
        GithubPrLocalProjectAvailability availability;
    } availability[] = {
        { "no clone", std::nullopt, false, LocalUnavailable {} },
        { "a commit chosen", clone_of("acme", branch, "abc"), true, LocalUnavailable {} },
        { "detached", clone_of("acme", std::nullopt, "abc", true), false, LocalOtherBranch { "/clone", {}, true } },
        { "another branch", clone_of("acme", "main", "abc"), false, LocalOtherBranch { "/clone", "main", false } },
        { "HEAD unreadable", clone_of("acme", branch), false, LocalUnavailable {} },
        { "at the head", clone_of("acme", branch, "abc", true), false, LocalAtPrHead { "/clone" } },
        { "behind", clone_of("acme", branch, "old"), false, LocalNotAtPrHead { "/clone", false } },
        { "behind with changes", clone_of("acme", branch, "old", true), false, LocalNotAtPrHead { "/clone", true } },
    };
    for (const auto& c : availability)
        EXPECT_EQ(local_project_availability(c.clone, &details, c.commit_filter), c.availability) << c.name;
    EXPECT_EQ(local_project_availability(clone_of("acme", branch, "abc"), nullptr, false),
        GithubPrLocalProjectAvailability(LocalUnavailable {}))
        << "no details";
}

// A clone whose origin is the pull request's GitHub repository, fetched from a bare
// repository through "url.<bare>.insteadOf"; the bare one has the pull-request branch.
struct GithubClone {
    git_test::ScratchRepo repo;
    // Commits to compare against later: main_head has README.md alone, and pr_head is its child on
    // the pull-request branch, adding src/budget.rs.
    std::string main_head;
    std::string pr_head;

    // The order matters. Both branches are pushed while origin still names the bare repository,
    // which also leaves origin/feature/retry-budget behind as a remote-tracking branch. Then the
    // clone goes back to main and loses its local copy of the branch, so that a switch has to
    // create it from the remote's.
    explicit GithubClone(std::string_view url = kGithubUrl)
    {
        repo.write("README.md", "hello\n");
        main_head = repo.commit_all("first");
        auto& bare = repo.add_bare_remote();
        repo.git({ "checkout", "-q", "-b", std::string(kBranch) });
        repo.write("src/budget.rs", "pub struct Budget;\n");
        pr_head = repo.commit_all("budget");
        repo.git({ "push", "-q", "origin", "main", std::string(kBranch) });
        repo.git({ "checkout", "-q", "main" });
        // The forced -D is needed because the branch was pushed without an upstream and holds a
        // commit that main lacks, so a plain -d would refuse to delete it.
        repo.git({ "branch", "-q", "-D", std::string(kBranch) });
        repo.git({ "remote", "set-url", "origin", std::string(url) });
        // Git replaces the start of an address that equals the insteadOf value with the bare path.
        // The configured origin therefore still reads as GitHub, while fetches go to the local
        // disk without a network.
        repo.git({ "config", "url." + bare.path() + ".insteadOf", std::string(url) });
    }
};

TEST(LocalClone, TheSearchTakesTheFirstMatchingRecentClone)
{
    GithubClone skipped, other("https://example.com/acme/widgets.git"), first, second;
    // The letter case differs from the acme/widgets in the clones' origin, so the search has to
    // ignore case in both the owner and the repository name.
    const auto details = details_of("Acme", "WIDGETS", std::nullopt);
    // The order makes each skip visible. The first entry is the active repository with a slash
    // added, so it would be returned if paths were compared as plain text, and `second` would
    // match too but comes after `first`.
    const std::vector<std::string> recent { skipped.repo.path() + "/", "/no/such/folder", other.repo.path(),
        first.repo.path(), second.repo.path() };
    auto found = find_matching_recent_local_repo(details, std::filesystem::path(skipped.repo.path()), recent);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, first.repo.path()) << "the active one skipped, a missing folder and a non-GitHub clone too";
    EXPECT_EQ(found->branch, "main");
    EXPECT_EQ(found->head_sha, first.main_head);
    EXPECT_FALSE(found->has_changes);
    // No clone in the list is of acme/gadgets, so the search ends empty. With no active path
    // given, even the first entry is looked at on its merits.
    EXPECT_FALSE(find_matching_recent_local_repo(details_of("acme", "gadgets", std::nullopt), std::nullopt, recent));
}

class LocalClonePageTest : public PrPageTest {
protected:
    // From now on #42's head is `sha`.
    void answer_head(const std::string& sha)
    {
        // This changes just the answer for the next read. The page keeps the old head until
        // refresh_details is called.
        answer_details([&](nlohmann::json& details) { details["head_sha"] = sha; });
    }
    void refresh_details()
    {
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.refresh_pull_request_details_for_current_context(cx); });
        settle();
    }
    // The merge readiness report says `state`, read again now.
    void answer_mergeable_state(const std::string& state)
    {
        answer_merge_readiness([&](nlohmann::json& report) { report["mergeable_state"] = state; });
        on_page(
            [](GithubPrDetailsPage& p, auto& cx) { p.fetch_merge_readiness_for_context("acme", "widgets", 42, cx); });
        settle();
    }
    // Shows #42 with its head and base made those of `clone`, and waits for the search.
    void show_with(const GithubClone& clone)
    {
        // The repository must be remembered before the page opens, as the search for a match looks
        // through remembered repositories.
        remember_repository(clone.repo);
        show_pull_request({ .open_changes = true });
        // The head changes after the files were read, which keep the world's.
        answer_head(clone.pr_head);
        refresh_details();
        // The match is dropped before the search is asked for again, so what the tests see comes
        // from a search made with the new head in place.
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            p.clone_panel().forget_match();
            p.clone_panel().refresh_match(p, cx);
        });
        settle();
    }
    // Asks the panel itself, with the page and app state of this moment, so the value has to be
    // fetched anew after each step that may change it.
    GithubPrLocalProjectAvailability availability() { return state().clone_panel().availability(state(), t); }
    std::string branch_of(const GithubClone& clone)
    {
        // Git prints the branch's short name followed by a line break, hence the trim. For a
        // detached HEAD it would print the word HEAD instead.
        return git_test::trim(clone.repo.git({ "rev-parse", "--abbrev-ref", "HEAD" }));
    }
};

TEST_F(LocalClonePageTest, SwitchingCleanThenSyncingToTheHead)
{
    GithubClone clone;
    show_with(clone);
    // The clone was left on main with nothing edited, which gives the other-branch result with its
    // changes flag off. That flag is what decides between switching at once and asking first.
    ASSERT_EQ(availability(), GithubPrLocalProjectAvailability(LocalOtherBranch { clone.repo.path(), "main", false }));
    EXPECT_TRUE(window->find("github-pr-file-sidebar-options").has_value());

    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().prompt_or_switch(p, window->window(), cx); });
    settle();
    EXPECT_FALSE(dialog_open()) << "a clean clone switches at once";
    EXPECT_EQ(branch_of(clone), kBranch) << "a tracking branch made from the remote's";
    EXPECT_EQ(availability(), GithubPrLocalProjectAvailability(LocalAtPrHead { clone.repo.path() }));
    EXPECT_FALSE(state().clone_panel().switching());

    // The branch moves on upstream: the clone is behind and is brought forward.
    git_test::ScratchRepo pusher;
    // A separate repository makes the new commit, so the clone does not know it yet and the sync
    // has to fetch it. Starting from the fetched branch tip makes the commit a child of pr_head,
    // which keeps the later update a fast-forward.
    pusher.git({ "fetch", "-q", clone.repo.remote()->path(), std::string(kBranch) });
    pusher.git({ "checkout", "-q", "FETCH_HEAD" });
    pusher.write("src/more.rs", "fn more() {}\n");
    const std::string newer = pusher.commit_all("more");
    pusher.git({ "push", "-q", clone.repo.remote()->path(), "HEAD:refs/heads/" + std::string(kBranch) });
    answer_head(newer);
    refresh_details();
    // The page has learnt the new head while the clone still sits at pr_head, so it is on the
    // right branch but not at the head. The false says that there are no local changes.
    ASSERT_EQ(availability(), GithubPrLocalProjectAvailability(LocalNotAtPrHead { clone.repo.path(), false }));
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().update_to_head(p, false, std::nullopt, cx); });
    settle();
    EXPECT_FALSE(state().clone_panel().sync_error());
    EXPECT_EQ(git_test::trim(clone.repo.git({ "rev-parse", "HEAD" })), newer);
    EXPECT_EQ(availability(), GithubPrLocalProjectAvailability(LocalAtPrHead { clone.repo.path() }));
}

TEST_F(LocalClonePageTest, ChangesAreStashedOnlyWhenTheUserSaysSo)
{
    GithubClone clone;
    // One tracked file is edited and one untracked file is added before the page looks at the
    // clone, so its first snapshot already says that there are changes.
    clone.repo.write("README.md", "edited\n");
    clone.repo.write("notes.txt", "untracked\n");
    show_with(clone);
    ASSERT_EQ(availability(), GithubPrLocalProjectAvailability(LocalOtherBranch { clone.repo.path(), "main", true }));
    // Used twice, since the same question has to come up again after it was cancelled: the first
    // answer must leave both the branch and the edits as they were.
    auto ask = [this] {
        on_page(
            [this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().prompt_or_switch(p, window->window(), cx); });
        settle();
        EXPECT_TRUE(dialog_open());
        EXPECT_EQ(text("alert-dialog-title"), "Stash changes before switching branches?");
    };
    ask();
    answer("alert-dialog-cancel");
    EXPECT_EQ(branch_of(clone), "main");
    EXPECT_EQ(clone.repo.read("README.md"), "edited\n");

    ask();
    answer("alert-dialog-ok");
    EXPECT_EQ(branch_of(clone), kBranch);
    EXPECT_FALSE(clone.repo.exists("notes.txt")) << "untracked files are stashed too";
    // The edits must have been kept in a stash entry and not thrown away; an empty listing would
    // mean that the switch had lost them.
    EXPECT_NE(clone.repo.git({ "stash", "list" }), "");
}

TEST_F(LocalClonePageTest, SyncRefusalsShowTheOutermostMessage)
{
    GithubClone clone;
    // The clone starts on the pull-request branch at pr_head, so the refusals come from the sync
    // itself and not from being on another branch.
    clone.repo.git({ "checkout", "-q", "-b", std::string(kBranch), "origin/" + std::string(kBranch) });
    // The cases share one clone and depend on their order: the second first undoes the first one's
    // edit, or it would be refused for local changes again. Its own commit then puts the clone one
    // commit past pr_head, and moving to pr_head would mean going back, which is no fast-forward.
    const struct {
        const char* name;
        void (*arrange)(GithubClone&);
        std::string error;
    } cases[] = {
        { "dirty", [](GithubClone& c) { c.repo.write("README.md", "dirty\n"); }, "local changes detected" },
        { "not a fast-forward",
            [](GithubClone& c) {
                c.repo.git({ "checkout", "-q", "--", "README.md" });
                c.repo.write("src/local.rs", "fn local() {}\n");
                c.repo.commit_all("local only");
            },
            "target pull request head is not a fast-forward from the current branch" },
    };
    show_with(clone);
    for (const auto& c : cases) {
        c.arrange(clone);
        on_page([&](GithubPrDetailsPage& p, auto& cx) {
            p.clone_panel().sync_to_head(p, clone.repo.path(), false, std::nullopt, cx);
        });
        settle();
        // The whole text is compared, so any context wrapped around the message or a cause
        // appended to it would fail the case.
        EXPECT_EQ(state().clone_panel().sync_error(), c.error) << c.name;
        // A refusal has to end the busy state as well, or the panel would go on showing a sync
        // that is over.
        EXPECT_FALSE(state().clone_panel().syncing()) << c.name;
    }
}

TEST_F(LocalClonePageTest, TheConflictsActionEndsOnTheGitPageAtTheMergeBase)
{
    std::vector<std::pair<std::string, std::string>> opened;
    // Stands in for the Git page and records the path and base it is asked to show, so the size of
    // `opened` tells how many times the work was handed over.
    t.app().set_global(GitPageHandle {
        .show_repository_and_merge_base_fn = [&](const std::filesystem::path& path, const std::string& base,
                                                 gui::App&) { opened.emplace_back(path.string(), base); },
    });
    GithubClone clone;
    show_with(clone);
    // The spaces and the capital letter are deliberate: the state still has to count as dirty, or
    // the action below would hand nothing over.
    answer_mergeable_state(" Dirty ");
    // On another branch: switched, found at the head, handed over.
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().open_in_git_page(p, window->window(), cx); });
    settle();
    EXPECT_EQ(branch_of(clone), kBranch);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::pair(clone.repo.path(), std::string("main")));
    // At the head: handed over at once; without a readiness report saying so, nothing.
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().open_in_git_page(p, window->window(), cx); });
    settle();
    EXPECT_EQ(opened.size(), 2u);
    answer_mergeable_state("clean");
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().open_in_git_page(p, window->window(), cx); });
    settle();
    EXPECT_EQ(opened.size(), 2u);
}

TEST_F(LocalClonePageTest, TheGitPagesRepositoryIsUsedWithoutASearch)
{
    GithubClone clone;
    // The snapshot runs git, so it is taken off the UI thread and then stored. This has to happen
    // before the page opens, because the page prefers the stored repository to a search.
    ActiveLocalRepoStore::set(t, test_support::off_ui_thread([&] { return local_repo_snapshot(clone.repo.path()); }));
    show_pull_request({ .open_changes = true });
    EXPECT_FALSE(state().clone_panel().searching());
    EXPECT_FALSE(state().clone_panel().match_known());
    // This test does not use show_with, so the pull request keeps the fixture's head commit. The
    // clone is on main, and the branch name alone settles the result, so just its type is checked.
    EXPECT_TRUE(std::holds_alternative<LocalOtherBranch>(availability()));
    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().prompt_or_switch(p, window->window(), cx); });
    settle();
    ASSERT_TRUE(ActiveLocalRepoStore::get(t));
    EXPECT_EQ(ActiveLocalRepoStore::get(t)->branch, kBranch) << "the Git page's store follows the switch";
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

class UnchangedFilesTest : public LocalClonePageTest {
protected:
    // A clone at the pull request's head, with a file whose name holds a line break.
    void SetUp() override
    {
        // The base fixture has to be set up first. pr_head is then moved to the new commit before
        // show_with, which reports pr_head as the pull request's head; otherwise the clone would
        // be one commit ahead and the mode under test unavailable.
        LocalClonePageTest::SetUp();
        clone.repo.git({ "checkout", "-q", "-b", std::string(kBranch), "origin/" + std::string(kBranch) });
        clone.repo.write("docs/odd\nname.txt", "odd\n");
        clone.repo.write("docs/guide.md", "# Guide\n");
        clone.repo.commit_all("more files");
        clone.pr_head = git_test::trim(clone.repo.git({ "rev-parse", "HEAD" }));
        show_with(clone);
        ASSERT_EQ(availability(), GithubPrLocalProjectAvailability(LocalAtPrHead { clone.repo.path() }));
    }
    void show_unchanged(bool show)
    {
        // Turning the mode on may start a read of the clone's file list, so the tree can be looked
        // at after settling and not before.
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().set_show_local_project_files(p, show, cx); });
        settle();
    }
    GithubClone clone;
};

TEST_F(UnchangedFilesTest, TheListIsReadOncePerCloneAndHeadTextIsShown)
{
    show_unchanged(true);
    ASSERT_TRUE(state().changes_tab().local_project_mode());
    const auto& tree = state().changes_tab().state().local_project_tree;
    ASSERT_TRUE(tree.contains("docs/odd\nname.txt")) << "kept by its exact bytes";
    // The key keeps the line break so that the file can be found again in git, while the display
    // name drops it to stay on one row.
    EXPECT_EQ(tree.at("docs/odd\nname.txt")->display, "docs/oddname.txt");
    const auto paths = state().changes_tab().visible_tree_paths();
    // binary_search needs sorted input, so these checks also rely on visible_tree_paths giving its
    // paths in byte order.
    EXPECT_TRUE(std::ranges::binary_search(paths, std::string("README.md")));
    EXPECT_TRUE(std::ranges::binary_search(paths, std::string("src/fetch.rs"))) << "changed files stay";

    // Off and on again against the same clone: the list kept is used.
    const auto* before = tree.at("README.md").get();
    show_unchanged(false);
    EXPECT_FALSE(std::ranges::binary_search(state().changes_tab().visible_tree_paths(), std::string("docs/guide.md")));
    show_unchanged(true);
    EXPECT_EQ(state().changes_tab().state().local_project_tree.at("README.md").get(), before) << "not read again";

    // An unchanged file edited on disk shows as HEAD holds it, in an editor without
    // comment handlers; a changed file selected afterwards takes its place.
    clone.repo.write("README.md", "edited on disk\n");
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.changes_tab().select_visible_tree_path(p, "docs/guide.md", cx);
        p.changes_tab().select_visible_tree_path(p, "README.md", cx); // before the first read lands
    });
    settle();
    ASSERT_TRUE(state().changes_tab().state().selected_local_project_file);
    EXPECT_EQ(state().changes_tab().state().selected_local_project_file->path, "README.md");
    const editor::Document& document = state().changes_tab().diff_editor().read(t).document();
    // The committed text is "hello\n" and the file on disk now says "edited on disk\n", so this
    // tells the two sources apart. It also shows that the late result for docs/guide.md did not
    // overwrite the newer selection.
    EXPECT_EQ(document.slice_to_string(0, document.len()), "hello\n");
    EXPECT_FALSE(state().changes_tab().diff_editor().read(t).review_comments().create_handler);
    EXPECT_EQ(text("github-pr-local-file-tag"), "Unchanged");
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "src/fetch.rs", cx); });
    settle();
    EXPECT_FALSE(state().changes_tab().state().selected_local_project_file);
    EXPECT_EQ(state().changes_tab().state().selected_file_path, "src/fetch.rs");
}

// A listed file the clone's HEAD no longer holds is read from the working tree as git
// stores it: a link shows the path it points to, never the file there, and a FIFO is
// never opened (the read would wait for a writer for ever).
TEST_F(UnchangedFilesTest, AWorkingTreeFileIsReadAsGitStoresIt)
{
    // The list is read while HEAD still has both files. They stay listed after the commit below
    // removes them, which is what leads a selection to the working tree.
    show_unchanged(true);
    test_support::ScratchDir outside;
    const std::string secret = (outside / "secret.txt").string();
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // link to it is made.
    std::ofstream(secret) << "outside\n";
    // --cached takes the files out of the index and leaves them on disk. The plain commit then
    // records the index alone; adding the working tree at this point would bring both files back
    // into HEAD.
    clone.repo.git({ "rm", "-q", "--cached", "docs/guide.md", "README.md" });
    clone.repo.git({ "commit", "-q", "-m", "drop" });
    clone.repo.remove("docs/guide.md");
    std::filesystem::create_symlink(secret, clone.repo.file_path("docs/guide.md"));
    clone.repo.remove("README.md");
    test_support::FifoTrap fifo(clone.repo.file_path("README.md"));

    auto shown = [&](const std::string& path) {
        on_page([&](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, path, cx); });
        settle();
        const editor::Document& document = state().changes_tab().diff_editor().read(t).document();
        return document.slice_to_string(0, document.len());
    };
    // Git stores a link as the text of its target, so the editor must show the path of secret.txt
    // and not its content "outside\n".
    EXPECT_EQ(shown("docs/guide.md"), secret);
    EXPECT_EQ(shown("README.md"), "");
    // An empty editor alone could also come from a read that found nothing, so the trap's count
    // confirms that the FIFO was not opened for reading.
    EXPECT_EQ(fifo.readers(), 0);
}

TEST_F(UnchangedFilesTest, AnUnchangedMarkdownFileHasItsOwnPreview)
{
    show_unchanged(true);
    auto select = [&](const char* path) {
        on_page([path](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, path, cx); });
        settle();
    };
    select("docs/guide.md");
    ASSERT_TRUE(window->find("pr-local-project-preview").has_value());
    EXPECT_FALSE(window->find("pr-diff-toggle").has_value()) << "an unchanged file has no sides";
    click("pr-local-project-preview");
    settle();
    EXPECT_TRUE(state().changes_tab().state().markdown_preview);
    // The preview shows the rendered heading, so the "# " of the source line "# Guide" is gone.
    EXPECT_EQ(text("github-pr-markdown-preview-text"), "Guide");
    EXPECT_TRUE(window->find("github-pr-local-file-editor").has_value()) << "the text stays beside it";

    // The split toggle's action leaves an unchanged file alone.
    const bool split = state().changes_tab().state().split_diff_view;
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_diff_view(cx); });
    EXPECT_EQ(state().changes_tab().state().split_diff_view, split);

    // A file that cannot be previewed has no button and turns the preview off.
    select("docs/odd\nname.txt");
    EXPECT_FALSE(window->find("pr-local-project-preview").has_value());
    EXPECT_FALSE(state().changes_tab().state().markdown_preview);
    // The command can still be called when its button is not there, for instance from a shortcut,
    // so it has to refuse by itself for a .txt file.
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().toggle_markdown_preview(cx); });
    EXPECT_FALSE(state().changes_tab().state().markdown_preview);
}

TEST_F(UnchangedFilesTest, ChoosingACommitOrLeavingTheHeadEndsTheMode)
{
    show_unchanged(true);
    ASSERT_TRUE(state().changes_tab().state().show_local_project_files);
    // A chosen commit makes the clone unavailable, whichever commit it is, and the mode has to end
    // with it.
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        p.select_commit_filter(std::string(test_support::world::kHeadSha), cx);
    });
    settle();
    EXPECT_FALSE(state().changes_tab().state().show_local_project_files);
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.select_commit_filter(std::nullopt, cx); });
    settle();
    // The mode is turned on again so that the second way of ending it, a new head on the pull
    // request, starts from the same state. The clone itself is left alone.
    show_unchanged(true);
    ASSERT_TRUE(state().changes_tab().state().show_local_project_files);
    answer_head("0000000000000000000000000000000000000000");
    refresh_details();
    EXPECT_FALSE(state().changes_tab().state().show_local_project_files) << "the clone is no longer at the head";
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

using ui::command_palette::CommandPaletteAction;
using ui::command_palette::CommandPalettePageKind;

class PalettePartTest : public LocalClonePageTest {
protected:
    // Builds the palette's configuration anew at each call, so the titles follow the clone's state
    // of that moment. Their order is kept, as the page's own command has to come first.
    std::vector<std::string> titles(bool signed_in)
    {
        std::vector<std::string> out;
        for (const auto& command :
            palette::page_command_palette_config(CommandPalettePageKind::PullRequest, signed_in, window->window(), t)
                .commands)
            out.push_back(command.title);
        return out;
    }
};

TEST_F(PalettePartTest, ThePagesCommandFollowsTheClone)
{
    GithubClone clone;
    show_with(clone);
    // Signed out, the list lacks Go to GitHub and Open from GitHub URL, which with_globals has for
    // a signed-in user.
    const std::vector<std::string> globals_signed_out { "Go to Git", "Go to Git Config", "Go to Settings",
        "Go to About", "Send Feedback" };
    auto with_globals = [](std::vector<std::string> first) {
        for (const char* title : { "Go to Git", "Go to GitHub", "Open from GitHub URL", "Go to Git Config",
                 "Go to Settings", "Go to About", "Send Feedback" })
            first.emplace_back(title);
        return first;
    };
    EXPECT_EQ(titles(true), with_globals({ "Switch to PR branch" })) << "on another branch";

    // Carried out once, after the palette's update: the clean clone switches.
    EXPECT_TRUE(run_palette_action(
        CommandPalettePageKind::PullRequest, CommandPaletteAction { CommandPaletteAction::SwitchToPrBranch {} }));
    EXPECT_EQ(branch_of(clone), kBranch);
    EXPECT_EQ(titles(true), with_globals({ "Show unchanged files" })) << "at the head";
    EXPECT_TRUE(run_palette_action(
        CommandPalettePageKind::PullRequest, CommandPaletteAction { CommandPaletteAction::ToggleUnchangedFiles {} }));
    EXPECT_TRUE(state().changes_tab().state().show_local_project_files);
    EXPECT_EQ(titles(true), with_globals({ "Hide unchanged files" }));

    // No commit in the clone has this head, so the clone is on the branch but not at the head, a
    // state for which the palette offers neither the switch nor the unchanged files.
    answer_head("0123");
    refresh_details();
    EXPECT_EQ(titles(true), with_globals({})) << "behind the head: no page command";
    on_page([](GithubPrDetailsPage& p, auto&) { p.clone_panel().forget_match(); });
    EXPECT_EQ(titles(false), globals_signed_out);
}

TEST_F(PalettePartTest, APullRequestFromAUrlKeepsTheBackTarget)
{
    show_pull_request({}, GithubPrBackTarget(GithubPrBackRepo { "acme", "widgets" }));
    // The action is run from a page that is already open on another pull request, so the new one
    // replaces it in place. open_files selects the Changes tab, and the way back must still lead
    // to the repository.
    EXPECT_TRUE(run_palette_action(CommandPalettePageKind::PullRequest,
        CommandPaletteAction { CommandPaletteAction::OpenGithubPullRequest {
            .owner = "acme", .repo = "widgets", .number = 39, .open_files = true } }));
    ASSERT_TRUE(state().current_pr());
    EXPECT_EQ(state().current_pr()->number, 39u);
    EXPECT_EQ(state().active_tab(), kChangesTab);
    EXPECT_EQ(state().back_target(), GithubPrBackTarget(GithubPrBackRepo { "acme", "widgets" }));
    // An action that the page does not handle comes back as an error value, which the fixture
    // turns into this text. That is how the test tells "not mine" from "done".
    EXPECT_EQ(run_palette_action(
                  CommandPalettePageKind::PullRequest, CommandPaletteAction { CommandPaletteAction::GoToAbout {} }),
        std::unexpected(std::string("<left to the shell>")));
}

} // namespace
} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {
namespace {

// The clone's views, light and dark, to build/screenshots/github_pr_details_page/.
class LocalCloneGallery : public LocalClonePageTest {
protected:
    void open_options()
    {
        // As the popover's trigger does, without leaving the pointer on it.
        on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().set_file_options_open(true, cx); });
        settle();
    }
    void capture(const std::string& name) { capture_light_and_dark("github_pr_details_page", "local-" + name); }
};

TEST_F(LocalCloneGallery, FileOptionsStashDialogUnchangedFileAndPalette)
{
    open_page({ 1280, 760 });
    GithubClone clone;
    // The edit is needed for the dialog: a clean clone would switch at once and there would be
    // nothing to capture.
    clone.repo.write("README.md", "edited\n");
    show_with(clone);
    open_options();
    EXPECT_TRUE(window->find("github-pr-local-project-switch-branch").has_value());
    capture("options-other-branch");

    on_page([this](GithubPrDetailsPage& p, auto& cx) { p.clone_panel().prompt_or_switch(p, window->window(), cx); });
    settle();
    ASSERT_TRUE(dialog_open());
    capture("stash-dialog");
    answer("alert-dialog-ok");
    ASSERT_EQ(branch_of(clone), kBranch);

    // The pull request's head is moved instead of the clone, which is enough to show the update
    // button. Setting it back to pr_head below puts the clone at the head again without any git
    // work.
    answer_head("0123456789");
    refresh_details();
    open_options();
    EXPECT_TRUE(window->find("github-pr-local-project-update").has_value());
    capture("options-behind-head");

    answer_head(clone.pr_head);
    refresh_details();
    open_options();
    capture("options-at-head");
    on_page([](GithubPrDetailsPage& p, auto& cx) {
        // The popover is closed first so that it does not cover the file in the captures that
        // follow.
        p.changes_tab().set_file_options_open(false, cx);
        p.changes_tab().set_show_local_project_files(p, true, cx);
    });
    settle();
    on_page([](GithubPrDetailsPage& p, auto& cx) { p.changes_tab().select_visible_tree_path(p, "README.md", cx); });
    settle();
    EXPECT_EQ(text("github-pr-local-file-tag"), "Unchanged");
    capture("unchanged-file");
    click("pr-local-project-preview");
    settle();
    capture("unchanged-file-preview");

    palette::open_page_command_palette(CommandPalettePageKind::PullRequest, true, window->window(), t);
    settle();
    capture("palette");
}

} // namespace
} // namespace workspace::github_pr_details_page
