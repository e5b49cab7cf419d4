/*
 * Loads and lists named assets, either from a directory on disk or from an in-memory table. In
 * both, a missing asset is an empty optional rather than an error, and listings hold paths that
 * start with a plain text prefix.
 */
#include "gui/asset_source.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gui {

namespace fs = std::filesystem;

namespace {
// Asset paths are relative and never climb out of the root.
bool is_safe_relative(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return false;
    // Compares whole components, so "icons/../x" is refused while "a..b" passes.
    for (const auto& part : fs::path(path))
        if (part == "..")
            return false;
    return true;
}
} // namespace

Result<std::optional<std::string>> DirectoryAssetSource::load(std::string_view path) const
{
    // A refused path looks the same to the caller as a missing asset.
    if (!is_safe_relative(path))
        return std::optional<std::string> {};
    fs::path full = fs::path(root_) / path;
    std::error_code ec;
    // The error_code overload reports failure by returning false instead of throwing; directories
    // end up here too.
    if (!fs::is_regular_file(full, ec))
        return std::optional<std::string> {};
    std::ifstream in(full, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // A file that exists but cannot be opened fails here, which keeps it distinct from a missing
    // one.
    if (!in.good() && !in.eof())
        return platform::fail("could not read asset " + std::string(path));
    return std::optional<std::string> { std::move(bytes).str() };
}

Result<std::vector<std::string>> DirectoryAssetSource::list(std::string_view prefix) const
{
    std::vector<std::string> paths;
    std::error_code ec;
    fs::recursive_directory_iterator it(root_, ec), end;
    // A root that cannot be opened lists as empty, not as a failure.
    if (ec)
        return paths;
    for (; it != end; it.increment(ec)) {
        if (ec)
            return platform::fail("could not list assets under " + std::string(prefix) + ": " + ec.message());
        if (!it->is_regular_file())
            continue;
        // Forward slashes on every platform, relative to the root: the form that load takes.
        std::string relative = fs::relative(it->path(), root_).generic_string();
        if (relative.starts_with(prefix))
            paths.push_back(std::move(relative));
    }
    // Directory iteration has no specified order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

Result<std::optional<std::string>> MemoryAssetSource::load(std::string_view path) const
{
    auto found = files_.find(path);
    if (found == files_.end())
        return std::optional<std::string> {};
    return std::optional<std::string> { found->second };
}

Result<std::vector<std::string>> MemoryAssetSource::list(std::string_view prefix) const
{
    std::vector<std::string> paths;
    // Keys sharing a prefix are adjacent in sorted order. With "a", "b/1", "b/2" and "c", prefix
    // "b" starts at "b/1" and stops at "c"; an empty prefix lists everything.
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it)
        paths.push_back(it->first);
    return paths;
}

} // namespace gui
