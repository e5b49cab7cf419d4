/*
 * Exercises the remote and upstream functions on real scratch repositories, whose working remotes
 * are bare repositories on disk. The git program builds each state and mostly supplies the values
 * compared against, so the tests check agreement with git as well as fixed answers. The sync tests
 * share a fixture in which a second clone has pushed a commit that the repository under test has
 * not fetched. The certificate tests run their steps in a child process, because whether the
 * bundle was loaded is state of the whole process.
 */
#include "git/remote.h"

#include "git/branch.h"
#include "git/commit.h"
#include "git/libgit2.h"
#include "git/repository.h"

#include "tests/support/git/scratch_repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace git::branch;
using git_test::ScratchRepo;
using git_test::trim;

namespace {

// A clone of `repo`'s remote in `dir`, for moving the remote from elsewhere.
std::string clone_remote(const ScratchRepo& repo, const test_support::ScratchDir& dir)
{
    // The clone lives inside `dir`, which therefore has to outlive it. `repo` must already have
    // its bare remote, as its path is read here.
    std::string clone = dir.string() + "/other";
    git_test::run_git_checked(dir.string(), { "clone", "-q", repo.remote()->path(), clone });
    return clone;
}

} // namespace

TEST(GithubRemoteUrl, RecognisedForms)
{
    struct Case {
        std::string url;
        std::optional<GithubRemoteRepo> expected;
    };
    const GithubRemoteRepo owner_repo { "owner", "repo" };
    // The accepted rows show what is tolerated: surrounding blanks, trailing or doubled slashes,
    // and one ".git" removed. Each refused row differs in one respect: host, user, letter case,
    // scheme, or number of path pieces.
    const std::vector<Case> cases = {
        { "https://github.com/owner/repo.git", owner_repo },
        { "  https://github.com/owner/repo//  ", owner_repo },
        { "https://github.com/owner/repo.git/", owner_repo },
        { "http://github.com/owner/repo", owner_repo },
        { "ssh://git@github.com/owner/repo.git", owner_repo },
        { "git@github.com:owner/repo.git", owner_repo },
        { "https://github.com/owner//repo", owner_repo },
        { "https://github.com/owner/repo.git.git", GithubRemoteRepo { "owner", "repo.git" } },
        { "https://github.example.com/owner/repo", std::nullopt },
        { "ssh://someone@github.com/owner/repo", std::nullopt },
        { "https://user@github.com/owner/repo", std::nullopt },
        { "https://GITHUB.COM/owner/repo", std::nullopt },
        { "git://github.com/owner/repo", std::nullopt },
        { "https://github.com/owner", std::nullopt },
        { "https://github.com/owner/repo/tree/main", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_github_remote_repo(c.url), c.expected) << c.url;
}

TEST(GithubRemoteUrl, CurrentRepoPrefersUpstreamThenOriginThenFirstListed)
{
    ScratchRepo repo;
    repo.commit_all("root");
    // Compares with a success that holds none; an error would not be equal.
    EXPECT_EQ(current_github_remote_repo(repo.path()), std::nullopt) << "no remotes is no error";

    repo.git({ "remote", "add", "origin", "https://github.com/org/origin-repo" });
    repo.git({ "remote", "add", "another", "git@github.com:org/another.git" });
    // No upstream is set yet, so origin wins although "another" sorts before it.
    EXPECT_EQ(current_github_remote_repo(repo.path()), (GithubRemoteRepo { "org", "origin-repo" }));

    repo.git({ "remote", "add", "mirror", "https://mirror.example.com/org/repo" });
    // Creates the tracking ref by hand, since this remote is never contacted. Without the ref the
    // upstream would not count and origin would be chosen again.
    repo.git({ "update-ref", "refs/remotes/mirror/main", "HEAD" });
    repo.git({ "config", "branch.main.remote", "mirror" });
    repo.git({ "config", "branch.main.merge", "refs/heads/main" });
    // The sorted names are another, mirror, origin. The mirror's URL is no GitHub one, which rules
    // out the early try of origin, and "another" is the first in the list that parses.
    EXPECT_EQ(current_github_remote_repo(repo.path()), (GithubRemoteRepo { "org", "another" }))
        << "a non-GitHub upstream skips origin and takes the first listed GitHub remote";
}

// The upstream is read from the configuration instead of through libgit2's remote
// look-up; the git program is the reference for which ref it is.
TEST(Upstream, IsTheRefTheGitProgramResolves)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main" });
    repo.git({ "fetch", "-q", "origin" });
    // The "/nowhere" remotes are never contacted: only their configuration is read, and their
    // tracking refs are created with update-ref.
    repo.git({ "remote", "add", "mirror", "/nowhere/mirror" });
    // The refs go under "copies" rather than "mirror", so a tracking ref guessed from the remote's
    // name would be wrong.
    repo.git({ "config", "--replace-all", "remote.mirror.fetch", "+refs/heads/*:refs/remotes/copies/*" });
    repo.git({ "update-ref", "refs/remotes/copies/main", "HEAD" });
    repo.git({ "remote", "add", "narrow", "/nowhere/narrow" });
    // The first refspec covers only release, so main has to be mapped by the second, through "m*".
    repo.git({ "config", "--replace-all", "remote.narrow.fetch", "refs/heads/release:refs/remotes/narrow/release" });
    repo.git({ "config", "--add", "remote.narrow.fetch", "+refs/heads/m*:refs/remotes/narrow/m*" });
    repo.git({ "update-ref", "refs/remotes/narrow/main", "HEAD" });
    repo.git({ "remote", "add", "excluding", "/nowhere/excluding" });
    // "--add" keeps the default refspec that "remote add" wrote, so main is covered by that one
    // and named by the negative one after it.
    repo.git({ "config", "--add", "remote.excluding.fetch", "^refs/heads/main" });
    repo.git({ "update-ref", "refs/remotes/excluding/main", "HEAD" });
    repo.git({ "remote", "add", "release-only", "/nowhere/release" });
    repo.git({ "config", "--replace-all", "remote.release-only.fetch", "+refs/heads/release:refs/remotes/r/release" });
    // This ref exists although no refspec of release-only leads to it, so an upstream made up from
    // the naming pattern would be found and fail the comparison.
    repo.git({ "update-ref", "refs/remotes/r/main", "HEAD" });
    // Puts main one commit past the tracking refs created above; the status check after the loop
    // relies on it.
    repo.git({ "commit", "-q", "--allow-empty", "-m", "ahead" });

    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> config; // under "branch.<branch>."
        std::string branch = "topic";
    };
    const Case cases[] = {
        { "a remote-tracking branch", { { "remote", "origin" }, { "merge", "refs/heads/main" } } },
        { "a local branch", { { "remote", "." }, { "merge", "refs/heads/main" } } },
        { "a refspec of its own", { { "remote", "mirror" }, { "merge", "refs/heads/main" } } },
        { "the first refspec that covers it", { { "remote", "narrow" }, { "merge", "refs/heads/main" } } },
        { "no refspec covers it", { { "remote", "release-only" }, { "merge", "refs/heads/main" } } },
        { "past a negative refspec", { { "remote", "excluding" }, { "merge", "refs/heads/main" } } },
        { "a remote that does not exist", { { "remote", "gone" }, { "merge", "refs/heads/main" } } },
        { "not fetched yet", { { "remote", "origin" }, { "merge", "refs/heads/unpushed" } } },
        { "no merged branch", { { "remote", "origin" } } },
        { "no remote", { { "merge", "refs/heads/main" } } },
        { "a name with slashes and dots", { { "remote", "origin" }, { "merge", "refs/heads/main" } }, "feature/v1.2" },
    };
    for (const Case& c : cases) {
        // Each case gets a new branch at HEAD with only its own keys set.
        repo.git({ "branch", "-q", "-f", c.branch, "HEAD" });
        for (const auto& [key, value] : c.config)
            repo.git({ "config", "branch." + c.branch + "." + key, value });
        // When git finds no upstream it exits with failure, which is compared as an empty name,
        // just like a null reference from upstream_reference.
        git::CommandOutput expected
            = repo.git_result({ "rev-parse", "--symbolic-full-name", c.branch + "@{upstream}" });
        auto opened = git::open_repository(repo.path());
        ASSERT_TRUE(opened);
        git::ReferencePtr upstream = upstream_reference(opened->get(), c.branch);
        EXPECT_EQ(upstream ? std::string(git_reference_name(upstream.get())) : "",
            expected.success() ? trim(git::output_text(expected.stdout_bytes)) : "")
            << c.name;
        // Deleting the branch also removes its "branch.<name>" section. Otherwise the "no merged
        // branch" case would inherit the merge key of the case before it.
        repo.git({ "branch", "-q", "-D", c.branch });
    }

    repo.git({ "config", "branch.main.remote", "mirror" });
    repo.git({ "config", "branch.main.merge", "refs/heads/main" });
    // The 1 comes from the empty "ahead" commit, which refs/remotes/copies/main does not have.
    EXPECT_EQ(current_branch_status(repo.path()), (BranchStatus { "main", 1, 0, true }));
    auto opened = git::open_repository(repo.path());
    ASSERT_TRUE(opened);
    // The tracking ref lies under refs/remotes/copies, so the name "mirror" can only have come
    // from the configuration.
    EXPECT_EQ(head_upstream_remote(opened->get()), "mirror");
    // Sorted by name, not in the order the remotes were added.
    EXPECT_EQ(list_remote_names(opened->get()),
        (std::vector<std::string> { "excluding", "mirror", "narrow", "origin", "release-only" }));
    EXPECT_TRUE(remote_exists(opened->get(), "narrow"));
    EXPECT_FALSE(remote_exists(opened->get(), "gone"));
}

