#pragma once

#include <optional>
#include <string>

namespace git {

// The user's global git configuration file as libgit2 finds it; absent when it finds none.
std::optional<std::string> find_global_config_path();

} // namespace git
