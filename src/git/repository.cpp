#include "git/repository.h"

#include "git/quote.h"
#include "git/text.h"
#include "platform/base/ui_thread.h"

#include <filesystem>
#include <system_error>

namespace git {
namespace {

// libgit2 says "could not find repository at …" for a missing folder, a file and a plain
// folder alike; the user is told which of the three it is.
Error not_found_cause(std::string_view path, Error library)
{
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(path), error);
    if (!std::filesystem::exists(status))
        return Error("no such folder");
    if (!std::filesystem::is_directory(status))
        return Error("not a folder");
    if (std::filesystem::exists(std::filesystem::path(path) / ".git", error))
        return library; // a broken repository: libgit2 says what is wrong with it
    return Error(std::string(kNotARepository));
}

} // namespace

Result<RepositoryPtr> open_repository(std::string_view path, std::source_location caller)
{
    norla::expect_off_ui_thread(caller.function_name(), caller);
    ensure_libgit2();
    git_repository* raw = nullptr;
    const int code = git_repository_open(&raw, std::string(path).c_str());
    if (code == GIT_ENOTFOUND)
        return std::unexpected(not_found_cause(path, libgit2_error(code)).context("open repo at " + quote(path)));
    if (code < 0)
        return std::unexpected(libgit2_error(code).context("open repo at " + quote(path)));
    return RepositoryPtr(raw);
}

Result<RepositoryPtr> open_worktree_repository(std::string_view path, std::source_location caller)
{
    RepositoryPtr repo = TRY(open_repository(path, caller));
    if (git_repository_is_bare(repo.get()))
        return platform::fail(quote(path) + " is a bare repository: it has no working tree");
    return repo;
}

TreePtr find_head_tree(git_repository* repo)
{
    return object_as<git_tree>(take_or_null(git_revparse_single, repo, "HEAD^{tree}"));
}

CommitPtr find_head_commit(git_repository* repo)
{
    return object_as<git_commit>(take_or_null(git_revparse_single, repo, "HEAD^{commit}"));
}

Result<IndexPtr> repository_index(git_repository* repo)
{
    IndexPtr index = TRY(take(git_repository_index, repo));
    // The handle caches its index; pick up changes other processes wrote since.
    TRY(check(git_index_read(index.get(), 0)));
    return index;
}

Result<TreePtr> index_tree(git_repository* repo)
{
    IndexPtr index = TRY(repository_index(repo));
    git_oid tree_id;
    TRY(check(git_index_write_tree(&tree_id, index.get())));
    return take(git_tree_lookup, repo, &tree_id);
}

std::optional<std::string_view> readable_summary(git_commit* commit)
{
    if (const char* summary = git_commit_summary(commit); summary && is_valid_utf8(summary))
        return summary;
    if (const char* message = git_commit_message(commit); message && is_valid_utf8(message))
        return message;
    return std::nullopt;
}

Result<std::vector<BranchHandle>> list_branch_handles(git_repository* repo, git_branch_t kind)
{
    BranchIteratorPtr iterator = TRY(take(git_branch_iterator_new, repo, kind));
    std::vector<BranchHandle> out;
    for (;;) {
        git_reference* raw = nullptr;
        git_branch_t type = GIT_BRANCH_LOCAL;
        int code = git_branch_next(&raw, &type, iterator.get());
        if (code == GIT_ITEROVER)
            return out;
        TRY(check(code));
        BranchHandle branch { .ref = ReferencePtr(raw), .type = type, .name = {} };
        const char* name = nullptr;
        TRY(check(git_branch_name(&name, branch.ref.get())));
        branch.name = name ? name : "";
        out.push_back(std::move(branch));
    }
}

bool is_remote_head_alias(std::string_view name)
{
    return name.size() >= 5 && name.ends_with("/HEAD");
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