TEST(Fetch, FetchesEveryRemoteAndStopsAtTheFirstFailure)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main" });
    ASSERT_TRUE(fetch(repo.path()));
    EXPECT_EQ(trim(repo.git({ "rev-parse", "origin/main" })), trim(repo.git({ "rev-parse", "HEAD" })));

    // The names fix the order of fetching: "a-broken" sorts before "origin" and "z-good", so the
    // failure comes first. "z-good" points at a working remote and would have been fetched had the
    // loop gone on.
    repo.git({ "remote", "add", "a-broken", repo.path() + "/no-such-remote" });
    repo.git({ "remote", "add", "z-good", repo.remote()->path() });
    auto failed = fetch(repo.path());
    ASSERT_FALSE(failed);
    // The front of the chain is the outermost context; the cause underneath, in libgit2's words,
    // is not compared.
    EXPECT_EQ(failed.error().chain().front(), "fetch remote \"a-broken\"");
    // With "--verify -q", exit code 1 means the ref does not exist.
    EXPECT_EQ(repo.git_result({ "rev-parse", "--verify", "-q", "z-good/main" }).exit_code, 1)
        << "remotes after the failing one are not fetched";
}

TEST(Pull, RunsGitPullAndQuotesItsError)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    // "-u" records the upstream that a plain "git pull" needs.
    repo.git({ "push", "-q", "-u", "origin", "main" });
    test_support::ScratchDir dir;
    std::string other = clone_remote(repo, dir);
    // The commit is made in the other clone, so origin is ahead and the local branch has nothing
    // of its own. The pull is a plain fast-forward, and the newest subject is the other clone's.
    git_test::run_git_checked(other, { "commit", "-q", "--allow-empty", "-m", "theirs" });
    git_test::run_git_checked(other, { "push", "-q", "origin", "main" });

    ASSERT_TRUE(pull(repo.path()));
    EXPECT_EQ(trim(repo.git({ "log", "-1", "--format=%s" })), "theirs");

    // A branch started from a local one has no upstream by default, so "git pull" does not know
    // what to merge and fails.
    repo.git({ "checkout", "-q", "-b", "no-upstream" });
    auto failed = pull(repo.path());
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().to_string().starts_with("git pull failed: ")) << failed.error().to_string();
    // Git's wording may vary, so the test asks only that some text follows the prefix.
    EXPECT_GT(failed.error().to_string().size(), std::string("git pull failed: ").size());
}

