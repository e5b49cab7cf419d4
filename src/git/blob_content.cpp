/*
 * Reads whole file contents from the object database, finding the blob's id by path in a tree or
 * in the index. A path without an entry gives an empty optional.
 */
#include "git/blob_content.h"

#include "git/libgit2.h"
#include "git/repository.h"

namespace git {
namespace {

Result<std::string> load_blob(git_repository* repo, const git_oid* id)
{
    BlobPtr blob = TRY(take(git_blob_lookup, repo, id));
    const char* data = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    // The size is given explicitly, so zero bytes are kept, and the copy outlives the blob.
    return std::string(data, static_cast<size_t>(git_blob_rawsize(blob.get())));
}

} // namespace

Result<std::optional<std::string>> read_tree_blob(git_repository* repo, git_tree* tree, std::string_view path)
{
    TreeEntryPtr entry = find_tree_entry(tree, path);
    if (!entry)
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(load_blob(repo, git_tree_entry_id(entry.get()))));
}

Result<std::optional<std::string>> read_index_blob(git_repository* repo, git_index* index, std::string_view path)
{
    // A view need not end in a zero byte, which libgit2 needs.
    std::string owned(path);
    const git_index_entry* entry = git_index_get_bypath(index, owned.c_str(), 0);
    if (!entry)
        return std::optional<std::string>();
    return std::optional<std::string>(TRY(load_blob(repo, &entry->id)));
}

} // namespace git
