/*
 * Checks how the Git page turns a reading of a repository into what it shows, and when an earlier
 * reading may be reused. The first tests feed hand-built values to the decisions that need no
 * repository: push state, branch change, history loading, applying a result, the poll delay and
 * `same_as`. The others run git in a scratch repository and take snapshots between its commands.
 * Several hand the history revision or GitHub reading of one snapshot to the next request, as a
 * page would. Counters and heap use are compared with an earlier reading, since their absolute
 * values depend on what ran before.
 */
#include "pages/git_page/status_snapshot.h"

#include "git/ref_facts.h"
#include "git/repository.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (its header is not installed with GCC).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace workspace::git_page {
namespace {

using git::branch::BranchStatus;
using git::history::HistoryRevision;
using namespace std::chrono_literals;

// What the process holds on the heap now, as the allocator counts it.
std::ptrdiff_t heap_in_use()
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer replaces malloc, so its own count is needed here; glibc's statistics would not
    // see these allocations. Both branches return a signed value, so a heap that shrank gives a
    // negative difference instead of a huge unsigned one.
    return static_cast<std::ptrdiff_t>(__sanitizer_get_current_allocated_bytes());
#else
    // `mallinfo2` counts in `size_t`; the older `mallinfo` uses int fields, which wrap on large
    // heaps.
    return static_cast<std::ptrdiff_t>(mallinfo2().uordblks);
#endif
}

