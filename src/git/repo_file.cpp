/*
 * Brings a repository root and a file path into canonical form and derives the file's path below
 * the root by comparing text. `create` resolves both through the file system, then calls
 * `relative_to_root` just for its error. `relative_path` repeats that comparison on the stored
 * strings, so it reads no disk.
 */
#include "git/repo_file.h"

#include "git/quote.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace git::diff {
namespace {

Result<std::string> canonicalize(std::string_view path)
{
    std::string owned(path);
    char* resolved = ::realpath(owned.c_str(), nullptr);
    if (!resolved)
        return platform::fail(std::strerror(errno));
    // Given a null buffer, `realpath` allocates the result with `malloc`; it is copied here and
    // released with `free`.
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// The folder resolved, the name kept: a link is a file of its own in git, never the file
// it points to.
Result<std::string> canonicalize_keeping_name(std::string_view path)
{
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // With no name of its own to keep, a path such as "sub/" or "sub/.." is resolved whole, links
    // included.
    if (name.empty() || name == "." || name == "..")
        return canonicalize(path);
    struct stat info;
    // Resolving the folder alone would let a missing file through; `lstat` checks the entry itself
    // and accepts a dangling link.
    if (::lstat(std::string(path).c_str(), &info) != 0)
        return platform::fail(std::strerror(errno));
    std::string_view folder = slash == std::string_view::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    std::string out = TRY(canonicalize(folder));
    if (out.back() != '/')
        out += '/';
    out += name;
    return out;
}

Error not_inside(std::string_view path, std::string_view root)
{
    return Error("file path " + quote(path) + " is not inside repo root " + quote(root));
}

} // namespace

Result<std::string> relative_to_root(std::string_view root, std::string_view path)
{
    std::string_view trimmed_root = root;
    while (trimmed_root.size() > 1 && trimmed_root.back() == '/')
        trimmed_root.remove_suffix(1);
    if (!path.starts_with(trimmed_root))
        return std::unexpected(not_inside(path, root));
    std::string_view rest = path.substr(trimmed_root.size());
    // "/repo" is a textual prefix of "/repository/a", but the rest "sitory/a" starts inside a
    // name. For root "/" the slash is already cut off, so the check is skipped.
    if (trimmed_root != "/" && !rest.empty() && rest.front() != '/')
        return std::unexpected(not_inside(path, root));
    while (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    // Empty when `path` is the root itself, which counts as inside.
    return std::string(rest);
}

Result<RepoFile> RepoFile::create(std::string_view repo_root, std::string_view file_path)
{
    std::string root = TRY_CONTEXT(canonicalize(repo_root), "canonicalize repo root " + quote(repo_root));
    std::string path = TRY_CONTEXT(canonicalize_keeping_name(file_path), "canonicalize file path " + quote(file_path));
    TRY(relative_to_root(root, path));
    return RepoFile { .repo_root = std::move(root), .path = std::move(path) };
}

Result<std::string> RepoFile::relative_path() const
{
    return relative_to_root(repo_root, path);
}

} // namespace git::diff
