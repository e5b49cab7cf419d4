#pragma once

// A file git keeps about a repository (its index, a commit-graph), read whole and with a
// size cap. Git replaces such files by renaming a new one over them, so one open handle
// sees one whole version.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace git {

// A file's bytes. Large ones get memory of their own, backed by huge pages where the
// system offers them: a multi-megabyte index then costs a few page faults on first touch
// instead of one per 4 KiB, which is most of reading it in a process that just started.
class FileBytes {
public:
    FileBytes() = default;
    explicit FileBytes(std::string bytes);
    FileBytes(FileBytes&& other) noexcept;
    FileBytes& operator=(FileBytes&& other) noexcept;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();

    // `size` bytes whose content is left to the caller; none when no memory is left.
    static std::optional<FileBytes> uninitialized(size_t size);

    char* data() { return mapped_ ? aligned_ : string_.data(); }
    const char* data() const { return mapped_ ? aligned_ : string_.data(); }
    size_t size() const { return size_; }

private:
    void release();

    std::string string_;
    void* mapped_ = nullptr;
    size_t mapped_size_ = 0;
    char* aligned_ = nullptr;
    size_t size_ = 0;
};

struct MetadataFile {
    FileBytes bytes;
    struct timespec modified { };
};

// The regular file at `path`, not followed through a symbolic link. None when it is
// missing, not a regular file, larger than `max_bytes` or cannot be read.
std::optional<MetadataFile> read_metadata_file(const std::string& path, size_t max_bytes);

// Big-endian numbers, as git writes them.
inline uint32_t read_be32(const char* bytes)
{
    auto byte = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

inline uint16_t read_be16(const char* bytes)
{
    return static_cast<uint16_t>((static_cast<unsigned char>(bytes[0]) << 8) | static_cast<unsigned char>(bytes[1]));
}

} // namespace git
