#include "workspace/config/config_paths.h"

#include <cstdlib>
#include <optional>

namespace workspace::config {
namespace {

std::optional<std::filesystem::path> absolute_env(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<std::filesystem::path> user_config_directory()
{
    if (auto xdg = absolute_env("XDG_CONFIG_HOME"))
        return xdg;
    if (auto home = absolute_env("HOME"))
        return *home / ".config";
    return std::nullopt;
}

} // namespace

std::filesystem::path config_database_path(app_profile::AppProfile profile)
{
    bool dev = profile == app_profile::AppProfile::Dev;
    auto base = user_config_directory();
    if (!base)
        return dev ? "norla.dev.sqlite" : "norla.sqlite";
    return *base / (dev ? "norla.dev" : "norla") / "norla.sqlite";
}

} // namespace workspace::config
