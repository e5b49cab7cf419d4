#pragma once

#include <optional>
#include <string>

namespace git {

// The user's global git configuration file where libgit2 finds it with its default search
// path (which this program never changes): `.gitconfig` in the home folder, when something
// is there; absent otherwise. Found without starting libgit2, so the configuration page
// made at start-up does not pay for the library's start (it reads the certificate bundle).
// Any thread.
std::optional<std::string> find_global_config_path();

} // namespace git
