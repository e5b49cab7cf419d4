#include "git/staging.h"

#include "git/libgit2.h"
#include "git/quote.h"
#include "git/repo_file.h"
#include "git/repository.h"
#include "git/text.h"
#include "git/worktree_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace git::status {
namespace {

namespace fs = std::filesystem;

// Whether the file is part of the working tree: it exists (a dangling link too) and no
// folder on the way is a symbolic link, beyond which git never looks. A FIFO, socket or
// device is not, as the status sees it; adding one would open it and wait for ever.
bool exists_in_worktree(std::string_view repo_path, std::string_view file_path)
{
    struct stat info;
    if (beyond_symbolic_link(repo_path, file_path) || ::lstat(join_path(repo_path, file_path).c_str(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) || S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode);
}

Result<void> ignore_not_found(int code)
{
    if (code == GIT_ENOTFOUND)
        return {};
    return check(code);
}

// The entry of HEAD's `tree` for exactly `path` when it is a file, a link or a
// submodule; none for a folder, a path HEAD lacks, and without commits (no tree).
TreeEntryPtr head_entry(git_tree* tree, const std::string& path)
{
    if (!tree)
        return nullptr;
    TreeEntryPtr entry = find_tree_entry(tree, path);
    if (entry && git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE)
        return nullptr;
    return entry;
}

// Sets the index entry of exactly `path` to `head` (none: removes it), dropping the
// path's conflict entries. An entry already equal to `head` keeps its stat data.
Result<void> reset_index_entry(git_index* index, const git_tree_entry* head, const std::string& path)
{
    TRY(ignore_not_found(git_index_conflict_remove(index, path.c_str())));
    if (!head)
        return ignore_not_found(git_index_remove_bypath(index, path.c_str()));
    const git_index_entry* current = git_index_get_bypath(index, path.c_str(), 0);
    if (current && current->mode == git_tree_entry_filemode(head)
        && git_oid_equal(&current->id, git_tree_entry_id(head)))
        return {};
    git_index_entry entry {};
    entry.mode = git_tree_entry_filemode(head);
    entry.id = *git_tree_entry_id(head);
    entry.path = path.c_str();
    return check(git_index_add(index, &entry));
}

// Writes the version `id` with `mode` of `path` into the working tree, through the
// checkout filters its attributes name. A submodule has nothing to write.
Result<void> write_version(
    git_repository* repo, std::string_view root, const std::string& path, const git_oid& id, uint32_t mode)
{
    if (mode == GIT_FILEMODE_COMMIT)
        return {};
    BlobPtr blob = TRY(take(git_blob_lookup, repo, &id));
    WorktreeFile file;
    if (mode == GIT_FILEMODE_LINK) {
        file.kind = WorktreeFileKind::SymbolicLink;
        file.bytes.assign(static_cast<const char*>(git_blob_rawcontent(blob.get())), git_blob_rawsize(blob.get()));
    } else {
        file.kind = mode == GIT_FILEMODE_BLOB_EXECUTABLE ? WorktreeFileKind::Executable : WorktreeFileKind::Regular;
        git_blob_filter_options options = GIT_BLOB_FILTER_OPTIONS_INIT;
        file.bytes = TRY(take_buffer(git_blob_filter, blob.get(), path.c_str(), &options));
    }
    return write_worktree_file(root, path, file);
}

// Records the stat data of the file just written in its index entry, so the next
// status does not read it again. Only a cache: a failure changes nothing else.
void refresh_entry_stat(git_index* index, std::string_view root, const std::string& path)
{
    const git_index_entry* current = git_index_get_bypath(index, path.c_str(), 0);
    struct stat info;
    if (!current || ::lstat(join_path(root, path).c_str(), &info) != 0)
        return;
    git_index_entry entry = *current;
    entry.ctime = { static_cast<int32_t>(info.st_ctim.tv_sec), static_cast<uint32_t>(info.st_ctim.tv_nsec) };
    entry.mtime = { static_cast<int32_t>(info.st_mtim.tv_sec), static_cast<uint32_t>(info.st_mtim.tv_nsec) };
    entry.dev = static_cast<uint32_t>(info.st_dev);
    entry.ino = static_cast<uint32_t>(info.st_ino);
    entry.uid = info.st_uid;
    entry.gid = info.st_gid;
    entry.file_size = static_cast<uint32_t>(info.st_size);
    if (git_index_add(index, &entry) == 0)
        (void)git_index_write(index);
}

Error os_error(int code, std::string context)
{
    return Error(std::strerror(code)).context(std::move(context));
}

// Refuses what would leave the working tree or hit the repository itself.
Result<void> check_deletable(std::string_view repo_path, std::string_view file_path)
{
    auto refuse
        = [&] { return platform::fail("refuse to delete " + quote(file_path) + ": not a path inside the repository"); };
    if (file_path.empty() || file_path.front() == '/')
        return refuse();
    for (const auto& part : fs::path(file_path)) {
        if (part == ".." || part == ".git")
            return refuse();
    }
    if (fs::path(file_path).lexically_normal() == ".")
        return refuse();
    // A folder on the way may be a link to elsewhere: the parent must resolve inside.
    std::error_code error;
    fs::path root = fs::canonical(std::string(repo_path), error);
    if (error)
        return {};
    fs::path parent = fs::weakly_canonical(fs::path(join_path(repo_path, file_path)).parent_path(), error);
    if (error)
        return {};
    if (!diff::relative_to_root(root.string(), parent.string()))
        return refuse();
    return {};
}

} // namespace

Result<void> stage_file(std::string_view repo_path, std::string_view file_path)
{
    TRY(check_exact_path(file_path));
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    IndexPtr index = TRY(repository_index(repo.get()));
    std::string path(file_path);
    if (exists_in_worktree(repo_path, file_path))
        TRY(check(git_index_add_bypath(index.get(), path.c_str())));
    else
        TRY(ignore_not_found(git_index_remove_bypath(index.get(), path.c_str())));
    return check(git_index_write(index.get()));
}

Result<void> unstage_file(std::string_view repo_path, std::string_view file_path)
{
    TRY(check_exact_path(file_path));
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    IndexPtr index = TRY(repository_index(repo.get()));
    std::string path(file_path);
    TreePtr tree = find_head_tree(repo.get());
    TreeEntryPtr head = head_entry(tree.get(), path);
    TRY(reset_index_entry(index.get(), head.get(), path));
    return check(git_index_write(index.get()));
}

Result<void> stage_all(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    IndexPtr index = TRY(repository_index(repo.get()));
    char star[] = "*";
    char* items[] = { star };
    git_strarray pathspec { items, 1 };
    TRY(check(git_index_add_all(index.get(), &pathspec, GIT_INDEX_ADD_DEFAULT, nullptr, nullptr)));
    // Adding alone leaves files deleted from the working tree staged as present.
    TRY(check(git_index_update_all(index.get(), &pathspec, nullptr, nullptr)));
    return check(git_index_write(index.get()));
}

Result<void> unstage_all(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    char star[] = "*";
    char* items[] = { star };
    git_strarray pathspec { items, 1 };
    CommitPtr head = find_head_commit(repo.get());
    return check(git_reset_default(repo.get(), reinterpret_cast<git_object*>(head.get()), &pathspec));
}

Result<void> restore_file(std::string_view repo_path, std::string_view file_path)
{
    TRY(check_exact_path(file_path));
    RepositoryPtr repo = TRY(open_worktree_repository(repo_path));
    const char* root = git_repository_workdir(repo.get());
    if (!root)
        return platform::fail("repository has no working tree");
    IndexPtr index = TRY(repository_index(repo.get()));
    std::string path(file_path);

    // A folder is none of its files: restoring it would do nothing and say it worked.
    {
        struct stat info;
        const bool folder_on_disk = ::lstat(join_path(root, file_path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        TreePtr tree = find_head_tree(repo.get());
        TreeEntryPtr head = tree ? head_entry(tree.get(), path) : nullptr;
        const bool folder_in_head = head && git_tree_entry_type(head.get()) == GIT_OBJECT_TREE;
        if (folder_in_head || (folder_on_disk && !git_index_get_bypath(index.get(), path.c_str(), 0)))
            return platform::fail("cannot restore " + quote(path) + ": it is a folder");
    }

    // The source is HEAD's version, or the index's without commits.
    std::optional<std::pair<git_oid, uint32_t>> source;
    bool tracked = git_index_get_bypath(index.get(), path.c_str(), 0) != nullptr;
    if (TreePtr tree = find_head_tree(repo.get())) {
        TreeEntryPtr head = head_entry(tree.get(), path);
        if (head)
            source = std::pair { *git_tree_entry_id(head.get()),
                static_cast<uint32_t>(git_tree_entry_filemode(head.get())) };
        TRY(reset_index_entry(index.get(), head.get(), path));
    } else if (const git_index_entry* staged = git_index_get_bypath(index.get(), path.c_str(), 0)) {
        source = std::pair { staged->id, staged->mode };
    }
    // The index is written before the working tree is touched: when another process
    // holds index.lock this fails with nothing changed, as git does.
    TRY(check(git_index_write(index.get())));

    if (source) {
        TRY(write_version(repo.get(), root, path, source->first, source->second));
        refresh_entry_stat(index.get(), root, path);
    } else if (tracked) {
        // Added since HEAD: HEAD's version is no file at all.
        TRY(remove_worktree_file(root, path));
    }
    return {};
}

Result<void> delete_untracked_file(std::string_view repo_path, std::string_view file_path)
{
    TRY(check_deletable(repo_path, file_path));
    std::string full = join_path(repo_path, file_path);
    struct stat info;
    if (::lstat(full.c_str(), &info) != 0)
        return std::unexpected(os_error(errno, "metadata " + quote(full)));
    if (S_ISDIR(info.st_mode)) {
        std::error_code error;
        fs::remove_all(full, error);
        if (error)
            return std::unexpected(Error(error.message()).context("remove dir " + quote(full)));
        return {};
    }
    if (::unlink(full.c_str()) != 0)
        return std::unexpected(os_error(errno, "remove file " + quote(full)));
    return {};
}

Result<std::vector<std::string>> list_repo_head_files(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    TreePtr tree = find_head_tree(repo.get());
    if (!tree)
        return std::vector<std::string>();
    OrderedPaths paths;
    TRY(collect_tree_files(repo.get(), tree.get(), "", paths));
    return std::vector<std::string>(paths.begin(), paths.end());
}

Result<void> collect_tree_files(git_repository* repo, git_tree* tree, std::string_view prefix, OrderedPaths& paths)
{
    // A stack of open trees and one path string rather than a call and a copy of the path
    // per level: the depth is the repository's, so it must cost neither stack nor the
    // square of the depth.
    struct Level {
        TreePtr owned; // none for `tree`, which the caller owns
        git_tree* tree = nullptr;
        size_t next = 0;
        size_t path_length = 0; // of `path` down to this tree
    };
    std::string path(prefix);
    std::vector<Level> levels;
    levels.push_back({ nullptr, tree, 0, path.size() });
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == git_tree_entrycount(level.tree)) {
            levels.pop_back();
            continue;
        }
        const git_tree_entry* entry = git_tree_entry_byindex(level.tree, level.next++);
        std::string_view name = git_tree_entry_name(entry);
        if (!is_valid_utf8(name))
            continue;
        path.resize(level.path_length);
        if (!path.empty())
            path += '/';
        path += name;
        switch (git_tree_entry_type(entry)) {
        case GIT_OBJECT_BLOB:
            paths.insert(path);
            break;
        case GIT_OBJECT_TREE: {
            TreePtr subtree = TRY_CONTEXT(take(git_tree_lookup, repo, git_tree_entry_id(entry)), "find subtree");
            git_tree* opened = subtree.get();
            levels.push_back({ std::move(subtree), opened, 0, path.size() });
            break;
        }
        default:
            break;
        }
    }
    return {};
}

} // namespace git::status