// Starts each test with main checked out at `base` and a branch "pr" on origin one commit ahead of
// it. The repository under test has neither that branch nor its commit until something fetches.
class SyncToPullRequestHead : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Committed with the base, so a test can create a .log file that status does not report as
        // a change.
        repo.write(".gitignore", "*.log\n");
        repo.write("f.txt", "base\n");
        repo.commit_all("base");
        repo.add_bare_remote("origin");
        repo.git({ "push", "-q", "-u", "origin", "main" });
        // Cloned after the push, so the "pr" branch starts at the same base commit and main can be
        // fast-forwarded to it.
        std::string other = clone_remote(repo, dir);
        git_test::run_git_checked(other, { "checkout", "-q", "-b", "pr" });
        std::ofstream(other + "/f.txt") << "pr\n";
        git_test::run_git_checked(other, { "commit", "-q", "-am", "pr change" });
        git_test::run_git_checked(other, { "push", "-q", "origin", "pr" });
        // Taken from the other clone, the only working copy that has the commit at this point.
        pr_head = trim(git_test::run_git_checked(other, { "rev-parse", "HEAD" }));
        base = trim(repo.git({ "rev-parse", "HEAD" }));
    }

    ScratchRepo repo;
    test_support::ScratchDir dir;
    std::string pr_head;
    std::string base;
};

