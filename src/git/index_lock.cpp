#include "git/index_lock.h"

#include "git/quote.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace git {

IndexLock::IndexLock(std::string git_dir, int fd)
    : git_dir_(std::move(git_dir))
    , fd_(fd)
{
}

IndexLock::IndexLock(IndexLock&& other) noexcept
    : git_dir_(std::move(other.git_dir_))
    , fd_(std::exchange(other.fd_, -1))
{
}

IndexLock::~IndexLock()
{
    release();
}

void IndexLock::release()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    ::unlink((git_dir_ + "index.lock").c_str());
}

Result<IndexLock> IndexLock::acquire(git_repository* repo)
{
    std::string git_dir = git_repository_path(repo); // ends in '/'
    const std::string lock = git_dir + "index.lock";
    int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            return platform::fail(
                "another git process seems to be running in this repository: " + quote(lock) + " exists");
        return platform::fail("create " + quote(lock) + ": " + std::strerror(errno));
    }
    return IndexLock(std::move(git_dir), fd);
}

Result<void> IndexLock::write_index(git_repository* repo)
{
    // The index is written to a file of its own, then renamed over the index while the
    // lock is held: no other git process writes the index meanwhile.
    IndexPtr current = TRY(git::take(git_repository_index, repo));
    const std::string written = git_dir_ + "index.norla-new";
    ::unlink(written.c_str());
    IndexPtr copy = TRY(git::take(git_index_open, written.c_str()));
    auto done = [&]() -> Result<void> {
        for (size_t i = 0, count = git_index_entrycount(current.get()); i < count; ++i)
            if (const git_index_entry* entry = git_index_get_byindex(current.get(), i))
                TRY_CONTEXT(check(git_index_add(copy.get(), entry)), "write index");
        TRY_CONTEXT(check(git_index_write(copy.get())), "write index");
        if (::rename(written.c_str(), (git_dir_ + "index").c_str()) != 0)
            return platform::fail("write index: " + std::string(std::strerror(errno)));
        // The repository's own index object reads the file it now stands for.
        TRY_CONTEXT(check(git_index_read(current.get(), 1)), "read index");
        return {};
    }();
    if (!done)
        ::unlink(written.c_str());
    release();
    return done;
}

} // namespace git