TEST(PushState, FollowsUpstreamAheadBehindAndRewrites)
{
    struct Case {
        const char* name;
        std::optional<BranchStatus> branch;
        bool head_has_commit;
        bool rebased;
        PushState expected;
    };
    // Being behind rules out a plain push: 2 ahead and 0 behind pushes, 2 ahead and 1 behind can
    // only force push. A rewrite adds force push to a branch that is ahead, but offers nothing at
    // 0 ahead and 0 behind. Without an upstream, the branch needs both a commit and a real name,
    // so "HEAD" is never published.
    const Case cases[] = {
        { "no branch", std::nullopt, true, false, { false, false } },
        { "unborn without upstream", BranchStatus { "main", 0, 0, false }, false, false, { false, false } },
        { "detached without upstream", BranchStatus { "HEAD", 0, 0, false }, true, false, { false, false } },
        { "new branch publishes", BranchStatus { "topic", 0, 0, false }, true, false, { true, false } },
        { "in step with upstream", BranchStatus { "main", 0, 0, true }, true, false, { false, false } },
        { "ahead only", BranchStatus { "main", 2, 0, true }, true, false, { true, false } },
        { "diverged", BranchStatus { "main", 2, 1, true }, true, false, { false, true } },
        { "rewritten since push, not behind", BranchStatus { "main", 1, 0, true }, true, true, { true, true } },
        { "rewritten since push and behind", BranchStatus { "main", 1, 2, true }, true, true, { false, true } },
        { "rewritten but in step", BranchStatus { "main", 0, 0, true }, true, true, { false, false } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compute_push_state(c.branch, c.head_has_commit, c.rebased), c.expected) << c.name;
}

TEST(BranchChange, OnlyTheNameCounts)
{
    BranchStatus main { "main", 0, 0, true };
    // Ahead, behind and the upstream flag all differ from `main` at once, so comparing the whole
    // struct instead of the name would fail the first check.
    BranchStatus main_ahead { "main", 3, 1, false };
    BranchStatus detached { "HEAD", 0, 0, false };
    EXPECT_FALSE(branch_name_changed(main, main_ahead));
    EXPECT_TRUE(branch_name_changed(main, detached));
    // Going from no readable branch to a readable one counts as a change, and so does the reverse;
    // only two missing branches are equal.
    EXPECT_TRUE(branch_name_changed(std::nullopt, main));
    EXPECT_TRUE(branch_name_changed(main, std::nullopt));
    EXPECT_FALSE(branch_name_changed(std::nullopt, std::nullopt));
}

TEST(PollHistory, LoadsOnlyWhenWantedAndChangedOrEmpty)
{
    // The two revisions share their labels and last field and differ only in the middle one, so a
    // single differing field must be enough to make the history due.
    HistoryRevision a { { "main" }, "aaa", "HEAD -> main" };
    HistoryRevision b { { "main" }, "bbb", "HEAD -> main" };
    struct Case {
        const char* name;
        bool wanted, empty;
        std::optional<HistoryRevision> last, current;
        bool due;
    };
    // The order of the tests matters. A hidden sidebar wins even over an empty list, and an empty
    // list loads although `last` equals `current`. An unreadable revision differs from the last
    // one too, yet must not count as a move.
    const Case cases[] = {
        { "hidden sidebar", false, true, std::nullopt, a, false },
        { "empty list", true, true, a, a, true },
        { "revision unreadable", true, false, a, std::nullopt, false },
        { "first revision", true, false, std::nullopt, a, true },
        { "unchanged", true, false, a, a, false },
        { "moved", true, false, a, b, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(should_refresh_history_for_poll(c.wanted, c.empty, c.last, c.current), c.due) << c.name;
}

TEST(StatusRefresh, AppliesOnlyForTheSameRepositoryAndGeneration)
{
    std::filesystem::path repo = "/work/repo";
    EXPECT_TRUE(should_apply_status_refresh(repo, "/work/repo", 4, 4));
    // Path equality compares components, so the doubled slash makes no difference here, while a
    // comparison of the strings would reject the result.
    EXPECT_TRUE(should_apply_status_refresh(std::filesystem::path("/work//repo"), "/work/repo", 4, 4));
    EXPECT_FALSE(should_apply_status_refresh(repo, "/work/other", 4, 4));
    // The result was taken at generation 4 and a reload has since raised the page to 5, so it is
    // dropped even though the path matches.
    EXPECT_FALSE(should_apply_status_refresh(repo, "/work/repo", 5, 4));
    EXPECT_FALSE(should_apply_status_refresh(std::nullopt, "/work/repo", 4, 4));
}

TEST(PollDelay, GrowsOnTreesSlowerThanTheIntervalWithinBounds)
{
    EXPECT_EQ(next_poll_delay(30ms), kPollInterval);
    EXPECT_EQ(next_poll_delay(400ms), kPollInterval);
    // 1200 ms of reading followed by 2400 ms of waiting keeps the machine busy a third of the
    // time. The 400 ms case above sits on the edge, as twice its cost is exactly the base
    // interval. For 60 s, twice the cost would be 120 s, so the 30 s cap decides.
    EXPECT_EQ(next_poll_delay(1200ms), 2400ms);
    EXPECT_EQ(next_poll_delay(60s), kMaxPollInterval);
}

// A poll that reads the repository as the page holds it is not applied, so `same_as`
// must say no whenever `from_snapshot` would give another value.
TEST(RepoStatus, SameAsAgreesWithWhatTheSnapshotWouldGive)
{
    // The optionals and lists that the cases clear or edit are filled here, so each case has
    // something to change; the flags that cases turn on stay false.
    StatusSnapshot base;
    base.entries
        = { { "a.txt", std::nullopt, git::status::StagingState::Unstaged, git::status::ChangeKind::Modified } };
    base.branch_status = BranchStatus { "main", 1, 0, true };
    base.head_commit_status = git::commit::HeadCommitStatus { true, true };
    base.head_sha = std::string(40, 'a');
    base.stashes = { { 0, "WIP on main", std::string(40, 'b') } };
    base.default_stash_message = "WIP on main: aaaaaaa x";
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(StatusSnapshot&);
        bool rebased;
    };
    // The table holds no expected answers: each is worked out from `from_snapshot` in the loop.
    // The second case changes no snapshot field. The base is 1 ahead and 0 behind, where a rewrite
    // alone adds the force push, so `same_as` has to take the flag into account.
    const Case cases[] = {
        { "nothing", [](StatusSnapshot&) {}, false },
        { "rebased since the push", [](StatusSnapshot&) {}, true },
        { "an entry staged", [](StatusSnapshot& s) { s.entries[0].staging = git::status::StagingState::Staged; },
            false },
        { "another file",
            [](StatusSnapshot& s) {
                s.entries.push_back({ "b.txt", {}, {}, {} });
            },
            false },
        { "ahead", [](StatusSnapshot& s) { s.branch_status->ahead = 2; }, false },
        { "branch unread", [](StatusSnapshot& s) { s.branch_status.reset(); }, false },
        { "no parent", [](StatusSnapshot& s) { s.head_commit_status->has_parent = false; }, false },
        { "unpublished", [](StatusSnapshot& s) { s.has_unpublished_commits = true; }, false },
        { "merging", [](StatusSnapshot& s) { s.merge_in_progress = true; }, false },
        { "HEAD moved", [](StatusSnapshot& s) { s.head_sha = std::string(40, 'c'); }, false },
        { "remote",
            [](StatusSnapshot& s) {
                s.github_remote.remote = git::branch::GithubRemoteRepo { "o", "r" };
            },
            false },
        { "stash dropped", [](StatusSnapshot& s) { s.stashes.clear(); }, false },
        { "stash message", [](StatusSnapshot& s) { s.default_stash_message.reset(); }, false },
    };
    for (const Case& c : cases) {
        // `from_snapshot` takes its argument by non-const reference and may move out of it, so it
        // gets a copy and `base` stays whole for the next case.
        StatusSnapshot first = base;
        const RepoStatus held = RepoStatus::from_snapshot(first, false);
        StatusSnapshot next = base;
        c.change(next);
        // Copied after the change and before the conversion, so `same_as` below sees `next`
        // untouched by `from_snapshot`.
        StatusSnapshot copy = next;
        const bool would_give_the_same = RepoStatus::from_snapshot(copy, c.rebased) == held;
        // Both directions count: a wrong "same" would leave the page stale, and a wrong
        // "different" would apply a poll that changes nothing.
        EXPECT_EQ(held.same_as(next, c.rebased), would_give_the_same) << c.name;
    }
}

TEST(StatusSnapshot, ReadsStateAndHistoryOnlyWhenAsked)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.write("a.txt", "two\n");
    repo.write("new.txt", "new\n");

    auto plain = take_reload_snapshot(repo.path(), false);
    ASSERT_TRUE(plain);
    // One entry for the modified tracked file and one for the untracked file.
    ASSERT_EQ(plain->entries.size(), 2u);
    EXPECT_EQ(plain->branch_status->branch, "main");
    EXPECT_TRUE(plain->head_commit_status->has_commit);
    EXPECT_FALSE(plain->head_commit_status->has_parent);
    EXPECT_FALSE(plain->history);

    auto with_history = take_reload_snapshot(repo.path(), true);
    ASSERT_TRUE(with_history && with_history->history);
    EXPECT_EQ(with_history->history->size(), 1u);

    // The request claims to hold the revision just read and a history that is not empty, so a
    // wanted history is still not loaded again.
    StatusPollRequest request { repo.path(), true, with_history->history_revision, false, 0 };
    auto unchanged = take_poll_snapshot(request);
    ASSERT_TRUE(unchanged);
    EXPECT_FALSE(unchanged->history_due);
    EXPECT_FALSE(unchanged->history);

    // A folder that does not exist gives an error rather than an empty snapshot.
    EXPECT_FALSE(take_reload_snapshot(repo.path() + "/not-there", false));
}

// The GitHub remote costs a leak inside libgit2 per look-up, so a snapshot hands back the
// reading it was given while the repository, its configuration and HEAD's branch are as
// they were, and reads it again when one of them changed.
TEST(StatusSnapshot, ReadsTheGithubRemoteAgainOnlyWhenItsInputsChanged)
{
    git_test::ScratchRepo repo;
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.git({ "remote", "add", "origin", "https://github.com/acme/widgets.git" });

    auto first = take_reload_snapshot(repo.path(), false);
    ASSERT_TRUE(first);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(first->github_remote.remote, (git::branch::GithubRemoteRepo { "acme", "widgets" }));
    ASSERT_TRUE(first->head_sha);
    // git ends its output with a newline, which `head_sha` does not contain.
    EXPECT_EQ(*first->head_sha + "\n", repo.git({ "rev-parse", "HEAD" }));

    // A stand-in answer shows whether the remote was read again.
    GithubRemoteReading held = first->github_remote;
    // Only the answer is replaced; the path, stamp and branch it was read for stay valid. An owner
    // of "held" therefore means reuse, and "acme" means a new read.
    held.remote = git::branch::GithubRemoteRepo { "held", "reading" };
    // Captures `held` by reference, so the calls after the reassignment below use the newer
    // reading.
    auto reread = [&] { return take_reload_snapshot(repo.path(), false, held)->github_remote.remote->owner; };
    EXPECT_EQ(reread(), "held") << "nothing changed";

    repo.git({ "checkout", "-q", "-b", "topic" });
    EXPECT_EQ(reread(), "acme") << "HEAD's branch changed";
    // Takes a fresh reading for topic without passing the old one, so the later configuration
    // check starts from inputs that match again. The check that follows proves reuse is back
    // before the next change.
    held = take_reload_snapshot(repo.path(), false)->github_remote;
    held.remote = git::branch::GithubRemoteRepo { "held", "reading" };
    EXPECT_EQ(reread(), "held");

    // HEAD stays on topic, so only the configuration differs. The new URL is also longer than the
    // old one and in the ssh form, which must be recognised as well.
    repo.git({ "remote", "set-url", "origin", "git@github.com:acme/gadgets-and-more.git" });
    auto changed = take_reload_snapshot(repo.path(), false, held);
    EXPECT_EQ(changed->github_remote.remote, (git::branch::GithubRemoteRepo { "acme", "gadgets-and-more" }))
        << "the configuration changed";

    git_test::ScratchRepo other;
    other.write("b.txt", "b\n");
    other.commit_all("other");
    // Passing the reading of the first repository must not carry its remote over: the path
    // differs, and no remote was added here.
    auto elsewhere = take_reload_snapshot(other.path(), false, held);
    EXPECT_FALSE(elsewhere->github_remote.remote) << "another repository";
}

// One commit on main, pushed to a bare "origin" that main tracks.
void track_origin(git_test::ScratchRepo& repo)
{
    repo.write("a.txt", "one\n");
    repo.commit_all("first");
    repo.add_bare_remote("origin");
    // `-u` records the upstream in the configuration, so main starts 0 ahead and 0 behind with an
    // upstream, and each later commit makes it one ahead.
    repo.git({ "push", "-q", "-u", "origin", "main" });
}

// libgit2 1.5 keeps a regular-expression match block (about 20 KiB) for every
// configuration entry a pattern is tried on and fails, and its remote look-up tries one
// on every entry: reading the upstream that way grew an idle program by megabytes a
// minute. Every read a poll makes must leave the heap as it found it.
TEST(StatusSnapshot, PollsOnABranchWithAnUpstreamKeepNoMemory)
{
    git_test::ScratchRepo repo;
    track_origin(repo);
    // "origin" is a local bare repository, so the GitHub answer has to come from this second
    // remote, and the look-up has more configuration entries to go through.
    repo.git({ "remote", "add", "github", "https://github.com/acme/widgets.git" });
    repo.write("a.txt", "two\n");
    repo.commit_all("ahead");
    repo.write("a.txt", "three\n");

    // The history is wanted and marked empty, so this first poll loads it; the measured polls get
    // the revision instead.
    StatusPollRequest request { repo.path(), true, std::nullopt, true, 0 };
    auto first = take_poll_snapshot(request);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->branch_status, (BranchStatus { "main", 1, 0, true }));
    EXPECT_TRUE(first->has_unpublished_commits);
    EXPECT_EQ(first->github_remote.remote, (git::branch::GithubRemoteRepo { "acme", "widgets" }));
    // With the first readings handed back, the measured polls take the idle path and do not load
    // the history or look up the remote again.
    request.last_history_revision = first->history_revision;
    request.history_empty = false;
    request.last_github_remote = first->github_remote;
    // Freed before the first measurement; freeing it later would lower the final count and hide
    // growth.
    first.reset();

    auto polls = [&](int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(take_poll_snapshot(request));
    };
    // The first polls may fill caches that stay allocated, which would otherwise be counted as
    // growth.
    polls(3); // caches that fill once
    const std::ptrdiff_t before = heap_in_use();
    polls(40);
    // 128 KiB over 40 polls allows about 3 KiB a poll. Keeping a single 20 KiB match block in each
    // poll would add 800 KiB and fail.
    EXPECT_LT(heap_in_use() - before, 128 * 1024) << "bytes kept by 40 polls";
}

