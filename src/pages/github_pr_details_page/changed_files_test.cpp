/*
 * Pins down the Changes tab's page-free logic, mostly with tables of inputs and expected results:
 * status texts, the sidebar's path tree, diff refs, file sides, the binary test and the commit
 * filter. The content search needs more, so its tests share a fixture whose fetcher stands in for
 * the backend: it logs the repository, path and ref asked for and answers from a map. Searches
 * within one test share one text cache, so the log shows which texts had to be fetched again. The
 * clone test also builds a git repository, to tell committed text from the working tree.
 */
#include "pages/github_pr_details_page/changed_files.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/git/scratch_repo.h"

namespace workspace::github_pr_details_page {
namespace {

// Matching ignores case and surrounding blanks, and a text outside the known words, even an empty
// one, falls back to a modification. So "copied" counts as modified, not as added.
TEST(ChangedFiles, StatusTextsMapToOneStatus)
{
    const std::pair<std::string_view, FileStatus> cases[] = {
        { "added", FileStatus::Added },
        { " Added ", FileStatus::Added },
        { "removed", FileStatus::Deleted },
        { "DELETED", FileStatus::Deleted },
        { "Renamed ", FileStatus::Renamed },
        { "modified", FileStatus::Modified },
        { "changed", FileStatus::Modified },
        { "copied", FileStatus::Modified },
        { "", FileStatus::Modified },
    };
    // The quotes in the message keep blanks and the empty text visible when a case fails.
    for (const auto& [text, status] : cases)
        EXPECT_EQ(map_file_status(text), status) << "'" << text << "'";

    // The capital and the trailing blank show that the status is normalised before the previous
    // name is decided on; comparing the raw text would drop "a.md".
    auto renamed = file_from_api({ .filename = "b.md", .status = "Renamed ", .previous_filename = "a.md" });
    EXPECT_EQ(renamed->previous_path, "a.md");
    EXPECT_EQ(status_letter(renamed->status), 'R');
    // Only a rename keeps the previous name; a nameless file is still listed.
    auto modified = file_from_api({ .filename = "", .status = "modified", .previous_filename = "x" });
    EXPECT_EQ(modified->path, "unknown");
    EXPECT_FALSE(modified->previous_path);
}

// The rows as "depth:label" (a "+" after an expanded directory), top to bottom.
std::vector<std::string> rows(const std::vector<kit::TreeItem>& items, int depth = 0)
{
    // Depth first: a row, then its children one level deeper. Children are listed under a closed
    // directory too, which is why the case that opens "lib" still expects "1:z.md" below "0:docs".
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(std::to_string(depth) + ":" + item.label + (item.expanded ? "+" : ""));
        auto children = rows(item.children, depth + 1);
        out.insert(out.end(), children.begin(), children.end());
    }
    return out;
}

TEST(ChangedFiles, PathTreeOrdersDirectoriesFirstThenNamesByBytes)
{
    // Without an `expanded` set the directories all open. `first_file` is the first file in row
    // order, not in input order: the first case passes "src/b.rs" first but expects "src/a/x.rs".
    // No paths give no first file.
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::set<std::string>> expanded;
        std::vector<std::string> rows;
        std::optional<std::string> first_file;
    };
    // The bytes behind the expected order: "-" is 0x2D, "." 0x2E, "B" 0x42, "_" 0x5F and "a" 0x61.
    // So "B.txt" leads and "a-b", "a.b", "a_b" follow in that order; a sort that ignores case
    // would fail here.
    const Case cases[] = {
        { { "src/b.rs", "src/a/x.rs", "README.md", "Cargo.toml" }, std::nullopt,
            { "0:src+", "1:a+", "2:x.rs", "1:b.rs", "0:Cargo.toml", "0:README.md" }, "src/a/x.rs" },
        // A directory comes first even when its name sorts later.
        { { "a.txt", "z/a.txt" }, std::nullopt, { "0:z+", "1:a.txt", "0:a.txt" }, "z/a.txt" },
        // Byte order: capitals first; a prefix before its extensions.
        { { "a_b", "a.b", "B.txt", "a-b", "a" }, std::nullopt, { "0:B.txt", "0:a", "0:a-b", "0:a.b", "0:a_b" },
            "B.txt" },
        // A node both file and directory counts after what it holds.
        { { "a", "a/b" }, std::nullopt, { "0:a+", "1:b" }, "a/b" },
        // Empty components are kept.
        { { "a//b" }, std::nullopt, { "0:a+", "1:+", "2:b" }, "a//b" },
        // With an expansion set only the named directories open.
        { { "lib/deep/x.c", "lib/y.c", "docs/z.md" }, std::set<std::string> { "lib" },
            { "0:docs", "1:z.md", "0:lib+", "1:deep", "2:x.c", "1:y.c" }, "docs/z.md" },
        { {}, std::nullopt, {}, std::nullopt },
    };
    for (const Case& c : cases) {
        PathTree tree = build_path_tree_items_with_expansion(c.paths, c.expanded);
        EXPECT_EQ(rows(tree.items), c.rows) << c.paths.size() << " paths";
        EXPECT_EQ(tree.first_file, c.first_file);
    }
    // Labels are single path components and can repeat, as "a.txt" does above, so rows need the
    // full path to be told apart. The steps down are src, a, x.rs.
    PathTree tree = build_path_tree_items_with_expansion({ "src/a/x.rs" }, std::nullopt);
    EXPECT_EQ(tree.items[0].children[0].children[0].id, "src/a/x.rs") << "ids are full paths";
}

