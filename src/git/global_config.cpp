#include "git/global_config.h"

#include "git/libgit2.h"

namespace git {

std::optional<std::string> find_global_config_path()
{
    ensure_libgit2();
    git_buf buffer = GIT_BUF_INIT;
    if (git_config_find_global(&buffer) < 0) {
        git_buf_dispose(&buffer);
        return std::nullopt;
    }
    std::string path(buffer.ptr, buffer.size);
    git_buf_dispose(&buffer);
    return path;
}

} // namespace git
