#include "git/history.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <functional>

using namespace git::history;
using git_test::ScratchRepo;
using git_test::trim;

namespace {

std::vector<std::string> ids(const std::vector<HistoryCommitNode>& nodes)
{
    std::vector<std::string> out;
    for (const auto& node : nodes)
        out.push_back(node.id);
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

} // namespace

TEST(History, WalksFromHeadInTopologicalOrderLikeTheGitProgram)
{
    ScratchRepo repo;
    repo.commit_all("root");
    repo.git({ "checkout", "-q", "-b", "side" });
    repo.write("s.txt", "s\n");
    repo.commit_all("side one");
    repo.write("s.txt", "t\n");
    repo.commit_all("side two");
    repo.git({ "checkout", "-q", "main" });
    repo.write("m.txt", "m\n");
    repo.commit_all("main one");
    repo.git({ "merge", "-q", "--no-ff", "-m", "merge", "side" });
    repo.git({ "checkout", "-q", "-b", "unrelated", "main~1" });
    repo.commit_all("not reachable from main");
    repo.git({ "checkout", "-q", "main" });

    auto history = list_commit_history(repo.path(), 200);
    ASSERT_TRUE(history) << history.error().to_string();
    EXPECT_EQ(ids(*history), lines(repo.git({ "rev-list", "--topo-order", "HEAD" })));
    const HistoryCommitNode& merge = history->front();
    EXPECT_EQ(merge.summary, "merge");
    EXPECT_EQ(merge.short_id, merge.id.substr(0, 7));
    EXPECT_EQ(merge.author, git_test::kAuthorName);
    EXPECT_EQ(merge.parent_ids, lines(repo.git({ "rev-parse", "HEAD^1", "HEAD^2" })));

    auto limited = list_commit_history(repo.path(), 2);
    ASSERT_TRUE(limited);
    std::vector<std::string> all = ids(*history);
    EXPECT_EQ(ids(*limited), std::vector(all.begin(), all.begin() + 2));
    auto none = list_commit_history("/no/such/repo", 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

namespace {

// A commit at a fixed committer time (seconds since the epoch).
void commit_at(const ScratchRepo& repo, const std::string& message, int64_t time)
{
    auto output = git::run_git(repo.path(), { "commit", "-q", "--allow-empty", "-m", message },
        { { "GIT_COMMITTER_DATE", "@" + std::to_string(time) + " +0000" } });
    ASSERT_TRUE(output && output->success()) << message;
}

void merge_at(const ScratchRepo& repo, const std::string& branch, int64_t time)
{
    auto output = git::run_git(repo.path(), { "merge", "-q", "--no-ff", "-m", "merge " + branch, branch },
        { { "GIT_COMMITTER_DATE", "@" + std::to_string(time) + " +0000" } });
    ASSERT_TRUE(output && output->success()) << branch;
}

} // namespace

// Every page, from one commit to the whole history, must be the start of the order of
// `git rev-list --topo-order`, however the commit times relate to the graph.
TEST(History, PagesFollowTheGitProgramsTopologicalOrder)
{
    struct Case {
        const char* name;
        std::function<void(const ScratchRepo&)> build;
    };
    const Case cases[] = {
        { "branches interleaved in time, merged in turn",
            [](const ScratchRepo& repo) {
                commit_at(repo, "root", 1000);
                commit_at(repo, "m1", 2000);
                repo.git({ "branch", "side" });
                repo.git({ "branch", "other", "HEAD~1" });
                repo.git({ "checkout", "-q", "side" });
                commit_at(repo, "s1", 3000);
                repo.git({ "checkout", "-q", "main" });
                commit_at(repo, "m2", 4000);
                repo.git({ "branch", "late", "HEAD" });
                repo.git({ "checkout", "-q", "side" });
                commit_at(repo, "s2", 5000);
                repo.git({ "checkout", "-q", "other" });
                commit_at(repo, "o1", 6000);
                repo.git({ "checkout", "-q", "main" });
                merge_at(repo, "side", 7000);
                repo.git({ "checkout", "-q", "late" });
                commit_at(repo, "l1", 8000);
                repo.git({ "checkout", "-q", "main" });
                commit_at(repo, "m3", 9000);
                merge_at(repo, "other", 10000);
                merge_at(repo, "late", 11000);
                commit_at(repo, "m4", 12000);
            } },
        { "a side commit dated before the commit it builds on",
            [](const ScratchRepo& repo) {
                commit_at(repo, "root", 1000);
                commit_at(repo, "base", 5000);
                repo.git({ "checkout", "-q", "-b", "side" });
                commit_at(repo, "side one", 9000);
                commit_at(repo, "side two, clock behind", 2000);
                repo.git({ "checkout", "-q", "main" });
                merge_at(repo, "side", 10000);
                commit_at(repo, "tip", 11000);
            } },
    };
    for (const Case& c : cases) {
        ScratchRepo repo;
        c.build(repo);
        std::vector<std::string> expected = lines(repo.git({ "rev-list", "--topo-order", "HEAD" }));
        for (size_t limit = 1; limit <= expected.size() + 1; ++limit) {
            auto page = list_commit_history(repo.path(), static_cast<unsigned>(limit));
            ASSERT_TRUE(page) << c.name << ": " << page.error().to_string();
            std::vector<std::string> want(expected.begin(), expected.begin() + std::min(limit, expected.size()));
            EXPECT_EQ(ids(*page), want) << c.name << ", limit " << limit;
        }
    }
}

TEST(History, LabelsBranchesAndHead)
{
    ScratchRepo repo;
    repo.commit_all("one");
    repo.add_bare_remote("origin");
    repo.git({ "push", "-q", "origin", "main" });
    repo.git({ "fetch", "-q", "origin" });
    repo.git({ "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main" });
    repo.git({ "branch", "zeta" });
    repo.git({ "commit", "-q", "--allow-empty", "-m", "two\rjoined\n\nbody" });

    auto history = list_commit_history(repo.path(), 10);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 2u);
    EXPECT_EQ((*history)[0].labels, (std::vector<std::string> { "HEAD -> main", "main" }));
    EXPECT_EQ((*history)[0].summary, "twojoined");
    EXPECT_EQ((*history)[1].labels, (std::vector<std::string> { "origin/main", "zeta" }))
        << "the origin/HEAD alias is never a label";

    auto revision = current_history_revision(repo.path());
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->labels, (std::vector<std::string> { "main", "origin/main", "zeta" }));
    EXPECT_EQ(revision->head_label, "HEAD -> main");
    EXPECT_EQ(revision->head_id, trim(repo.git({ "rev-parse", "HEAD" })));

    repo.git({ "checkout", "-q", "--detach", "zeta" });
    history = list_commit_history(repo.path(), 10);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->front().labels, (std::vector<std::string> { "HEAD", "origin/main", "zeta" }));