TEST(ChangedFiles, DiffRefsReadEachSideFromItsRepository)
{
    // The shas are named by role, so a mix-up shows in the failed refs. The blanks around "mb"
    // check that refs are trimmed before use.
    api::GithubPullRequestDetails details;
    details.repository = { "acme", "widgets" };
    details.merge_base_sha = " mb ";
    details.base_sha = "base";
    details.head_sha = "head";
    api::GithubPullRequestDetails fork = details;
    fork.head_repository = api::GithubRepository { "mira", "widgets-fork" };
    api::GithubPullRequestDetails no_merge_base = details;
    no_merge_base.merge_base_sha = "  ";
    api::GithubPullRequestDetails no_head = details;
    no_head.head_sha = "";
    std::map<std::string, api::GithubPullRequestCommit> commits;
    // The blank parent of "c2" must count as missing. Its base is then the pull request's base
    // commit "base", not the merge base "mb".
    commits["c1"] = { .sha = "c1", .parent_sha = "p1" };
    commits["c2"] = { .sha = "c2", .parent_sha = " " };

    using Refs = GithubPrDiffRefs;
    struct Case {
        const char* name;
        std::optional<api::GithubPullRequestDetails> details;
        std::optional<std::string> filter;
        std::optional<Refs> refs;
    };
    // With a known commit as filter both sides come from the head repository, so "c1" is compared
    // with "p1" inside mira/widgets-fork. An unknown sha such as "zz" is no error: the result is
    // that of the whole pull request. A blank head leaves nothing to compare, hence no refs.
    const Case cases[] = {
        { "same repository", details, std::nullopt, Refs { "acme", "widgets", "mb", "acme", "widgets", "head" } },
        { "fork", fork, std::nullopt, Refs { "acme", "widgets", "mb", "mira", "widgets-fork", "head" } },
        { "commit with parent", fork, "c1", Refs { "mira", "widgets-fork", "p1", "mira", "widgets-fork", "c1" } },
        { "commit without parent", details, "c2", Refs { "acme", "widgets", "base", "acme", "widgets", "c2" } },
        { "unknown commit", details, "zz", Refs { "acme", "widgets", "mb", "acme", "widgets", "head" } },
        { "blank merge base", no_merge_base, std::nullopt,
            Refs { "acme", "widgets", "base", "acme", "widgets", "head" } },
        { "blank head", no_head, std::nullopt, std::nullopt },
        { "no details", std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_diff_refs(c.details, commits, c.filter), c.refs) << c.name;
}

TEST(ChangedFiles, SidesFollowTheStatus)
{
    using Sides = FileSides;
    // A side that does not exist has no path. A rename reads its base under the old name; when
    // that name is absent, the current one serves both sides, as in the last row.
    const std::pair<GithubPrFileDiff, Sides> cases[] = {
        { { "a.rs", std::nullopt, FileStatus::Added }, Sides { std::nullopt, "a.rs" } },
        { { "a.rs", std::nullopt, FileStatus::Deleted }, Sides { "a.rs", std::nullopt } },
        { { "a.rs", std::nullopt, FileStatus::Modified }, Sides { "a.rs", "a.rs" } },
        { { "b.rs", "a.rs", FileStatus::Renamed }, Sides { "a.rs", "b.rs" } },
        { { "b.rs", std::nullopt, FileStatus::Renamed }, Sides { "b.rs", "b.rs" } },
    };
    for (const auto& [file, sides] : cases)
        EXPECT_EQ(file_sides(file), sides) << file.path;
}

TEST(ChangedFiles, BinaryTestReadsOnlyTheFirstKilobyte)
{
    // Longer than the 1,024-byte window, so a NUL can be put on either side of its end: offset
    // 1200 goes unseen, offset 1000 makes the file binary.
    const std::string text(1500, 'a');
    std::string late_nul = text;
    late_nul[1200] = '\0';
    std::string early_nul = text;
    early_nul[1000] = '\0';
    // "€" is three bytes; its first two end the 1,024-byte window.
    std::string cut = std::string(1022, 'a') + "\xE2\x82\xAC" + std::string(100, 'b');
    // 0xFF cannot occur in UTF-8, and at offset 2 it lies well inside the window.
    std::string invalid = "ab\xFF" + text;
    struct Case {
        const char* name;
        std::string path;
        std::optional<std::string> bytes;
        bool preview;
        bool image;
    };
    // The name counts as well as the bytes. "lib.so" gets the binary mark with text bytes and even
    // with none fetched, while "notes.txt" without bytes gets no preview, as nothing speaks
    // against text yet.
    const Case cases[] = {
        { "text", "notes.txt", text, false, false },
        { "NUL after the window", "notes.txt", late_nul, false, false },
        { "NUL in the window", "notes.txt", early_nul, true, false },
        { "character cut by the window's end", "notes.txt", cut, false, false },
        { "invalid UTF-8", "notes.txt", invalid, true, false },
        { "image bytes", "logo.png", std::string("\x89PNG\r\n\x1a\n", 8), true, true },
        { "binary name with text bytes", "lib.so", text, true, false },
        { "binary name, not fetched", "lib.so", std::nullopt, true, false },
        { "text name, not fetched", "notes.txt", std::nullopt, false, false },
    };
    for (const Case& c : cases) {
        auto preview = build_binary_preview(c.path, c.bytes);
        EXPECT_EQ(preview.has_value(), c.preview) << c.name;
        // Testing `preview` first makes a missing preview count as "no image" and keeps the member
        // access from touching an empty result.
        EXPECT_EQ(preview && preview->image, c.image) << c.name;
    }
    // The 1,023 letters put 0xFF on the window's last byte. It cannot begin a character, so it is
    // not excused the way the first two bytes of "€" are.
    EXPECT_TRUE(looks_binary(std::string(1023, 'a') + "\xFF" + "xx")) << "an invalid last byte is not a cut character";
}

TEST(ChangedFiles, CommitEntriesMatchShaSubjectAndLogin)
{
    // The first message opens with an empty line and an indent, so its label must be the first
    // line with text, trimmed and without the body. The second has a blank message and no author,
    // which exercises both fallbacks: the label "No commit message" and the login "unknown".
    std::vector<api::GithubPullRequestCommit> commits = {
        { .sha = "2f22765d04931a078909145ca628d2264c852d7d",
            .message = "\n  Fix retry Budget\n\nbody",
            .author = api::GithubPullRequestCommitUser { .login = "Mira-Dev" } },
        { .sha = "1a954628a960aaef81d7b2d4521929579f3541e6", .message = " \n " },
    };
    // The filter's sha is padded with blanks and must still select its commit. That is entry 2,
    // since "All changes" takes entry 0.
    auto items = commit_select_items(commits, std::string(" 1a954628a960aaef81d7b2d4521929579f3541e6 "));
    // Fatal, because the checks below index the entries directly.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "All changes");
    EXPECT_EQ(items[1].label, "Fix retry Budget");
    EXPECT_EQ(items[2].label, "No commit message");
    EXPECT_FALSE(items[0].selected);
    EXPECT_TRUE(items[2].selected);
    EXPECT_TRUE(commit_select_items(commits, std::nullopt)[0].selected);

    struct Case {
        std::string_view query;
        std::vector<bool> matches; // All changes, first, second
    };
    // "FIX" and "mira-dev" differ in case from the commit's own text, and " all " matches once
    // trimmed. A query of blanks alone behaves like an empty one and keeps the whole list.
    const Case cases[] = {
        { "", { true, true, true } },
        { "   ", { true, true, true } },
        { "2f22765", { false, true, false } },
        { "FIX", { false, true, false } },
        { "mira-dev", { false, true, false } },
        { "unknown", { false, false, true } },
        { " all ", { true, false, false } },
        { "1a954628a960aaef81d7b2d4521929579f3541e6", { false, false, true } },
    };
    for (const Case& c : cases)
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].matches(c.query), c.matches[i]) << "'" << c.query << "' entry " << i;
}