// The page polls about once a second: a poll of a repository nobody touched opens it no
// more (opening reads every configuration file and HEAD), and what git does on the
// command line between polls is still seen by the next one.
TEST(StatusSnapshot, PollsOfAnUnchangedRepositoryOpenItNoMore)
{
    git_test::ScratchRepo repo;
    track_origin(repo);
    repo.write("a.txt", "two\n");

    StatusPollRequest request { repo.path(), true, std::nullopt, true, 0 };
    // Plays the part of the page: it stores each poll's revision and remote in the request, so the
    // next poll can tell what changed.
    auto poll = [&] {
        auto snapshot = take_poll_snapshot(request);
        EXPECT_TRUE(snapshot);
        if (snapshot && snapshot->history_revision) {
            request.last_history_revision = snapshot->history_revision;
            request.history_empty = false;
        }
        if (snapshot)
            request.last_github_remote = snapshot->github_remote;
        return snapshot;
    };
    poll();
    // Read after the first poll, which is allowed to open the repository.
    const auto opens = git::repository_open_count();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(poll()->history_due);
    EXPECT_EQ(git::repository_open_count(), opens) << "opens by three polls of an unchanged repository";

    repo.commit_all("second");
    // The commit moves the revision, so this poll loads the history without a reload; its first
    // node is the newest commit.
    auto after_commit = poll();
    ASSERT_TRUE(after_commit && after_commit->history);
    EXPECT_TRUE(after_commit->entries.empty());
    EXPECT_EQ(after_commit->history->front().id + "\n", repo.git({ "rev-parse", "HEAD" }));
    EXPECT_EQ(after_commit->branch_status, (BranchStatus { "main", 1, 0, true }));

    repo.git({ "checkout", "-q", "-b", "topic" });
    EXPECT_EQ(poll()->branch_status->branch, "topic");
    // Compared with the count from before the commit, so it covers the three idle polls, the one
    // after the commit and the one after the switch.
    EXPECT_EQ(git::repository_open_count(), opens) << "commits and switches need no new handle";
}