    ScratchRepo empty;
    EXPECT_EQ(list_commit_history(empty.path(), 10), std::vector<HistoryCommitNode> {});
    EXPECT_EQ(current_history_revision(empty.path()), HistoryRevision {});
}

TEST(History, ChangedFilesOfACommit)
{
    ScratchRepo repo;
    repo.write("keep.txt", "a\nb\nc\nd\ne\nf\n");
    repo.write("gone.txt", "gone\n");
    repo.write("bin.dat", std::string("\x00\xff\x01", 3));
    std::string root = trim(repo.commit_all("root"));
    repo.git({ "mv", "keep.txt", "moved.txt" });
    repo.remove("gone.txt");
    repo.write("bin.dat", std::string("\x00\xfe\x01", 3));
    std::string second = trim(repo.commit_all("second"));

    auto root_files = list_commit_changed_files(repo.path(), root);
    ASSERT_TRUE(root_files);
    for (const auto& file : *root_files)
        EXPECT_EQ(file.status, CommitChangeStatus::Added) << file.path;

    auto files = list_commit_changed_files(repo.path(), second);
    ASSERT_TRUE(files);
    EXPECT_EQ(*files,
        (std::vector<CommitChangedFile> {
            { "bin.dat", std::nullopt, CommitChangeStatus::Modified },
            { "gone.txt", std::nullopt, CommitChangeStatus::Deleted },
            { "moved.txt", "keep.txt", CommitChangeStatus::Renamed },
        }));

    auto bad = list_commit_changed_files(repo.path(), "zzz");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().chain().front(), "invalid oid zzz");
    auto missing = list_commit_changed_files(repo.path(), std::string(40, 'a'));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().chain().front(), "find commit " + std::string(40, 'a'));
}

TEST(History, FileDiffOfACommit)
{
    ScratchRepo repo;
    repo.write("dir/a.txt", "one\n");
    repo.write("gone.txt", "gone\n");
    repo.write("bin.dat", std::string("\x00\xff\x01", 3));
    repo.commit_all("root");
    repo.write("dir/a.txt", "two\n");
    repo.remove("gone.txt");
    repo.write("bin.dat", std::string("\x00\xfe\x01", 3));
    std::string commit = trim(repo.commit_all("second"));

    auto text = load_commit_file_diff(repo.path(), commit, "dir\\a.txt");
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_EQ(text->file.path, "dir/a.txt");
    EXPECT_EQ(text->content_text, "two\n");
    EXPECT_EQ(text->binary_content, std::nullopt);
    EXPECT_EQ(text->patch, repo.git({ "show", "--format=", commit, "--", "dir/a.txt" }));

    auto binary = load_commit_file_diff(repo.path(), commit, "bin.dat");
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->patch, "");
    EXPECT_EQ(binary->content_text, "");
    EXPECT_EQ(binary->binary_content, std::string("\x00\xfe\x01", 3));

    auto deleted = load_commit_file_diff(repo.path(), commit, "gone.txt");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->file.status, CommitChangeStatus::Deleted);
    EXPECT_EQ(deleted->content_text, "");
    EXPECT_EQ(deleted->binary_content, std::nullopt);

    auto unchanged = load_commit_file_diff(repo.path(), commit, "nope.txt");
    ASSERT_FALSE(unchanged);
    EXPECT_EQ(unchanged.error().to_string(), "commit " + commit + " does not change path \"nope.txt\"");
}