class TreeSearch : public ::testing::Test {
protected:
    // The files are copied into the input but the text cache is shared, so a second input built in
    // the same test sees what an earlier search fetched. The viewer's cache, the clone path and
    // the cancel flag stay empty until a test sets them.
    TreeSearchInput input(std::string query, std::vector<std::string> scope)
    {
        TreeSearchInput in;
        in.query = std::move(query);
        in.scope = std::move(scope);
        in.files = files;
        in.search_texts = texts;
        in.refs = GithubPrDiffRefs { "acme", "widgets", "base", "mira", "fork", "head" };
        return in;
    }
    // The returned function captures `this`, so it must not outlive the fixture.
    FileTextFetcher fetcher()
    {
        return [this](std::string_view owner, std::string_view repo, std::string_view path,
                   std::string_view ref) -> api::ApiResult<std::optional<std::string>> {
            // Logged before the outcome is decided, so a failed read shows up in `calls` too.
            calls.push_back(
                std::string(owner) + "/" + std::string(repo) + ":" + std::string(path) + "@" + std::string(ref));
            if (path == "broken.rs")
                return std::unexpected(api::ApiCallError(Error("boom")));
            // Runs while a fetch is under way, which lets a test cancel at a known moment. The
            // text is still returned afterwards.
            if (on_fetch)
                on_fetch();
            // Keyed by path and ref. A key that is missing means the backend has no such file,
            // which is not an error.
            auto it = remote.find(std::string(path) + "@" + std::string(ref));
            return it == remote.end() ? std::nullopt : std::optional(it->second);
        };
    }