// An idle poll stats the files HEAD, the branches, the upstream and the stash come from
// and reuses what it read while they are unchanged; whatever git changes among them on
// the command line is read again by the next poll.
TEST(StatusSnapshot, PollsReadHeadAndTheBranchesAgainOnlyWhenTheirFilesChange)
{
    git_test::ScratchRepo repo;
    track_origin(repo);
    repo.write("a.txt", "two\n");

    StatusPollRequest request { repo.path(), true, std::nullopt, true, 0 };
    auto poll = [&] {
        auto snapshot = take_poll_snapshot(request);
        if (snapshot)
            request.last_history_revision = snapshot->history_revision;
        request.history_empty = false;
        return snapshot;
    };
    poll();
    // Taken after a first poll has filled what the idle polls reuse.
    auto reads = git::branch::ref_fact_reads();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(poll());
    EXPECT_EQ(git::branch::ref_fact_reads(), reads) << "reads by three polls of an unchanged repository";

    auto labels = [](const StatusSnapshot& s) { return s.history_revision->labels; };
    // Exactly one match is required, so a label listed twice fails as well as a missing one.
    auto has_label
        = [&](const StatusSnapshot& s, const std::string& label) { return std::ranges::count(labels(s), label) == 1; };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<bool(const StatusSnapshot&)> seen;
    };
    // The cases share one repository and build on each other, so their order matters. The push
    // needs the commit made first, the packed case deletes the branch created earlier, the
    // upstream is set on the branch just switched to, and the last case drops the earlier stash.
    const Case cases[] = {
        { "a commit", [&] { repo.commit_all("second"); },
            [&](const StatusSnapshot& s) {
                return s.head_sha.value_or("") + "\n" == repo.git({ "rev-parse", "HEAD" })
                    && s.branch_status == BranchStatus { "main", 1, 0, true } && s.has_unpublished_commits;
            } },
        { "a new branch",
            [&] {
                repo.git({ "branch", "other" });
            },
            [&](const StatusSnapshot& s) { return has_label(s, "other"); } },
        { "a stash",
            [&] {
                // The file is changed first because the commit case left the tree clean and git
                // stashes nothing from a clean tree.
                repo.write("a.txt", "three\n"), repo.git({ "stash", "-q" });
            },
            [&](const StatusSnapshot& s) { return s.stashes.size() == 1; } },
        { "a push moving the upstream",
            [&] {
                // Moves origin/main up to main, so the count falls from 1 ahead to 0 and nothing
                // is left unpublished.
                repo.git({ "push", "-q" });
            },
            [&](const StatusSnapshot& s) {
                return s.branch_status == BranchStatus { "main", 0, 0, true } && !s.has_unpublished_commits;
            } },
        { "the references packed",
            [&] {
                // Packing moves the references into one file, and deleting "other" then has to
                // rewrite that file. Main must still be found there, and "other" must be gone.
                repo.git({ "pack-refs", "--all" }), repo.git({ "branch", "-D", "other" });
            },
            [&](const StatusSnapshot& s) { return !has_label(s, "other") && has_label(s, "main"); } },
        { "a branch switch",
            [&] {
                repo.git({ "checkout", "-q", "-b", "topic" });
            },
            [&](const StatusSnapshot& s) {
                return s.branch_status->branch == "topic" && !s.branch_status->has_upstream;
            } },
        { "an upstream set in the configuration",
            [&] {
                // This writes only the configuration and moves no reference, so watching the
                // reference files alone would miss it.
                repo.git({ "branch", "-q", "-u", "origin/main" });
            },
            [&](const StatusSnapshot& s) { return s.branch_status->has_upstream; } },
        { "a stash dropped",
            [&] {
                repo.git({ "stash", "drop", "-q" });
            },
            [&](const StatusSnapshot& s) { return s.stashes.empty(); } },
    };
    for (const Case& c : cases) {
        c.change();
        // Read after the change and just before the poll, so only that poll's own reads are
        // counted.
        reads = git::branch::ref_fact_reads();
        auto snapshot = poll();
        // Must come before `seen`, whose checks dereference the branch status and the revision.
        ASSERT_TRUE(snapshot && snapshot->branch_status && snapshot->history_revision) << c.name;
        EXPECT_GT(git::branch::ref_fact_reads(), reads) << c.name;
        EXPECT_TRUE(c.seen(*snapshot)) << c.name;
        reads = git::branch::ref_fact_reads();
        // A second poll without a change must read nothing, which shows that the first one kept
        // the new state.
        poll();
        EXPECT_EQ(git::branch::ref_fact_reads(), reads) << c.name << ", polled again";
    }
}

