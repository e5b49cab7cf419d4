#include "git/store.h"

#include "git/blob_content.h"
#include "git/libgit2.h"
#include "git/repository.h"
#include "git/text.h"

namespace git::store {
namespace {

Result<GitBinaryBases> load_raw(const std::string& root, std::string_view path)
{
    RepositoryPtr repo = TRY(open_repository(root));
    GitBinaryBases bases;
    if (TreePtr tree = find_head_tree(repo.get()))
        bases.head = TRY(read_tree_blob(repo.get(), tree.get(), path));
    IndexPtr index = TRY(repository_index(repo.get()));
    bases.index = TRY(read_index_blob(repo.get(), index.get(), path));
    return bases;
}

std::optional<std::string> decoded(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return std::nullopt;
    return decode_lossy(*bytes);
}

} // namespace

Result<GitFileBases> GitStore::load_bases(std::string_view path) const
{
    GitBinaryBases raw = TRY(load_raw(repo_root_, path));
    return GitFileBases { .head = decoded(raw.head), .index = decoded(raw.index) };
}

Result<GitBinaryBases> GitStore::load_binary_bases(std::string_view path) const
{
    return load_raw(repo_root_, path);
}

Result<std::optional<std::string>> read_tree_content(git_repository* repo, git_tree* tree, std::string_view path)
{
    return decoded(TRY(read_tree_blob(repo, tree, path)));
}

Result<std::unordered_set<std::string>> search_repo_head_contents(
    std::string_view repo_path, const std::vector<std::string>& paths, std::string_view query)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::unordered_set<std::string> found;
    TreePtr tree = find_head_tree(repo.get());
    if (!tree)
        return found;
    std::string needle = to_lower_unicode(decode_lossy(query));
    for (const std::string& path : paths) {
        std::optional<std::string> text = TRY(read_tree_content(repo.get(), tree.get(), path));
        if (!text)
            continue;
        if (to_lower_unicode(*text).find(needle) != std::string::npos)
            found.insert(path);
    }
    return found;
}

} // namespace git::store
