#include "pages/github_repo_page/code_tree.h"

#include "pages/github_shared/path_tree.h"
#include "workspace/core/unicode_text.h"

#include <set>

namespace workspace::github_repo_page {

std::vector<CodeFileRef> code_files_from_tree(const api::GithubRepositoryTree& tree)
{
    std::vector<CodeFileRef> files;
    files.reserve(tree.tree.size());
    for (const auto& entry : tree.tree)
        if (ascii_lowercase(entry.type) == "blob")
            files.push_back(std::make_shared<const GithubRepoCodeFile>(GithubRepoCodeFile { entry.path, entry.sha }));
    return files;
}

RepoCodeTree build_repo_code_tree_items(const std::vector<CodeFileRef>& files)
{
    RepoCodeTree tree;
    tree.files_by_path.reserve(files.size());
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const CodeFileRef& file : files) {
        auto [it, inserted] = tree.files_by_path.insert_or_assign(file->path, file);
        if (inserted)
            paths.push_back(file->path);
    }
    // A big repository opens folded; selecting a file opens the folders above it.
    tree.items = github_shared::build_path_tree_items_with_expansion(paths, std::set<std::string> {}).items;
    return tree;
}

CodeFileRef find_code_file_for_repo_path(const CodeFilesByPath& files, std::string_view path)
{
    std::string_view trimmed = trim_unicode_whitespace(path);
    while (!trimmed.empty() && trimmed.front() == '/')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    if (trimmed.empty())
        return nullptr;
    const std::string key(trimmed);
    for (const std::string& candidate : { key, key + "/README.md", key + "/readme.md" })
        if (auto found = files.find(candidate); found != files.end())
            return found->second;
    return nullptr;
}

std::optional<std::string> readme_relative_link_folder(std::string_view readme_path)
{
    while (!readme_path.empty() && readme_path.front() == '/')
        readme_path.remove_prefix(1);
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
