#pragma once

// The index lock a tree-writing operation holds from before it touches the working tree
// until the index is written, as the git program does: an operation refused because
// another process holds <gitdir>/index.lock changes nothing.

#include "git/libgit2.h"
#include "platform/base/error.h"

#include <string>

namespace git {

class IndexLock {
public:
    // Takes <gitdir>/index.lock. Error: "another git process seems to be running in this
    // repository: <quoted path> exists".
    static Result<IndexLock> acquire(git_repository* repo);

    IndexLock(IndexLock&& other) noexcept;
    IndexLock& operator=(IndexLock&&) = delete;
    // Releases the lock when `write_index` was not called (or failed).
    ~IndexLock();

    // Writes the repository's index as it stands in memory (an operation run with
    // GIT_CHECKOUT_DONT_WRITE_INDEX left it there) in place of the one on disk, then
    // releases the lock.
    Result<void> write_index(git_repository* repo);

private:
    IndexLock(std::string git_dir, int fd);
    void release();

    std::string git_dir_;
    int fd_ = -1;
};

} // namespace git
