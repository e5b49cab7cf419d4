#include "git/store.h"

#include "git/blob_content.h"
#include "git/libgit2.h"
#include "git/repository.h"
#include "git/text.h"

#include <algorithm>
#include <functional>
#include <future>
#include <span>
#include <thread>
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

// `needle` (lower-cased) in `text` after lower-casing it. For ASCII on both sides that is
// ASCII case folding, which needs no copy of the text; anything else takes the full
// Unicode lower-casing.
bool contains_lowered(std::string_view text, std::string_view needle, bool needle_ascii)
{
    if (needle_ascii && is_ascii(text)) {
        const std::boyer_moore_horspool_searcher searcher(
            needle.begin(), needle.end(), [](char c) { return std::hash<char> {}(ascii_lower(c)); },
            [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
        return std::search(text.begin(), text.end(), searcher) != text.end();
    }
    return to_lower_unicode(text).find(needle) != std::string::npos;
}

Result<std::unordered_set<std::string>> search_head_slice(
    std::string_view repo_path, std::span<const std::string> paths, const std::string& needle)
{
    RepositoryPtr repo = TRY(open_repository(repo_path));
    std::unordered_set<std::string> found;
    TreePtr tree = find_head_tree(repo.get());
    if (!tree)
        return found;
    const bool needle_ascii = is_ascii(needle);
    // Each folder's tree is looked up once: large trees fall outside the object cache, and
    // looking every path up from the root would inflate them again for every file.
    std::unordered_map<std::string, TreePtr> folders;
    auto folder_tree = [&](const std::string& folder) -> git_tree* {
        if (folder.empty())
            return tree.get();
        auto cached = folders.find(folder);
        if (cached != folders.end())
            return cached->second.get();
        git_tree* found_tree = nullptr;
        git_tree_entry* entry = nullptr;
        if (git_tree_entry_bypath(&entry, tree.get(), folder.c_str()) == 0) {
            if (git_tree_entry_type(entry) == GIT_OBJECT_TREE)
                (void)git_tree_lookup(&found_tree, repo.get(), git_tree_entry_id(entry));
            git_tree_entry_free(entry);
        }
        return folders.emplace(folder, TreePtr(found_tree)).first->second.get();
    };
    for (const std::string& path : paths) {
        const std::size_t slash = path.rfind('/');
        git_tree* parent = folder_tree(slash == std::string::npos ? std::string() : path.substr(0, slash));
        if (!parent)
            continue;
        std::optional<std::string> bytes
            = TRY(read_tree_blob(repo.get(), parent, slash == std::string::npos ? path : path.substr(slash + 1)));
        if (!bytes)
            continue;
        // ASCII bytes are their own UTF-8 decoding; only other text is decoded first.
        const bool found_here = is_ascii(*bytes) ? contains_lowered(*bytes, needle, needle_ascii)
                                                 : contains_lowered(decode_lossy(*bytes), needle, needle_ascii);
        if (found_here)
            found.insert(path);
    }
    return found;
}

} // namespace

Result<std::unordered_set<std::string>> search_repo_head_contents(
    std::string_view repo_path, const std::vector<std::string>& paths, std::string_view query)
{
    const std::string needle = to_lower_unicode(decode_lossy(query));
    // Large lists are read in slices on threads of their own, each with its own handle.
    constexpr std::size_t kSlice = 4096;
    const std::size_t threads = std::clamp<std::size_t>(
        paths.size() / kSlice, 1, std::max(1u, std::min(8u, std::thread::hardware_concurrency())));
    if (threads == 1)
        return search_head_slice(repo_path, paths, needle);
    std::vector<std::future<Result<std::unordered_set<std::string>>>> parts;
    const std::size_t per = (paths.size() + threads - 1) / threads;
    const std::span<const std::string> all(paths);
    for (std::size_t begin = 0; begin < paths.size(); begin += per)
        parts.push_back(std::async(
            std::launch::async, [repo_path, slice = all.subspan(begin, std::min(per, paths.size() - begin)), &needle] {
                return search_head_slice(repo_path, slice, needle);
            }));
    std::unordered_set<std::string> found;
    std::optional<Error> error;
    for (auto& part : parts) {
        auto result = part.get();
        if (!result) {
            if (!error)
                error = std::move(result.error());
            continue;
        }
        found.merge(*result);
    }
    if (error)
        return std::unexpected(std::move(*error));
    return found;
}

} // namespace git::store