// A poll must never hold index.lock: the user's own git commands in the terminal run
// while the page polls, and each of them needs the lock.
TEST(StatusSnapshot, PollsNeverTakeTheIndexLockWhileGitCommits)
{
    git_test::ScratchRepo repo;
    repo.write("base.txt", "base\n");
    repo.commit_all("base");

    std::atomic<bool> done = false;
    std::atomic<int> polls = 0;
    // The thread uses locals of this test by reference and has to be joined before they go. No
    // fatal assertion may stand before the join, since returning with a joinable thread ends the
    // process.
    std::thread poller([&] {
        StatusPollRequest request { repo.path(), false, std::nullopt, true, 0 };
        // Polls without any wait, far more often than the page's 800 ms interval, to overlap the
        // git commands as much as possible.
        while (!done) {
            (void)take_poll_snapshot(request);
            ++polls;
        }
    });
    int failures = 0;
    for (int i = 0; i < 15; ++i) {
        repo.write("file" + std::to_string(i) + ".txt", std::to_string(i));
        // git does not wait for an existing index.lock but exits with an error, so a poll holding
        // it would show up in one of these 30 commands.
        failures += repo.git_result({ "add", "-A" }).exit_code != 0;
        failures += repo.git_result({ "commit", "-q", "-m", "change " + std::to_string(i) }).exit_code != 0;
    }
    done = true;
    poller.join();
    EXPECT_EQ(failures, 0);
    // Without at least one poll, zero failures would prove nothing.
    EXPECT_GT(polls.load(), 0);

    // A lock the user's git holds is left alone, and status is still read.
    std::ofstream(repo.file_path(".git/index.lock")) << "";
    // Only writes the file; adding it through git would fail on the lock created above.
    repo.write("late.txt", "late\n");
    auto snapshot = take_poll_snapshot({ repo.path(), false, std::nullopt, true, 0 });
    ASSERT_TRUE(snapshot);
    // The 15 files of the loop are committed, so only late.txt is left to report.
    EXPECT_EQ(snapshot->entries.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(repo.file_path(".git/index.lock")));
}

} // namespace
} // namespace workspace::git_page
