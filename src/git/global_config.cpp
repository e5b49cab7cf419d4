#include "git/global_config.h"

#include "git/libgit2.h"

namespace git {

std::optional<std::string> find_global_config_path()
{
    ensure_libgit2();
    auto path = take_buffer(git_config_find_global);
    if (!path)
        return std::nullopt;
    return std::move(*path);
}

} // namespace git
