#include "git/status_sources.h"

#include "git/index_file.h"
#include "git/libgit2.h"
#include "git/repository.h"

#include <dirent.h>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace git::status {
namespace {

std::string without_trailing_slashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool is_folder(const std::string& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The subfolders of `folder` by name, links left out; none when it cannot be listed.
std::optional<std::vector<std::string>> subfolders(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        bool folder_entry = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN)
            folder_entry = is_folder(folder + "/" + std::string(name));
        if (folder_entry)
            names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

// Whether git ignores the folder at `relative` (below the working tree, with a final
// "/") while no tracked file lies under it: then nothing in it can change the status.
bool ignored_without_tracked_files(
    git_repository* repo, const std::optional<IndexFile>& index, const std::string& relative)
{
    int ignored = 0;
    if (git_ignore_path_is_ignored(&ignored, repo, relative.c_str()) != 0 || !ignored)
        return false;
    // Without the index every ignored folder may hold tracked files.
    if (!index)
        return false;
    const size_t at = index->lower_bound(relative);
    return at >= index->size() || !index->path(at).starts_with(relative);
}

// Appends `root` and every folder below it whose name `skip` does not refuse, depth first;
// false when over `limit` in all or deeper than `kMaxWatchedDepth`, or a folder cannot be
// listed. `skip(relative)` gets the path below `root` with a final "/".
template<typename Skip>
bool add_folders(const std::string& root, std::size_t limit, std::vector<std::string>& out, Skip&& skip)
{
    struct Pending {
        std::string relative; // below `root`, ending in "/" (empty for the root)
        std::size_t depth;
    };
    std::vector<Pending> stack { { "", 0 } };
    std::size_t added = 0;
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        const std::string path
            = next.relative.empty() ? root : root + "/" + next.relative.substr(0, next.relative.size() - 1);
        if (++added > limit || next.depth > kMaxWatchedDepth)
            return false;
        out.push_back(path);
        auto names = subfolders(path);
        if (!names)
            return false;
        for (std::string& name : *names) {
            std::string relative = next.relative + name + "/";
            if (!skip(relative))
                stack.push_back({ std::move(relative), next.depth + 1 });
        }
    }
    return true;
}

} // namespace

std::optional<StatusSources> status_sources(git_repository* repo, std::size_t limit)
{
    const char* workdir = git_repository_workdir(repo);
    if (!workdir)
        return std::nullopt;
    const std::string work_tree = without_trailing_slashes(workdir);
    const std::string git_dir = git_directory(repo);
    const std::string common = common_directory(repo);
    const std::optional<IndexFile> index = IndexFile::read(join_path(git_dir, "index"));

    StatusSources sources;
    const bool tree_listed = add_folders(work_tree, limit, sources.work_tree, [&](const std::string& relative) {
        // Folders named `.git` are repositories' own (this one's, a nested one's, a
        // submodule's): their writes change nothing of this working tree by themselves.
        const std::string_view name = std::string_view(relative).substr(0, relative.size() - 1);
        const std::size_t slash = name.rfind('/');
        if (name.substr(slash == std::string_view::npos ? 0 : slash + 1) == ".git")
            return true;
        return ignored_without_tracked_files(repo, index, relative);
    });
    if (!tree_listed)
        return std::nullopt;

    std::size_t left = limit - std::min(limit, sources.work_tree.size());
    std::vector<std::string> dirs { git_dir };
    if (common != git_dir)
        dirs.push_back(common);
    for (const std::string& dir : dirs) {
        sources.git.push_back(dir);
        if (const std::string info = dir + "/info"; is_folder(info))
            sources.git.push_back(info);
    }
    if (const std::string logs = common + "/logs/refs"; is_folder(logs))
        sources.git.push_back(logs);
    if (sources.git.size() > left)
        return std::nullopt;
    left -= sources.git.size();
    if (const std::string refs = common + "/refs";
        is_folder(refs) && !add_folders(refs, left, sources.git, [](const std::string&) { return false; }))
        return std::nullopt;
    return sources;
}

} // namespace git::status
