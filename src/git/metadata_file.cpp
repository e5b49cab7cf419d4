#include "git/metadata_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace git {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::optional<MetadataFile> read_metadata_file(const std::string& path, size_t max_bytes)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info;
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<uint64_t>(info.st_size) > max_bytes)
        return std::nullopt;
    MetadataFile out { std::string(static_cast<size_t>(info.st_size), '\0'), info.st_mtim };
    // Reading stops at the size the file had when opened.
    size_t done = 0;
    while (done < out.bytes.size()) {
        ssize_t count = ::read(file.get(), out.bytes.data() + done, out.bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return std::nullopt;
        done += static_cast<size_t>(count);
    }
    return out;
}

} // namespace git
