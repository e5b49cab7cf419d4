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
    MetadataFile out { {}, info.st_mtim };
    // Read straight into the string's storage, not after filling it with zeros first: on a
    // large index that is a second pass over megabytes of freshly mapped memory.
    bool complete = true;
    out.bytes.resize_and_overwrite(static_cast<size_t>(info.st_size), [&](char* data, size_t size) {
        // Reading stops at the size the file had when opened.
        size_t done = 0;
        while (done < size) {
            ssize_t count = ::read(file.get(), data + done, size - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                complete = false;
                break;
            }
            done += static_cast<size_t>(count);
        }
        return done;
    });
    if (!complete)
        return std::nullopt;
    return out;
}

} // namespace git