TEST_F(SyncToPullRequestHead, FastForwardsTheBranchWithAReflogEntry)
{
    // An ignored file must not count as a local change, or the sync would be refused.
    repo.write("ignored.log", "x\n");
    // The blanks and the newline check that both arguments are trimmed before use.
    ASSERT_TRUE(sync_current_branch_to_head(repo.path(), " main ", pr_head + "\n"));
    EXPECT_EQ(trim(repo.git({ "rev-parse", "HEAD" })), pr_head);
    // HEAD must still name the branch; a checkout that detached it would pass the commit
    // comparison above.
    EXPECT_EQ(trim(repo.git({ "symbolic-ref", "HEAD" })), "refs/heads/main");
    EXPECT_EQ(repo.read("f.txt"), "pr\n");
    EXPECT_EQ(trim(repo.git({ "reflog", "-1", "--format=%gs", "refs/heads/main" })), "norla: sync to PR head");
    // Empty output means that the index and the files both match the new commit, so the forced
    // checkout reached them.
    EXPECT_EQ(repo.git({ "status", "--porcelain" }), "");

    // Target and HEAD are now the same commit, which is accepted before the descendant test is
    // reached.
    ASSERT_TRUE(sync_current_branch_to_head(repo.path(), "main", pr_head)) << "already there";
}

TEST_F(SyncToPullRequestHead, RefusesWithoutChangingTheBranch)
{
    // One untracked file is enough to be refused.
    repo.write("untracked.txt", "u\n");
    auto dirty = sync_current_branch_to_head(repo.path(), "main", pr_head);
    ASSERT_FALSE(dirty);
    EXPECT_EQ(dirty.error().to_string(), "local changes detected");
    // The sync would have fetched origin/pr, so its absence shows that the first clean check comes
    // before the fetch.
    EXPECT_EQ(repo.git_result({ "rev-parse", "--verify", "-q", "origin/pr" }).exit_code, 1)
        << "checked before fetching";
    // The tree has to be clean again, or the cases below would all stop at the same check.
    repo.remove("untracked.txt");

    struct Case {
        std::string branch;
        std::string sha;
        std::string message;
    };
    // Amending the root commit gives another root with no history in common with main. The commit
    // exists locally, so the look-up succeeds and the refusal comes from the descendant test.
    repo.git({ "checkout", "-q", "-b", "rewritten" });
    repo.git({ "commit", "-q", "--amend", "-m", "rewritten" });
    std::string rewritten = trim(repo.git({ "rev-parse", "HEAD" }));
    repo.git({ "checkout", "-q", "main" });
    // The rows stop at different checks. The blank arguments fail before the repository is opened;
    // the others pass the clean check and the fetch first. Forty times "b" is a well-formed id, so
    // it parses and fails only at the commit look-up.
    const std::vector<Case> cases = {
        { " ", pr_head, "branch name is empty" },
        { "main", " ", "target head sha is empty" },
        { "other", pr_head, "current branch \"main\" does not match expected branch \"other\"" },
        { "main", rewritten, "target pull request head is not a fast-forward from the current branch" },
        { "main", "not-hex", "parse target pull request head sha" },
        { "main", std::string(40, 'b'), "find target commit " + std::string(40, 'b') + " after fetch" },
    };
    for (const Case& c : cases) {
        auto result = sync_current_branch_to_head(repo.path(), c.branch, c.sha);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().chain().front(), c.message);
        // Main must still be at the base after every refusal, whichever check made it.
        EXPECT_EQ(trim(repo.git({ "rev-parse", "main" })), base) << c.message;
    }

    // Done last, because the cases above need HEAD on main. The commit stays the same, so only the
    // detached state can cause the refusal.
    repo.git({ "checkout", "-q", "--detach" });
    auto detached = sync_current_branch_to_head(repo.path(), "main", pr_head);
    ASSERT_FALSE(detached);
    EXPECT_EQ(detached.error().to_string(), "current HEAD is detached");
}