    std::map<std::string, GithubPrFileDiff> files = {
        { "added.rs", { "added.rs", std::nullopt, FileStatus::Added } },
        { "broken.rs", { "broken.rs", std::nullopt, FileStatus::Modified } },
        { "cached.rs", { "cached.rs", std::nullopt, FileStatus::Modified } },
        { "gone.rs", { "gone.rs", std::nullopt, FileStatus::Deleted } },
    };
    // The two sides of "gone.rs" differ: just the base holds "needle", so reading the head would
    // lose the match.
    std::map<std::string, std::string> remote = {
        { "added.rs@head", "fn Needle() {}" },
        { "gone.rs@base", "old needle" },
        { "gone.rs@head", "unused" },
    };
    std::shared_ptr<SearchTextCache> texts = std::make_shared<SearchTextCache>();
    std::vector<std::string> calls;
    std::function<void()> on_fetch;
};

TEST_F(TreeSearch, SearchesOneSideOfEachFileAndKeepsFetchedTexts)
{
    auto in = input("needle", { "added.rs", "broken.rs", "cached.rs", "gone.rs" });
    // Only the head text matches, and only when case is ignored; the query itself must already be
    // lower-cased.
    in.file_contents["cached.rs"] = { "no match", "has NEEDLE" };
    auto result = perform_tree_text_search(in, fetcher());
    EXPECT_EQ(result.matches, (std::set<std::string> { "added.rs", "cached.rs", "gone.rs" }));
    // One unreadable file does not fail the search: "broken.rs" is left out of the matches and the
    // rest still count.
    EXPECT_FALSE(result.error);
    // The head of a changed file in the head repository, the base of a removed one in the
    // base repository; the viewer's cache is read, not fetched.
    EXPECT_EQ(calls,
        (std::vector<std::string> {
            "mira/fork:added.rs@head", "mira/fork:broken.rs@head", "acme/widgets:gone.rs@base" }));

    // The same input is searched again with another query, so the texts kept by the first run are
    // in play. A failed read leaves nothing in the cache, which is why "broken.rs" is asked for
    // again.
    calls.clear();
    in.query = "old";
    auto again = perform_tree_text_search(in, fetcher());
    EXPECT_EQ(again.matches, (std::set<std::string> { "gone.rs" }));
    EXPECT_EQ(calls, (std::vector<std::string> { "mira/fork:broken.rs@head" })) << "only the failed read again";
}

