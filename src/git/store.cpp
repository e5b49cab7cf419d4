#include "git/store.h"

#include "git/blob_content.h"
#include "git/libgit2.h"
#include "git/repository.h"
#include "git/text.h"

#include <algorithm>
#include <array>
#include <unordered_map>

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

namespace {

bool is_ascii(std::string_view text)
{
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Finds a lower-cased needle in text folded by ASCII case, without copying the text: a
// Horspool skip table over both cases of every needle byte.
class FoldedSearcher {
public:
    explicit FoldedSearcher(std::string_view needle)
        : needle_(needle)
    {
        skip_.fill(needle_.size());
        for (std::size_t i = 0; i + 1 < needle_.size(); ++i) {
            const auto c = static_cast<unsigned char>(needle_[i]);
            skip_[c] = needle_.size() - 1 - i;
            if (c >= 'a' && c <= 'z')
                skip_[c - 'a' + 'A'] = needle_.size() - 1 - i;
        }
    }

    [[nodiscard]] bool found_in(std::string_view text) const
    {
        const std::size_t m = needle_.size();
        if (m == 0)
            return true;
        for (std::size_t at = 0; at + m <= text.size(); at += skip_[static_cast<unsigned char>(text[at + m - 1])]) {
            std::size_t j = m;
            while (j > 0 && ascii_lower(text[at + j - 1]) == needle_[j - 1])
                --j;
            if (j == 0)
                return true;
        }
        return false;
    }

private:
    std::string_view needle_;
    std::array<std::size_t, 256> skip_ {};
};

} // namespace

Result<std::unordered_set<std::string>> search_repo_head_contents(
    std::string_view repo_path, const std::vector<std::string>& paths, std::string_view query)
{
    const std::string needle = to_lower_unicode(decode_lossy(query));
    const bool needle_ascii = is_ascii(needle);
    const FoldedSearcher searcher(needle);
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::unordered_set<std::string> found;
    TreePtr tree = find_head_tree(repo.get());
    if (!tree)
        return found;
    git_odb* odb_raw = nullptr;
    TRY(check(git_repository_odb(&odb_raw, repo.get())));
    const OdbPtr odb(odb_raw);
    // Each folder's tree is looked up once: large trees fall outside the object cache, and
    // looking every path up from the root would inflate them again for every file. One
    // thread reads them all: the pack's lock makes more threads slower, not faster.
    std::unordered_map<std::string, TreePtr> folders;
    auto folder_tree = [&](const std::string& folder) -> git_tree* {
        if (folder.empty())
            return tree.get();
        auto cached = folders.find(folder);
        if (cached != folders.end())
            return cached->second.get();
        TreePtr found_tree;
        if (TreeEntryPtr entry = find_tree_entry(tree.get(), folder);
            entry && git_tree_entry_type(entry.get()) == GIT_OBJECT_TREE)
            found_tree = take_or_null(git_tree_lookup, repo.get(), git_tree_entry_id(entry.get()));
        return folders.emplace(folder, std::move(found_tree)).first->second.get();
    };
    std::string folder;
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        folder.assign(path, 0, slash == std::string::npos ? 0 : slash);
        git_tree* parent = folder_tree(folder);
        if (!parent)
            continue;
        const char* name = path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        const git_tree_entry* entry = git_tree_entry_byname(parent, name);
        if (!entry || git_tree_entry_type(entry) != GIT_OBJECT_BLOB)
            continue;
        // Read straight from the object database: the bytes are searched where they lie.
        git_odb_object* object_raw = nullptr;
        TRY(check(git_odb_read(&object_raw, odb.get(), git_tree_entry_id(entry))));
        const OdbObjectPtr object(object_raw);
        const std::string_view bytes(
            static_cast<const char*>(git_odb_object_data(object.get())), git_odb_object_size(object.get()));
        // ASCII bytes are their own UTF-8 decoding and fold by ASCII case; other text is
        // decoded and lower-cased in full first.
        const bool found_here = needle_ascii && is_ascii(bytes)
            ? searcher.found_in(bytes)
            : to_lower_unicode(decode_lossy(bytes)).find(needle) != std::string::npos;
        if (found_here)
            found.insert(path);
    }
    return found;
}

} // namespace git::store
