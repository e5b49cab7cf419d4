/*
 * Works out the per-user data folder from the environment and, separately, makes private folders
 * on disk. The path lookup touches no files, so a caller has to create the folder itself before
 * writing there.
 */
#include "workspace/core/app_data_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace workspace {
std::optional<std::filesystem::path> absolute_path_from_env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> app_data_dir(app_profile::AppProfile profile)
{
    std::optional<std::filesystem::path> base = absolute_path_from_env("XDG_DATA_HOME");
    if (!base) {
        auto home = absolute_path_from_env("HOME");
        if (!home)
            return std::nullopt;
        base = *home / ".local" / "share";
    }
    return *base / (profile == app_profile::AppProfile::Dev ? "norla.dev" : "norla");
}

Result<void> create_private_directories(const std::filesystem::path& dir)
{
    std::filesystem::path partial;
    for (const auto& part : dir.lexically_normal()) {
        partial /= part;
        // A trailing slash yields an empty last part, which names no further folder.
        if (part.empty())
            continue;
        // Creating first and looking afterwards means a folder made meanwhile by another process
        // just shows up as EEXIST.
        if (::mkdir(partial.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return platform::fail(partial.string() + ": " + std::strerror(errno));
        struct stat info { };
        // stat follows links, so a parent may be a link to a directory; only the last folder gets
        // the stricter lstat below.
        if (::stat(partial.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return platform::fail(partial.string() + " is not a directory");
    }
    // The folder itself must be ours and private: one that is a link is not followed (its
    // target could be anyone's), one another user owns is refused, and one that others
    // may read or write is made private again.
    std::filesystem::path own = dir.lexically_normal();
    // "/x/updates/" becomes "/x/updates": with the slash kept, lstat would follow a link instead
    // of reporting it.
    if (!own.has_filename() && own.has_parent_path())
        own = own.parent_path();
    struct stat info { };
    if (::lstat(own.c_str(), &info) != 0)
        return platform::fail(std::strerror(errno));
    if (S_ISLNK(info.st_mode))
        return platform::fail(own.string() + " is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return platform::fail(own.string() + " is not a directory");
    if (info.st_uid != ::geteuid())
        return platform::fail(own.string() + " belongs to another user");
    // Mode 0755 leaves 055 under the mask and is reset to 0700; 0700 leaves 0 and needs no change.
    if ((info.st_mode & 077) != 0 && ::chmod(own.c_str(), 0700) != 0)
        return platform::fail(own.string() + ": " + std::strerror(errno));
    return {};
}

} // namespace workspace
