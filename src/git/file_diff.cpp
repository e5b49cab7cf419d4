/*
 * Reads a file's versions from HEAD, the index and the working tree, and diffs a chosen pair of
 * them through libgit2. compute_diff first reads both texts to learn how the final newline
 * changes, then hands that answer to collect_hunks together with the libgit2 diff.
 * compute_file_diffs does this three times on one open repository.
 */
#include "git/file_diff.h"

#include "git/blob_content.h"
#include "git/hunk_collector.h"
#include "git/libgit2.h"
#include "git/repository.h"
#include "git/text.h"
#include "git/worktree_file.h"

namespace git::diff {
namespace {

// Keeps an absent version absent instead of turning it into empty text, a difference compute_diff
// relies on.
std::optional<std::string> decoded(std::optional<std::string> bytes)
{
    if (!bytes)
        return std::nullopt;
    return decode_lossy(*bytes);
}

struct Sides {
    std::optional<std::string> old_text;
    std::optional<std::string> new_text;
};

// The pair read for each kind must match the pair compared in run_diff; otherwise the newline
// change would describe another comparison than the hunks.
Result<Sides> read_sides(git_repository* repo, std::string_view path, DiffKind kind)
{
    switch (kind) {
    case DiffKind::Combined:
        return Sides { TRY(read_head_content(repo, path)), TRY(read_workdir_content(repo, path)) };
    case DiffKind::Unstaged:
        return Sides { TRY(read_index_content(repo, path)), TRY(read_workdir_content(repo, path)) };
    case DiffKind::Staged:
        return Sides { TRY(read_head_content(repo, path)), TRY(read_index_content(repo, path)) };
    }
    return Sides {};
}

Result<DiffPtr> run_diff(git_repository* repo, std::string_view path, DiffKind kind)
{
    // libgit2 wants a NUL-terminated string, which a view does not promise. The copy must live
    // until the diff call returns, because pathspec points into it.
    std::string owned(path);
    char* pathspec[] = { owned.data() };
    git_diff_options options = GIT_DIFF_OPTIONS_INIT;
    options.pathspec = { pathspec, 1 };
    options.context_lines = 3;
    // Exact path matching: a file named like a glob ("a*") must not pull in its matches.
    // Untracked files inside untracked folders must show their content too.
    options.flags |= GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_SHOW_UNTRACKED_CONTENT | GIT_DIFF_RECURSE_UNTRACKED_DIRS
        | GIT_DIFF_INDENT_HEURISTIC | GIT_DIFF_PATIENCE | GIT_DIFF_DISABLE_PATHSPEC_MATCH;

    // May be null, as in a repository without commits; libgit2 takes a null tree as an empty one,
    // so the files show up as added.
    TreePtr head = find_head_tree(repo);
    if (kind == DiffKind::Combined)
        return take(git_diff_tree_to_workdir, repo, head.get(), &options);
    IndexPtr index = TRY(repository_index(repo));
    if (kind == DiffKind::Unstaged)
        return take(git_diff_index_to_workdir, repo, index.get(), &options);
    return take(git_diff_tree_to_index, repo, head.get(), index.get(), &options);
}

} // namespace

Result<std::optional<std::string>> read_head_content(git_repository* repo, std::string_view path)
{
    TreePtr tree = find_head_tree(repo);
    // Without a HEAD tree there is no old version, which is a normal result and not an error.
    if (!tree)
        return std::optional<std::string>();
    return decoded(TRY(read_tree_blob(repo, tree.get(), path)));
}

Result<std::optional<std::string>> read_index_content(git_repository* repo, std::string_view path)
{
    IndexPtr index = TRY(repository_index(repo));
    return decoded(TRY(read_index_blob(repo, index.get(), path)));
}

Result<std::optional<std::string>> read_workdir_content(git_repository* repo, std::string_view path)
{
    const char* workdir = git_repository_workdir(repo);
    if (!workdir)
        return std::optional<std::string>();
    std::optional<WorktreeFile> file = TRY(read_worktree_file(workdir, path));
    if (!file)
        return std::optional<std::string>();
    return decode_lossy(file->bytes);
}

Result<FileDiff> compute_diff(git_repository* repo, std::string_view path, DiffKind kind)
{
    // Comes before the diff so that a working-tree file the reader refuses, such as a FIFO, ends
    // the call before libgit2 is asked to diff it.
    Sides sides = TRY(read_sides(repo, path, kind));
    // A missing side is not an empty text: for a new file "one\ntwo\n" that would report
    // NewlineAdded, although no existing last line gained a newline.
    EofNewlineChange change = sides.old_text && sides.new_text ? eof_newline_change(*sides.old_text, *sides.new_text)
                                                               : EofNewlineChange::Unchanged;
    DiffPtr diff = TRY(run_diff(repo, path, kind));
    return FileDiff { .hunks = TRY(collect_hunks(diff.get(), change)), .kind = kind };
}

Result<DiffSet> compute_file_diffs(const RepoFile& file)
{
    RepositoryPtr repo = TRY(open_repository(file.repo_root));
    // Fails for a file outside the root, before any content is read.
    std::string path = TRY(file.relative_path());
    DiffSet set;
    set.combined = TRY(compute_diff(repo.get(), path, DiffKind::Combined));
    set.unstaged = TRY(compute_diff(repo.get(), path, DiffKind::Unstaged));
    set.staged = TRY(compute_diff(repo.get(), path, DiffKind::Staged));
    return set;
}

} // namespace git::diff
