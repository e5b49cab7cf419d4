#pragma once

// A branch as the history-combining operations name it.

#include <string>

namespace git::branch {

// `refs/remotes/<name>` when `is_remote` (name such as "origin/main"), else `refs/heads/<name>`.
struct BranchRef {
    std::string name;
    bool is_remote = false;
    bool operator==(const BranchRef&) const = default;
};

} // namespace git::branch
