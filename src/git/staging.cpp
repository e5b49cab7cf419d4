#include "git/staging.h"

#include "git/libgit2.h"
#include "git/quote.h"
#include "git/repo_file.h"
#include "git/repository.h"
#include "git/text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace git::status {
namespace {

namespace fs = std::filesystem;

bool exists_in_worktree(std::string_view repo_path, std::string_view file_path)
{
    struct stat info;
    return ::lstat(join_path(repo_path, file_path).c_str(), &info) == 0;
}

Result<void> reset_paths(git_repository* repo, const std::string& pathspec)
{
    std::string owned = pathspec;
    char* items[] = { owned.data() };
    git_strarray paths { items, 1 };
    CommitPtr head = find_head_commit(repo);
    return check(git_reset_default(repo, reinterpret_cast<git_object*>(head.get()), &paths));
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
    RepositoryPtr repo = TRY(open_repository(repo_path));
    IndexPtr index = TRY(repository_index(repo.get()));
    std::string path(file_path);
    if (exists_in_worktree(repo_path, file_path)) {
        TRY(check(git_index_add_bypath(index.get(), path.c_str())));
    } else {
        int code = git_index_remove_bypath(index.get(), path.c_str());
        if (code < 0 && code != GIT_ENOTFOUND)
            return std::unexpected(libgit2_error(code));
    }
    return check(git_index_write(index.get()));
}

// The path as a pathspec that matches only itself: a file named like a pattern ("a*")
// must not unstage the files it would match.
static std::string literal_pathspec(std::string_view path)
{
    std::string out;
    for (char c : path) {
        if (c == '*' || c == '?' || c == '[' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

Result<void> unstage_file(std::string_view repo_path, std::string_view file_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return reset_paths(repo.get(), literal_pathspec(file_path));
}

Result<void> stage_all(std::string_view repo_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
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
    RepositoryPtr repo = TRY(open_repository(repo_path));
    return reset_paths(repo.get(), "*");
}

Result<void> restore_file(std::string_view repo_path, std::string_view file_path)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::string path(file_path);
    char* items[] = { path.data() };
    git_checkout_options options = GIT_CHECKOUT_OPTIONS_INIT;
    // Exact path: a file named like a pattern must not drag its matches back to HEAD.
    options.checkout_strategy = GIT_CHECKOUT_FORCE | GIT_CHECKOUT_DISABLE_PATHSPEC_MATCH;
    options.paths = { items, 1 };
    if (find_head_commit(repo.get()))
        return check(git_checkout_head(repo.get(), &options));
    return check(git_checkout_index(repo.get(), nullptr, &options));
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
    size_t count = git_tree_entrycount(tree);
    for (size_t i = 0; i < count; ++i) {
        const git_tree_entry* entry = git_tree_entry_byindex(tree, i);
        std::string_view name = git_tree_entry_name(entry);
        if (!is_valid_utf8(name))
            continue;
        std::string path = prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
        switch (git_tree_entry_type(entry)) {
        case GIT_OBJECT_BLOB:
            paths.insert(std::move(path));
            break;
        case GIT_OBJECT_TREE: {
            TreePtr subtree = TRY_CONTEXT(take(git_tree_lookup, repo, git_tree_entry_id(entry)), "find subtree");
            TRY(collect_tree_files(repo, subtree.get(), path, paths));
            break;
        }
        default:
            break;
        }
    }
    return {};
}

} // namespace git::status
