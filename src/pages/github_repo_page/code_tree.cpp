/*
 * Turns a repository listing into shared file records, builds the folder rows and a path map from
 * them, and resolves loosely written paths against that map. The records are made first; the map
 * then holds the same shared pointers, so a lookup hands back the listed record, not a copy. The
 * trimming helpers work on text alone, and nothing here keeps state between calls.
 */
#include "pages/github_repo_page/code_tree.h"

#include "pages/github_shared/path_tree.h"
#include "workspace/core/unicode_text.h"

#include <set>
#include <string_view>

namespace workspace::github_repo_page {

namespace {

// The length test comes first so that the loop never indexes past the end of kBlob. Only A to Z
// are folded, so "Blob" matches whatever the locale.
bool is_blob(std::string_view type)
{
    constexpr std::string_view kBlob = "blob";
    if (type.size() != kBlob.size())
        return false;
    for (std::size_t i = 0; i < type.size(); ++i)
        if ((type[i] >= 'A' && type[i] <= 'Z' ? char(type[i] - 'A' + 'a') : type[i]) != kBlob[i])
            return false;
    return true;
}

} // namespace

std::vector<CodeFileRef> code_files_from_tree(api::GithubRepositoryTree&& tree)
{
    std::vector<CodeFileRef> files;
    files.reserve(tree.tree.size());
    for (auto& entry : tree.tree)
        if (is_blob(entry.type))
            files.push_back(std::make_shared<const GithubRepoCodeFile>(
                GithubRepoCodeFile { std::move(entry.path), std::move(entry.sha) }));
    return files;
}

std::vector<CodeFileRef> code_files_from_tree(const api::GithubRepositoryTree& tree)
{
    // The temporary copy selects the rvalue overload, which empties the copy's strings and leaves
    // the caller's listing whole.
    return code_files_from_tree(api::GithubRepositoryTree(tree));
}

RepoCodeTree build_repo_code_tree_items(const std::vector<CodeFileRef>& files)
{
    RepoCodeTree tree;
    tree.files_by_path.reserve(files.size());
    std::vector<std::string_view> paths;
    paths.reserve(files.size());
    for (const CodeFileRef& file : files) {
        tree.files_by_path.insert_or_assign(file->path, file);
        // The view borrows the string inside the record, which `files` keeps alive while the
        // builder runs.
        paths.push_back(file->path); // the builder drops the same path listed again
    }
    // A big repository opens folded; selecting a file opens the folders above it.
    github_shared::PathTree rows
        = github_shared::build_path_tree_items_of_views(std::move(paths), std::set<std::string> {});
    tree.items = std::move(rows.items);
    tree.cut_paths = rows.cut_paths;
    return tree;
}

CodeFileRef find_code_file_for_repo_path(const CodeFilesByPath& files, std::string_view path)
{
    std::string_view trimmed = trim_unicode_whitespace(path);
    // White space goes before slashes, so " /docs/ " becomes "docs", while blanks inside the
    // slashes stay part of the name.
    while (!trimmed.empty() && trimmed.front() == '/')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    if (trimmed.empty())
        return nullptr;
    const std::string key(trimmed);
    // The order sets the priority: "docs" is tried as a file, then "docs/README.md", then
    // "docs/readme.md".
    for (const std::string& candidate : { key, key + "/README.md", key + "/readme.md" })
        if (auto found = files.find(candidate); found != files.end())
            return found->second;
    return nullptr;
}

std::optional<std::string> readme_relative_link_folder(std::string_view readme_path)
{
    while (!readme_path.empty() && readme_path.front() == '/')
        readme_path.remove_prefix(1);
    // Leading slashes are already gone, so "/README.md" has no slash left and gives none instead
    // of an empty folder; "docs/guide/README.md" gives "docs/guide".
    const std::size_t slash = readme_path.rfind('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    return std::string(readme_path.substr(0, slash));
}

std::optional<std::string> normalize_non_empty_string(std::string_view text)
{
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

} // namespace workspace::github_repo_page
