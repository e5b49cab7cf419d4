#include "git/repository.h"

#include "git/quote.h"

namespace git {

Result<RepositoryPtr> open_repository(std::string_view path)
{
    ensure_libgit2();
    std::string owned(path);
    git_repository* repo = nullptr;
    int code = git_repository_open(&repo, owned.c_str());
    if (code < 0)
        return std::unexpected(libgit2_error(code).context("open repo at " + quote(path)));
    return RepositoryPtr(repo);
}

TreePtr find_head_tree(git_repository* repo)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repo, "HEAD^{tree}") < 0)
        return nullptr;
    return TreePtr(reinterpret_cast<git_tree*>(object));
}

CommitPtr find_head_commit(git_repository* repo)
{
    git_object* object = nullptr;
    if (git_revparse_single(&object, repo, "HEAD^{commit}") < 0)
        return nullptr;
    return CommitPtr(reinterpret_cast<git_commit*>(object));
}

Result<IndexPtr> repository_index(git_repository* repo)
{
    git_index* index = nullptr;
    TRY(check(git_repository_index(&index, repo)));
    IndexPtr owned(index);
    // The handle caches its index; pick up changes other processes wrote since.
    TRY(check(git_index_read(owned.get(), 0)));
    return owned;
}

std::string join_path(std::string_view root, std::string_view path)
{
    std::string out(root);
    if (!out.empty() && out.back() != '/')
        out += '/';
    out.append(path);
    return out;
}

} // namespace git
