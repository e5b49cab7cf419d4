#include "workspace/core/app_data_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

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
        if (part.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return platform::fail(partial.string() + ": " + std::strerror(errno));
        struct stat info { };
        if (::stat(partial.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return platform::fail(partial.string() + " is not a directory");
    }
    struct stat info { };
    if (::stat(dir.c_str(), &info) != 0)
        return platform::fail(std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return platform::fail(dir.string() + " is not a directory");
    return {};
}

} // namespace workspace
