/*
 * Checks the history reader against the git program: the tests build scratch repositories, let git
 * produce the expected order, ids or patch, and compare that with what the reader returns. Small
 * histories are made with ordinary git commands, while those that need exact committer times or
 * many commits are described as data and sent to fast-import in one stream. The tests about
 * commit-graph files then write, outdate, split, replace or corrupt the graph beside the same
 * commits, so the right answer stays git's own order whatever the graph holds. Steps within a test
 * build on the repository state left by earlier ones, so their order matters.
 */
#include "git/history.h"

#include "git/commit_graph.h"

#include "tests/support/git/scratch_repo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <sys/stat.h>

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

// Splits at newlines without an empty entry for the final one: "a\nb\n" gives "a" and "b", because
// start reaches text.size() after the second newline. Empty lines in the middle are kept, and
// empty text gives an empty list.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // When the last line has no newline, end is npos and the length wraps to a huge number,
        // which substr cuts to what is left.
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
    // main~1 is "main one", the merge's first parent, so this commit shares history with main
    // without being an ancestor of it.
    repo.git({ "checkout", "-q", "-b", "unrelated", "main~1" });
    repo.commit_all("not reachable from main");
    // Both the reader and the rev-list below start from HEAD, so main has to be checked out again
    // first.
    repo.git({ "checkout", "-q", "main" });

    auto history = list_commit_history(repo.path(), 200);
    ASSERT_TRUE(history) << history.error().to_string();
    EXPECT_EQ(ids(*history), lines(repo.git({ "rev-list", "--topo-order", "HEAD" })));
    const HistoryCommitNode& merge = history->front();
    EXPECT_EQ(merge.summary, "merge");
    EXPECT_EQ(merge.short_id, merge.id.substr(0, 7));
    EXPECT_EQ(merge.author, git_test::kAuthorName);
    // Parent order counts: the first is the line that was merged into, the second the merged
    // branch.
    EXPECT_EQ(merge.parent_ids, lines(repo.git({ "rev-parse", "HEAD^1", "HEAD^2" })));

    auto limited = list_commit_history(repo.path(), 2);
    ASSERT_TRUE(limited);
    // A short page has to be a prefix of the longer one, so that raising the limit extends a list
    // and does not reorder it.
    std::vector<std::string> all = ids(*history);
    EXPECT_EQ(ids(*limited), std::vector(all.begin(), all.begin() + 2));
    // The path does not exist, so success here shows that a limit of 0 is answered without needing
    // a repository.
    auto none = list_commit_history("/no/such/repo", 0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

namespace {

// A commit of a test history, named by its message. Parents are commits named earlier
// in the same import, or revisions of the repository, first parent first.
struct TestCommit {
    // Serves as the commit message and as the key by which later commits refer to this one, so it
    // must be unique within an import.
    std::string name;
    int64_t time; // committer time, seconds since the epoch
    std::vector<std::string> parents;
};

// Adds `commits` (parents first) with one `git fast-import`, every commit with the empty
// tree; main ends at the last one. One process per history keeps the fixtures cheap.
void import_commits(const ScratchRepo& repo, const std::vector<TestCommit>& commits)
{
    // Maps a commit name to its fast-import mark, such as ":3", and a repository revision to its
    // full id; both forms are accepted after "from" and "merge".
    std::map<std::string, std::string> marks;
    std::vector<std::string> revisions;
    // A parent not seen so far is taken for a revision, which is why parents must come first: one
    // listed after its child would be handed to rev-parse and fail there.
    for (const TestCommit& commit : commits) {
        for (const std::string& parent : commit.parents) {
            if (!marks.contains(parent))
                revisions.push_back(parent);
        }
        // Revisions are added to the map only after this loop, so size() + 1 numbers the commits
        // 1, 2, 3 without gaps.
        marks.emplace(commit.name, ":" + std::to_string(marks.size() + 1));
    }
    // Revisions are resolved before the import starts, so "main" and "main~2" mean the branch as
    // it was, not as the stream moves it.
    if (!revisions.empty()) {
        std::vector<std::string> args { "rev-parse" };
        args.insert(args.end(), revisions.begin(), revisions.end());
        // rev-parse prints one line per argument in the same order, which pairs ids with
        // revisions; at() throws if a line is missing.
        const auto ids = lines(repo.git(args));
        for (size_t i = 0; i < revisions.size(); ++i)
            marks.emplace(revisions[i], ids.at(i));
    }
    std::string stream;
    for (const TestCommit& commit : commits) {
        // Without the reset, a commit that has no "from" line would continue from the commit
        // before it on the same branch in the stream instead of being a root.
        if (commit.parents.empty())
            stream += "reset refs/heads/main\n";
        stream += "commit refs/heads/main\nmark " + marks.at(commit.name) + "\n";
        // With no author line, fast-import uses the committer for both roles.
        stream += "committer Test Author <author@example.com> " + std::to_string(commit.time) + " +0000\n";
        // The number is the exact byte count of the message, so "root" becomes "data 4"; the
        // newline after it is not part of the message.
        stream += "data " + std::to_string(commit.name.size()) + "\n" + commit.name + "\n";
        // The first parent goes on "from" and the others on "merge" lines in their given order. In
        // the first paging case "merge side" has parents "m2" and "s2", giving "from :4" and
        // "merge :5".
        for (size_t i = 0; i < commit.parents.size(); ++i)
            stream += (i == 0 ? "from " : "merge ") + marks.at(commit.parents[i]) + "\n";
        stream += "\n";
    }
    // Without --force, fast-import refuses to move main to a commit that does not descend from its
    // present tip, so an import into a used repository has to build on main.
    FILE* pipe = ::popen(("git -C '" + repo.path() + "' fast-import --quiet").c_str(), "w");
    if (!pipe)
        throw std::runtime_error("cannot start git fast-import");
    const bool written = std::fwrite(stream.data(), 1, stream.size(), pipe) == stream.size();
    // pclose comes first in the condition so that it runs even after a short write; it also waits
    // for git to exit, so the commits exist when this function returns.
    if (::pclose(pipe) != 0 || !written)
        throw std::runtime_error("git fast-import failed");
}

// `count` commits in a line on top of `parent` (none for a new root), a second apart.
std::vector<TestCommit> line_of_commits(const std::string& name, int count, const std::string& parent, int64_t time)
{
    // line_of_commits("old", 40, "", 1000) gives "old 1" at time 1001 up to "old 40" at 1040. The
    // given parent applies to the first commit only; each later one names the commit before it.
    std::vector<TestCommit> out;
    for (int i = 1; i <= count; ++i) {
        std::vector<std::string> parents;
        if (i > 1)
            parents.push_back(out.back().name);
        else if (!parent.empty())
            parents.push_back(parent);
        out.push_back({ name + " " + std::to_string(i), time + i, std::move(parents) });
    }
    return out;
}

// Commits made after a graph was written: a branch from below the tip, dated before it.
void add_commits_after_graph(const ScratchRepo& repo, const std::string& branch, int64_t time)
{
    // The branch argument is just a prefix that keeps names distinct; the commits land on main.
    // main~2 and main are both resolved against the old tip, so main needs at least two
    // first-parent ancestors. The merge takes "two" as its first parent, which keeps the old main
    // on the first-parent line, while "one" at time 100 is older than the commits around it.
    import_commits(repo,
        {
            { branch + " one", 100, { "main~2" } },
            { branch + " two", time, { "main" } },
            { "merge " + branch, time + 100, { branch + " two", branch + " one" } },
        });
}

// Relative to the top of a bare repository, where the objects directory sits directly.
const std::string kGraphFile = "objects/info/commit-graph";

// One repository through the ways it can keep git's commit-graph, in turn: none, one file
// for everything, one file that misses the latest commits, a chain of two layers.
const std::vector<std::pair<const char*, std::function<void(const ScratchRepo&)>>> kGraphSteps = {
    { "no commit-graph", [](const ScratchRepo&) {} },
    { "commit-graph",
        [](const ScratchRepo& repo) {
            repo.git({ "commit-graph", "write", "--reachable" });
        } },
    { "commit-graph without the latest commits",
        [](const ScratchRepo& repo) { add_commits_after_graph(repo, "after", 30000); } },
    { "commit-graph chain",
        [](const ScratchRepo& repo) {
            // With the single file gone, the next write starts a chain whose first layer holds all
            // commits so far, including the three added by the previous step.
            repo.remove(kGraphFile);
            repo.git({ "commit-graph", "write", "--reachable", "--split" });
            add_commits_after_graph(repo, "later", 40000);
            // no-merge stops git from folding the three newest commits into the first layer, so
            // the chain really has two.
            repo.git({ "commit-graph", "write", "--reachable", "--split=no-merge" });
        } },
};

} // namespace

// Every page, from one commit to the whole history, must be the start of the order of
// `git rev-list --topo-order`, however the commit times relate to the graph.
TEST(History, PagesFollowTheGitProgramsTopologicalOrder)
{
    // The last commit listed becomes main and therefore HEAD, so each list must end with the
    // commit that reaches all the others.
    struct Case {
        const char* name;
        std::vector<TestCommit> commits;
    };
    // The dates are chosen to mislead a walk ordered by time. In the last case "merge side" has
    // parents "base" at 5000 and "side two, clock behind" at 2000: taking the newest first would
    // list "base" before it ever reached "side one", which is a child of "base".
    const Case cases[] = {
        { "branches interleaved in time, merged in turn",
            {
                { "root", 1000, {} },
                { "m1", 2000, { "root" } },
                { "s1", 3000, { "m1" } },
                { "m2", 4000, { "m1" } },
                { "s2", 5000, { "s1" } },
                { "o1", 6000, { "root" } },
                { "merge side", 7000, { "m2", "s2" } },
                { "l1", 8000, { "m2" } },
                { "m3", 9000, { "merge side" } },
                { "merge other", 10000, { "m3", "o1" } },
                { "merge late", 11000, { "merge other", "l1" } },
                { "m4", 12000, { "merge late" } },
            } },
        // The merged side line is walked first and reaches "base" while the first parent's
        // line, holding the early-dated child of "base", is still unread; nothing read
        // until well after "base" is dated as early.
        { "a commit dated before its parent, met only after that parent",
            {
                { "root", 3000, {} },
                { "base", 5000, { "root" } },
                { "x1", 6000, { "base" } },
                { "x2", 6100, { "x1" } },
                { "child of base, clock far behind", 2000, { "base" } },
                { "main 1", 9100, { "child of base, clock far behind" } },
                { "main 2", 9200, { "main 1" } },
                { "main 3", 9300, { "main 2" } },
                { "main 4", 9400, { "main 3" } },
                { "main 5", 9500, { "main 4" } },
                { "main 6", 9600, { "main 5" } },
                { "main 7", 9700, { "main 6" } },
                { "main 8", 9800, { "main 7" } },
                { "merge side", 20000, { "main 8", "x2" } },
                { "tip", 21000, { "merge side" } },
            } },
        { "an octopus merge of branches dated out of order",
            {
                { "root", 1000, {} },
                { "a one", 3000, { "root" } },
                { "a two", 3100, { "a one" } },
                { "b one", 500, { "root" } },
                { "b two", 3100, { "b one" } },
                { "c one", 3000, { "root" } },
                { "c two", 3100, { "c one" } },
                { "main one", 2000, { "root" } },
                { "octopus", 4000, { "main one", "a two", "b two", "c two" } },
                { "tip", 5000, { "octopus" } },
            } },
        { "a side commit dated before the commit it builds on",
            {
                { "root", 1000, {} },
                { "base", 5000, { "root" } },
                { "side one", 9000, { "base" } },
                { "side two, clock behind", 2000, { "side one" } },
                { "merge side", 10000, { "base", "side two, clock behind" } },
                { "tip", 11000, { "merge side" } },
            } },
    };
    for (const Case& c : cases) {
        // Each history gets its own repository, while the graph steps within it accumulate.
        ScratchRepo repo(git_test::RepoKind::Bare);
        import_commits(repo, c.commits);
        for (const auto& [graph, step] : kGraphSteps) {
            step(repo);
            const std::string name = std::string(c.name) + ", " + graph;
            // Asked again after each step, because two of the steps add commits and move HEAD.
            std::vector<std::string> expected = lines(repo.git({ "rev-list", "--topo-order", "HEAD" }));
            // Going one past the end checks that a limit larger than the history returns the whole
            // list. The first case has 12 commits, so its first step tries limits 1 to 13.
            for (size_t limit = 1; limit <= expected.size() + 1; ++limit) {
                auto page = list_commit_history(repo.path(), static_cast<unsigned>(limit));
                ASSERT_TRUE(page) << name << ": " << page.error().to_string();
                std::vector<std::string> want(expected.begin(), expected.begin() + std::min(limit, expected.size()));
                EXPECT_EQ(ids(*page), want) << name << ", limit " << limit;
            }
        }
    }
}

// With a commit-graph a page reads the commits it shows, not the history below them: it
// is read even when the older commits' objects are gone, which a walk over the whole
// history cannot do.
TEST(History, WithACommitGraphAPageReadsOnlyWhatItShows)
{
    namespace fs = std::filesystem;
    ScratchRepo repo(git_test::RepoKind::Bare);
    import_commits(repo, line_of_commits("old", 40, "", 1000));
    // Everything in the object store now belongs to the old commits.
    const fs::path objects = fs::path(repo.path()) / "objects";
    // Kept inside the repository so that the renames stay on one file system.
    const fs::path aside = fs::path(repo.path()) / "aside";
    // Paths relative to the objects directory, recorded before the new commits and the graph are
    // written, so hiding these files leaves both in place.
    std::vector<fs::path> old_objects;
    for (const auto& entry : fs::recursive_directory_iterator(objects)) {
        if (entry.is_regular_file())
            old_objects.push_back(fs::relative(entry.path(), objects));
    }
    import_commits(repo, line_of_commits("new", 10, "main", 5000));
    // Written while the old objects are still present, since git reads them to record their
    // commits.
    repo.git({ "commit-graph", "write", "--reachable" });
    auto hide_old_objects = [&](bool hide) {
        const fs::path& from = hide ? objects : aside;
        const fs::path& to = hide ? aside : objects;
        for (const fs::path& name : old_objects) {
            fs::create_directories(to / name.parent_path());
            fs::rename(from / name, to / name);
        }
    };

    // Eight commits stay clear of the hidden ones in both rounds. The first page runs from "new
    // 10" to "new 3"; the second holds the three added commits and "new 10" to "new 6".
    for (const char* graph : { "commit-graph", "commit-graph without the latest commits" }) {
        if (graph != std::string("commit-graph"))
            add_commits_after_graph(repo, "after", 30000);
        const auto expected = lines(repo.git({ "rev-list", "--topo-order", "--max-count=8", "HEAD" }));
        hide_old_objects(true);
        auto page = list_commit_history(repo.path(), 8);
        // The objects go back before the assertion, which may leave the test, and before the next
        // git command, which needs them.
        hide_old_objects(false);
        ASSERT_TRUE(page) << graph << ": " << page.error().to_string();
        EXPECT_EQ(ids(*page), expected) << graph;
    }
    // A graph kept from an earlier page is not used once its file is replaced or gone.
    const fs::path graph_path = fs::path(repo.path()) / kGraphFile;
    const std::string intact = repo.read(kGraphFile);
    // The rename puts a different file in place in one step instead of changing the old one's
    // bytes, so a reader that still has the old file open keeps its contents.
    auto replace_graph = [&](std::string bytes) {
        repo.write("objects/info/replacement", bytes);
        fs::rename(fs::path(repo.path()) / "objects/info/replacement", graph_path);
    };
    // With the old objects hidden, the page can succeed only through a usable graph, so the result
    // tells whether the graph was used.
    auto page_from_the_graph_alone = [&] {
        hide_old_objects(true);
        auto page = list_commit_history(repo.path(), 8);
        hide_old_objects(false);
        return page.has_value();
    };
    ASSERT_TRUE(page_from_the_graph_alone());
    std::string malformed = intact;
    malformed[0] = 'X';
    replace_graph(malformed);
    EXPECT_FALSE(page_from_the_graph_alone()) << "replaced by a malformed graph: the whole walk, which fails here";
    replace_graph(intact);
    EXPECT_TRUE(page_from_the_graph_alone()) << "replaced by an intact one again";
    repo.remove(kGraphFile);
    EXPECT_FALSE(page_from_the_graph_alone()) << "removed";

    hide_old_objects(true);
    // Turning the graph off forces git through the commit objects themselves. Its failure confirms
    // that the earlier failures come from the hidden objects.
    const bool whole_walk_works = repo.git_result({ "-c", "core.commitGraph=false", "rev-list", "HEAD" }).success();
    hide_old_objects(false);
    EXPECT_FALSE(whole_walk_works) << "the fixture hides commits the whole walk needs";
}

namespace {

std::uint64_t read_be(const std::string& bytes, size_t at, size_t width)
{
    // Commit-graph numbers are stored with the highest byte first, so the bytes 00 00 01 02 read
    // as 258. The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended
    // over the higher bits.
    std::uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

void write_be(std::string& bytes, size_t at, size_t width, std::uint64_t value)
{
    // Fills from the last byte backwards, taking the lowest eight bits each time; bits that do not
    // fit in the width are dropped and the string keeps its size.
    for (size_t i = width; i-- > 0; value >>= 8)
        bytes[at + i] = static_cast<char>(value & 0xFF);
}

// Where the chunk `id` starts in a commit-graph file.
size_t chunk_start(const std::string& file, std::string_view id)
{
    // The table of chunks starts after the 8-byte header, and each entry is a 4-byte id followed
    // by an 8-byte offset. The third entry is thus at 32 with its offset at 36.
    for (size_t entry = 8; entry + 12 <= file.size(); entry += 12) {
        if (file.compare(entry, 4, id) == 0)
            return static_cast<size_t>(read_be(file, entry + 4, 8));
    }
    throw std::runtime_error("no chunk " + std::string(id));
}

} // namespace

// A commit-graph comes with the repository: one that breaks its format or contradicts
// itself is ignored, and the history is still git's order.
TEST(History, AMalformedCommitGraphIsNotTrusted)
{
    // That is 20 + 4 + 4 + 8 bytes, so the first parent is at 20 and the level at 28 within a
    // record.
    constexpr size_t kData = 36; // one commit's record: tree, two parents, level and time
    struct Case {
        const char* name;
        std::function<void(std::string&)> corrupt;
        // Whether parse is expected to accept the bytes. Some contradictions pass the parser, and
        // for those the history must still come out right.
        bool parses;
    };
    // In "chunk past the end", 8 + 4 is the offset field of the first table entry. In "parent
    // outside the graph", the first record's first parent becomes position 0x00FFFFFF, while the
    // graph holds six commits.
    const Case cases[] = {
        { "intact", [](std::string&) {}, true },
        { "cut short", [](std::string& g) { g.resize(g.size() / 2); }, false },
        { "wrong signature", [](std::string& g) { g[0] = 'X'; }, false },
        { "chunk past the end", [](std::string& g) { write_be(g, 8 + 4, 8, 1u << 30); }, false },
        { "ids out of order",
            [](std::string& g) {
                // Ids are 20 bytes each and must rise, since lookups search them by halving;
                // exchanging the first two breaks that.
                size_t ids = chunk_start(g, "OIDL");
                std::swap_ranges(g.begin() + long(ids), g.begin() + long(ids) + 20, g.begin() + long(ids) + 20);
            },
            false },
        { "two equal ids",
            [](std::string& g) {
                size_t ids = chunk_start(g, "OIDL");
                std::copy_n(g.begin() + long(ids), 20, g.begin() + long(ids) + 20);
            },
            false },
        { "the first id counted with the next first byte",
            [](std::string& g) {
                // Entry b of this table counts the ids whose first byte is at most b. With first
                // bytes 0x12 and 0x40, entries 0x12 to 0x3F hold 1 and are set to 0, so the counts
                // still never fall and the total is still right; only comparing them with the ids
                // shows the error. The first two ids must differ in their first byte, or the loop
                // changes nothing.
                size_t fanout = chunk_start(g, "OIDF");
                auto first_byte = static_cast<unsigned char>(g[chunk_start(g, "OIDL")]);
                for (size_t b = first_byte; b < 256 && read_be(g, fanout + 4 * b, 4) == 1; ++b)
                    write_be(g, fanout + 4 * b, 4, 0);
            },
            false },
        { "parent outside the graph", [](std::string& g) { write_be(g, chunk_start(g, "CDAT") + 20, 4, 0x00FFFFFF); },
            true },
        { "octopus edge list without an end",
            [](std::string& g) {
                // The octopus has three parents, so this chunk lists the second and third as two
                // 4-byte entries, 8 bytes in all. The top bit marks the last entry, and clearing
                // it in both leaves the list without an end.
                size_t edges = chunk_start(g, "EDGE");
                for (size_t at = edges; at + 4 <= chunk_start(g, "EDGE") + 8; at += 4)
                    g[at] = static_cast<char>(g[at] & 0x7F);
            },
            true },
        { "every level 1",
            [](std::string& g) {
                size_t data = chunk_start(g, "CDAT");
                // The last of the 256 cumulative counts is the total number of commits.
                size_t count = static_cast<size_t>(read_be(g, chunk_start(g, "OIDF") + 255 * 4, 4));
                for (size_t i = 0; i < count; ++i) {
                    size_t level = data + i * kData + 28;
                    // The level takes the upper 30 bits and the lower two belong to the commit
                    // time, so those are kept. A child must have a higher level than its parents,
                    // which equal levels contradict.
                    write_be(g, level, 4, (1u << 2) | (read_be(g, level, 4) & 3));
                }
            },
            true },
    };
    // The three-parent merge is needed for the graph to have an EDGE chunk at all; chunk_start
    // would throw without it.
    ScratchRepo repo(git_test::RepoKind::Bare);
    import_commits(repo,
        {
            { "root", 1000, {} },
            { "a", 500, { "root" } },
            { "b", 500, { "root" } },
            { "main", 2000, { "root" } },
            { "octopus", 4000, { "main", "a", "b" } },
            { "tip", 5000, { "octopus" } },
        });
    repo.git({ "commit-graph", "write", "--reachable" });
    const std::string graph_path = repo.path() + "/" + kGraphFile;
    const std::string intact = repo.read(kGraphFile);
    // Taken with the graph switched off, and once for all cases, because they change the graph
    // file but not the commits.
    const auto expected = lines(repo.git({ "-c", "core.commitGraph=false", "rev-list", "--topo-order", "HEAD" }));

    for (const Case& c : cases) {
        std::string graph = intact;
        c.corrupt(graph);
        EXPECT_EQ(git::commit_graph::CommitGraph::parse({ graph }).has_value(), c.parses) << c.name;
        ::chmod(graph_path.c_str(), 0644);
        // Writing in place needs the chmod above, since git leaves the graph file read-only.
        repo.write(kGraphFile, graph);
        // One commit, part of the history, and more than its six commits.
        for (unsigned limit : { 1u, 3u, 100u }) {
            auto page = list_commit_history(repo.path(), limit);
            ASSERT_TRUE(page) << c.name << ": " << page.error().to_string();
            std::vector<std::string> want(
                expected.begin(), expected.begin() + std::min<size_t>(limit, expected.size()));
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
    // Moves main one commit ahead of origin/main and zeta. The message also checks the summary:
    // the carriage return is dropped, which joins the two words, and the body is left out.
    repo.git({ "commit", "-q", "--allow-empty", "-m", "two\rjoined\n\nbody" });

    auto history = list_commit_history(repo.path(), 10);
    ASSERT_TRUE(history);
    ASSERT_EQ(history->size(), 2u);
    // Sorting by bytes puts "HEAD -> main" first, as capitals come before small letters.
    EXPECT_EQ((*history)[0].labels, (std::vector<std::string> { "HEAD -> main", "main" }));
    EXPECT_EQ((*history)[0].summary, "twojoined");
    EXPECT_EQ((*history)[1].labels, (std::vector<std::string> { "origin/main", "zeta" }))
        << "the origin/HEAD alias is never a label";

    auto revision = current_history_revision(repo.path());
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->labels, (std::vector<std::string> { "main", "origin/main", "zeta" }));
    EXPECT_EQ(revision->head_label, "HEAD -> main");
    EXPECT_EQ(revision->head_id, trim(repo.git({ "rev-parse", "HEAD" })));

    // zeta points at the older commit, so "two" is no longer reachable and "one" comes first. A
    // detached HEAD is labelled without an arrow.
    repo.git({ "checkout", "-q", "--detach", "zeta" });
    history = list_commit_history(repo.path(), 10);
    ASSERT_TRUE(history);
    EXPECT_EQ(history->front().labels, (std::vector<std::string> { "HEAD", "origin/main", "zeta" }));

    // A repository without commits is not an error; comparing the result with a plain value also
    // requires it to have succeeded.
    ScratchRepo empty;
    EXPECT_EQ(list_commit_history(empty.path(), 10), std::vector<HistoryCommitNode> {});
    EXPECT_EQ(current_history_revision(empty.path()), HistoryRevision {});
}

TEST(History, ChangedFilesOfACommit)
{
    ScratchRepo repo;
    repo.write("keep.txt", "a\nb\nc\nd\ne\nf\n");
    repo.write("gone.txt", "gone\n");
    // The length is given because the data starts with a zero byte, at which a plain literal would
    // end. That byte also makes git treat the file as binary.
    repo.write("bin.dat", std::string("\x00\xff\x01", 3));
    std::string root = trim(repo.commit_all("root"));
    repo.git({ "mv", "keep.txt", "moved.txt" });
    repo.remove("gone.txt");
    repo.write("bin.dat", std::string("\x00\xfe\x01", 3));
    std::string second = trim(repo.commit_all("second"));

    // A root commit has no parent to compare with, so its files count as added.
    auto root_files = list_commit_changed_files(repo.path(), root);
    ASSERT_TRUE(root_files);
    for (const auto& file : *root_files)
        EXPECT_EQ(file.status, CommitChangeStatus::Added) << file.path;

    auto files = list_commit_changed_files(repo.path(), second);
    ASSERT_TRUE(files);
    // The rename is a single entry under the new path, with no separate deletion of keep.txt, and
    // only that entry has an old path.
    EXPECT_EQ(*files,
        (std::vector<CommitChangedFile> {
            { "bin.dat", std::nullopt, CommitChangeStatus::Modified },
            { "gone.txt", std::nullopt, CommitChangeStatus::Deleted },
            { "moved.txt", "keep.txt", CommitChangeStatus::Renamed },
        }));

    // Text that is not an id and a well-formed id with no commit behind it fail at different
    // stages, each with its own message.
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

    // The backslash path finds the file, and the result reports it with the slash that git stores.
    auto text = load_commit_file_diff(repo.path(), commit, "dir\\a.txt");
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_EQ(text->file.path, "dir/a.txt");
    EXPECT_EQ(text->content_text, "two\n");
    EXPECT_EQ(text->binary_content, std::nullopt);
    // The empty format drops the commit header from git's output, leaving just the patch to
    // compare.
    EXPECT_EQ(text->patch, repo.git({ "show", "--format=", commit, "--", "dir/a.txt" }));

    auto binary = load_commit_file_diff(repo.path(), commit, "bin.dat");
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->patch, "");
    EXPECT_EQ(binary->content_text, "");
    // The bytes are those after the commit, with 0xFE where the parent had 0xFF.
    EXPECT_EQ(binary->binary_content, std::string("\x00\xfe\x01", 3));

    // A deleted file has no content after the commit, so the text is empty and the binary content
    // is absent rather than an empty string.
    auto deleted = load_commit_file_diff(repo.path(), commit, "gone.txt");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->file.status, CommitChangeStatus::Deleted);
    EXPECT_EQ(deleted->content_text, "");
    EXPECT_EQ(deleted->binary_content, std::nullopt);

    // A path the commit leaves alone is an error, not an empty diff.
    auto unchanged = load_commit_file_diff(repo.path(), commit, "nope.txt");
    ASSERT_FALSE(unchanged);
    EXPECT_EQ(unchanged.error().to_string(), "commit " + commit + " does not change path \"nope.txt\"");
}

// History pages are read through a handle kept between calls: each page after a change
// made by git on the command line is the page git itself gives then.
TEST(History, PagesFollowChangesMadeByGitBetweenThem)
{
    ScratchRepo repo;
    for (int i = 0; i < 5; ++i) {
        repo.write("a.txt", std::to_string(i) + "\n");
        repo.commit_all("commit " + std::to_string(i));
    }
    // The graph covers these five commits, so the commits made below start out missing from it.
    repo.git({ "commit-graph", "write", "--reachable" });
    // A failed ASSERT leaves only this lambda, so the remaining changes still run and are checked.
    auto page_is_gits = [&](const char* after) {
        auto page = list_commit_history(repo.path(), 200);
        ASSERT_TRUE(page) << after << ": " << page.error().to_string();
        EXPECT_EQ(ids(*page), lines(repo.git({ "rev-list", "--topo-order", "HEAD" }))) << after;
        auto revision = current_history_revision(repo.path());
        ASSERT_TRUE(revision) << after;
        EXPECT_EQ(revision->head_id.value_or("") + "\n", repo.git({ "rev-parse", "HEAD" })) << after;
    };
    // Reads once before any change, so that later pages meet whatever was kept from this one.
    page_is_gits("the first page");
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "a commit", [&] { repo.write("b.txt", "b\n"), repo.commit_all("on top"); } },
        { "a branch switch",
            [&] {
                // HEAD is "on top" here, so HEAD~3 is "commit 2".
                repo.git({ "checkout", "-q", "-b", "side", "HEAD~3" });
                repo.write("s.txt", "s\n");
                repo.commit_all("side");
            } },
        { "repack -ad",
            [&] {
                // Packs the objects anew and deletes the files that held them, so anything still
                // relying on the old files has to find the new pack.
                repo.git({ "repack", "-q", "-a", "-d" });
            } },
        { "a commit after the repack", [&] { repo.write("c.txt", "c\n"), repo.commit_all("after repack"); } },
        { "gc",
            [&] {
                repo.git({ "gc", "-q", "--prune=now" });
            } },
        { "a switch back and a merge",
            [&] {
                repo.git({ "checkout", "-q", "main" });
                repo.git({ "merge", "-q", "--no-ff", "-m", "merge side", "side" });
            } },
        { "a reset below the graph",
            [&] {
                // From the merge, HEAD~2 is "commit 4", so the graph now also holds commits that
                // HEAD no longer reaches.
                repo.git({ "reset", "-q", "--hard", "HEAD~2" });
            } },
    };
    for (const auto& [name, change] : changes) {
        change();
        page_is_gits(name);
    }
}