TEST_F(TreeSearch, StopsBetweenFilesOnceCancelled)
{
    auto in = input("needle", { "added.rs", "gone.rs" });
    in.cancel = std::make_shared<std::atomic<bool>>(false);
    // The flag is raised during the fetch of "added.rs". That fetch completes, and the stop comes
    // before "gone.rs", hence one call.
    on_fetch = [&] { in.cancel->store(true); };
    auto result = perform_tree_text_search(in, fetcher());
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(calls.size(), 1u);
    // What it fetched serves the next search.
    calls.clear();
    // A new input carries no cancel flag, and "added.rs" is answered from the shared cache.
    on_fetch = nullptr;
    auto next = perform_tree_text_search(input("needle", { "added.rs", "gone.rs" }), fetcher());
    EXPECT_EQ(next.matches, (std::set<std::string> { "added.rs", "gone.rs" }));
    EXPECT_EQ(calls, (std::vector<std::string> { "acme/widgets:gone.rs@base" }));
}

TEST_F(TreeSearch, UnchangedFilesAreSearchedInTheClonesHead)
{
    git_test::ScratchRepo repo;
    repo.write("lib/util.rs", "pub fn needle() {}\n");
    repo.write("lib/other.rs", "nothing\n");
    repo.commit_all("init");
    // Written after the commit and left uncommitted, so a search of the working tree would wrongly
    // match "lib/other.rs".
    repo.write("lib/other.rs", "needle only in the working tree\n");

    // The lib/ paths are not among the fixture's changed files, so they can match through the
    // clone alone.
    auto in = input("needle", { "added.rs", "lib/other.rs", "lib/util.rs" });
    in.local_repo_path = repo.path();
    auto result = perform_tree_text_search(in, fetcher());
    EXPECT_EQ(result.matches, (std::set<std::string> { "added.rs", "lib/util.rs" }));
    EXPECT_FALSE(result.error);

    // Without a clone unchanged paths are not searched; a broken clone says so and keeps
    // the changed files' matches.
    in.local_repo_path.reset();
    EXPECT_EQ(perform_tree_text_search(in, fetcher()).matches, (std::set<std::string> { "added.rs" }));
    in.local_repo_path = repo.path() + "/missing";
    auto broken = perform_tree_text_search(in, fetcher());
    EXPECT_EQ(broken.matches, (std::set<std::string> { "added.rs" }));
    // Fatal, because the next line reads the message.
    ASSERT_TRUE(broken.error);
    EXPECT_TRUE(broken.error->starts_with("Failed to search local files: ")) << *broken.error;
}

} // namespace
} // namespace workspace::github_pr_details_page