// libgit2's start would parse the system's whole certificate bundle; reads never need it,
// so it is read once, by the first network operation. Checked in a fresh process: the
// other tests of this program may have fetched already.
TEST(Fetch, OnlyANetworkOperationReadsTheCertificateBundle)
{
    // In this style the child runs the test program anew instead of continuing from a fork of it,
    // so it does not inherit a bundle loaded by an earlier test. The set-up above the exit check
    // is therefore repeated in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main" });
    // The three counts are taken after a status read, after the first fetch and after the second:
    // 0, 1, 1. The remote is a plain path, yet the first fetch still loads the bundle, because
    // setting up the callbacks does so for every kind of remote. The child reports through
    // standard error, which is what the exit check matches.
    EXPECT_EXIT(
        {
            const bool read = current_branch_status(repo.path()).has_value();
            const int after_read = git::certificate_bundle_reads();
            const bool fetched = fetch(repo.path()).has_value();
            const int after_fetch = git::certificate_bundle_reads();
            (void)fetch(repo.path());
            std::fprintf(stderr, "read %d fetched %d bundle reads %d %d %d\n", read, fetched, after_read, after_fetch,
                git::certificate_bundle_reads());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "read 1 fetched 1 bundle reads 0 1 1");
}

// A certificate bundle that cannot be read fails the network operation that needs it,
// naming the bundle, before anything is sent; it used to be dropped, so that every TLS
// connection then failed on its server's certificate instead. A later operation reads the
// bundle again. Checked in a fresh process, as above.
TEST(Fetch, ACertificateBundleThatCannotBeReadFailsTheOperationNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScratchRepo repo;
    repo.commit_all("root");
    repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main" });
    test_support::ScratchDir folder;
    // The three paths cover the outcomes: a file that is never created, one with certificate
    // markers around text that is no certificate, and one that loads.
    const std::string missing = folder.string() + "/missing.pem";
    const std::string damaged = folder.string() + "/damaged.pem";
    const std::string working = folder.string() + "/working.pem";
    std::ofstream(damaged) << "-----BEGIN CERTIFICATE-----\nnot a certificate\n-----END CERTIFICATE-----\n";
    std::ofstream(working) << R"(-----BEGIN CERTIFICATE-----
MIIBjjCCATWgAwIBAgIUN5UCHFAuwSxn1+TMx2dn60vlGqIwCgYIKoZIzj0EAwIw
HDEaMBgGA1UEAwwRbm9ybGEgdGVzdCBidW5kbGUwIBcNMjYxMjI3MTAwNjI1WhgP
MjEyNjEyMDMxMDA2MjVaMBwxGjAYBgNVBAMMEW5vcmxhIHRlc3QgYnVuZGxlMFkw
EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEBErNPOlMm8vnqhReIRIanqzvXQkM2pyH
AQt2bcPc9tD/O4LTlR0RrcjiWu/vyg7lpJrPlq92vJnHT0EoEGlsBKNTMFEwHQYD
VR0OBBYEFGhYijdGH+DtbSEN6ZQXO0Jq48E4MB8GA1UdIwQYMBaAFGhYijdGH+Dt
bSEN6ZQXO0Jq48E4MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIg
OPSpfyJR3hWGe87LI0z4Z6rM4BgajbN0ZsAiYjl1xiICIDZXO/sS0xNoR2FtxDyS
dMqyFS2xMBZk7pBKhYNGkV/k
-----END CERTIFICATE-----
)";
    // Prints one line per step with the whole error text, so the patterns below can tell the steps
    // apart by their label.
    auto report = [](const char* step, const Result<void>& result) {
        std::fprintf(stderr, "%s: %s\n", step, result ? "done" : result.error().to_string().c_str());
    };
    // All steps share one process, which is what shows that a failed load is not remembered: the
    // last fetch succeeds after two failures. The fetch error carries the remote's name in front
    // of the bundle error, while the push error begins with the bundle error itself.
    EXPECT_EXIT(
        {
            git::set_certificate_bundle_for_testing(missing);
            report("fetch", fetch(repo.path()));
            git::set_certificate_bundle_for_testing(damaged);
            report("push", git::commit::push(repo.path(), false));
            git::set_certificate_bundle_for_testing(working);
            report("fetch again", fetch(repo.path()));
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        // The child makes a scratch folder of its own.
        testing::AllOf(testing::ContainsRegex("fetch: fetch remote \"origin\": could not load the certificate bundle "
                                              "/[^ ]+/missing\\.pem: failed to load CA certificates"),
            testing::ContainsRegex(
                "push: could not load the certificate bundle /[^ ]+/damaged\\.pem: failed to load CA certificates"),
            testing::HasSubstr("fetch again: done")));
}
