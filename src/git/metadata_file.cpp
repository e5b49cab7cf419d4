/*
 * Loads a regular file whole into a buffer that owns its memory, together with its modification
 * time. The reader checks and opens the file, asks for a buffer of the size the open descriptor
 * reports, and fills it in a read loop. The buffer is a string below 2 MiB and an anonymous
 * mapping from there up. A non-null `mapped_` marks the second kind, so moving and releasing must
 * keep it in step with `aligned_`.
 */
#include "git/metadata_file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace git {
namespace {

// Closes the descriptor on every return path; the negative value of a failed open is left alone.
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

constexpr size_t kHugePageBytes = size_t { 2 } << 20;

} // namespace

FileBytes::FileBytes(std::string bytes)
    : string_(std::move(bytes))
    , size_(string_.size())
{
}

// Nulling `mapped_` in the source leaves one owner to unmap the memory, and zeroing `size_` makes
// the source read as empty.
FileBytes::FileBytes(FileBytes&& other) noexcept
    : string_(std::move(other.string_))
    , mapped_(std::exchange(other.mapped_, nullptr))
    , mapped_size_(std::exchange(other.mapped_size_, 0))
    , aligned_(std::exchange(other.aligned_, nullptr))
    , size_(std::exchange(other.size_, 0))
{
}

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept
{
    if (this != &other) {
        // Must come before the assignments, which overwrite the pointer and length needed to unmap
        // the old memory.
        release();
        string_ = std::move(other.string_);
        mapped_ = std::exchange(other.mapped_, nullptr);
        mapped_size_ = std::exchange(other.mapped_size_, 0);
        aligned_ = std::exchange(other.aligned_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

FileBytes::~FileBytes()
{
    release();
}

void FileBytes::release()
{
    if (mapped_)
        ::munmap(mapped_, mapped_size_);
    mapped_ = nullptr;
    aligned_ = nullptr;
}

std::optional<FileBytes> FileBytes::uninitialized(size_t size)
{
    FileBytes out;
    out.size_ = size;
    // An empty file takes this way too, so `mmap` is never asked for zero bytes.
    if (size < kHugePageBytes) {
        out.string_.resize(size);
        return out;
    }
    // Private memory (never a mapping of the file itself, which another program could
    // shorten under us), placed on huge-page boundaries.
    size_t rounded = (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    // `mmap` promises only ordinary page alignment, so one spare huge page leaves room to move the
    // start up. For 3 MiB, `rounded` is 4 MiB and `length` 6 MiB.
    size_t length = rounded + kHugePageBytes;
    void* mapped = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return std::nullopt;
    auto address = reinterpret_cast<uintptr_t>(mapped);
    out.mapped_ = mapped;
    out.mapped_size_ = length;
    // Rounds up to a boundary: a mapping at 0x100000 would start its data at 0x200000. Less than
    // one huge page is skipped, so `rounded` bytes still fit.
    out.aligned_ = reinterpret_cast<char*>((address + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes);
    // Only advice: without huge pages the memory works the same.
    ::madvise(out.aligned_, rounded, MADV_HUGEPAGE);
    return out;
}

std::optional<MetadataFile> read_metadata_file(const std::string& path, size_t max_bytes)
{
    // Looked at before it is opened, and opened without blocking: a FIFO put in its place
    // would hold the read until a writer came.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // Checked again on the descriptor, since the path may name another file by now than at
    // `lstat`. The cap is applied before any memory is taken.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<uint64_t>(info.st_size) > max_bytes)
        return std::nullopt;
    std::optional<FileBytes> bytes = FileBytes::uninitialized(static_cast<size_t>(info.st_size));
    if (!bytes)
        return std::nullopt;
    // Reading stops at the size the file had when opened.
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t count = ::read(file.get(), bytes->data() + done, bytes->size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the expected size; returning none avoids handing out a
        // buffer with an unfilled tail.
        if (count <= 0)
            return std::nullopt;
        done += static_cast<size_t>(count);
    }
    MetadataFile out { std::move(*bytes), info.st_mtim };
    return out;
}

} // namespace git
