/*
 * Extracts the cache tree from a git index without keeping its entries. Both public readers wrap
 * their input in a Source, and the shared parse checks the header, steps over the entries, then
 * looks through the extensions and hands the TREE payload to TreeParser. The bytes are consumed
 * front to back, and since nothing in the header says where the entries end, the extensions are
 * reached only by walking past each entry. A failure at any step gives nullopt, not a partial
 * tree.
 */
#include "git/index_cache_tree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace git {
namespace {

constexpr size_t kIdBytes = GIT_OID_RAWSZ;
constexpr size_t kChecksumBytes = GIT_OID_RAWSZ;
constexpr size_t kEntryFixedBytes = 62; // stat data, mode, id and flags
constexpr size_t kMaxPathBytes = 64 * 1024;
constexpr size_t kMaxTreeExtensionBytes = 16 << 20;
constexpr int kMaxTreeDepth = 1024;

uint32_t be32(const unsigned char* bytes)
{
    // Each byte is widened before the shift, so a top byte of 0x80 or more stays unsigned: 00 00
    // 01 02 gives 258.
    return (uint32_t { bytes[0] } << 24) | (uint32_t { bytes[1] } << 16) | (uint32_t { bytes[2] } << 8) | bytes[3];
}

// The index file's bytes in order, from memory or from a file read in pieces.
class Source {
public:
    virtual ~Source() = default;
    // The next `count` bytes, or false at the end.
    virtual bool read(void* out, size_t count) = 0;
    virtual bool skip(uint64_t count) = 0;
    virtual uint64_t position() const = 0;
    virtual uint64_t size() const = 0;

    bool read_byte(unsigned char& out) { return read(&out, 1); }

    // Bytes up to a NUL, which is consumed; false beyond `limit` bytes.
    bool skip_to_nul(size_t limit)
    {
        // The extra round is for the NUL itself: a limit of 2 accepts two bytes and their NUL, but
        // fails on three other bytes.
        for (size_t i = 0; i <= limit; ++i) {
            unsigned char byte;
            if (!read_byte(byte))
                return false;
            if (byte == 0)
                return true;
        }
        return false;
    }
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    bool read(void* out, size_t count) override
    {
        // Compared with what is left, not added to offset_, so a huge count cannot overflow.
        // offset_ stays within the size, so the subtraction cannot wrap.
        if (count > bytes_.size() - offset_)
            return false;
        std::memcpy(out, bytes_.data() + offset_, count);
        offset_ += count;
        return true;
    }
    bool skip(uint64_t count) override
    {
        if (count > bytes_.size() - offset_)
            return false;
        offset_ += static_cast<size_t>(count);
        return true;
    }
    uint64_t position() const override { return offset_; }
    uint64_t size() const override { return bytes_.size(); }

private:
    std::string_view bytes_;
    size_t offset_ = 0;
};

// Reads through a small buffer, so an index of any size costs a few pages.
class FileSource final : public Source {
public:
    FileSource(int fd, uint64_t size)
        : fd_(fd)
        , size_(size)
    {
    }
    // A request may straddle refills: with 10 bytes buffered and 62 wanted, 10 are copied, the
    // buffer is filled again and 52 follow. On false, part of `out` may already be written.
    bool read(void* out, size_t count) override
    {
        auto* target = static_cast<unsigned char*>(out);
        while (count > 0) {
            if (begin_ == end_ && !fill())
                return false;
            size_t take = std::min(count, end_ - begin_);
            std::memcpy(target, buffer_ + begin_, take);
            begin_ += take;
            target += take;
            count -= take;
        }
        return true;
    }
    bool skip(uint64_t count) override
    {
        // With 100 bytes buffered and 300 to skip, the file offset moves on by 200 and the buffer
        // is emptied, so the next read fills from there and the skipped bytes are not read.
        uint64_t buffered = end_ - begin_;
        if (count <= buffered) {
            begin_ += static_cast<size_t>(count);
            return true;
        }
        if (count - buffered > size_ - file_offset_)
            return false;
        file_offset_ += count - buffered;
        begin_ = end_ = 0;
        return true;
    }
    // file_offset_ marks the end of the buffered bytes, so the unread ones are taken off: after a
    // fill of 65536 bytes and a read of 12, the position is 12.
    uint64_t position() const override { return file_offset_ - (end_ - begin_); }
    uint64_t size() const override { return size_; }

private:
    bool fill()
    {
        for (;;) {
            // pread is given its offset, so the descriptor's own position plays no part. An
            // interrupted call is repeated; end of file and other errors both give false.
            ssize_t count = ::pread(fd_, buffer_, sizeof buffer_, static_cast<off_t>(file_offset_));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            file_offset_ += static_cast<uint64_t>(count);
            begin_ = 0;
            end_ = static_cast<size_t>(count);
            return true;
        }
    }

    int fd_;
    uint64_t size_;
    uint64_t file_offset_ = 0;
    unsigned char buffer_[64 * 1024];
    // The unread bytes are those from begin_ up to end_; equal values mean an empty buffer.
    size_t begin_ = 0;
    size_t end_ = 0;
};

bool skip_entry(Source& source, uint32_t version)
{
    unsigned char fixed[kEntryFixedBytes];
    if (!source.read(fixed, sizeof fixed))
        return false;
    // The flags are big-endian: 0x4000 announces two more flag bytes, which version 2 does not
    // have, and the low 12 bits hold the path length.
    uint16_t flags = static_cast<uint16_t>((fixed[60] << 8) | fixed[61]);
    bool extended = (flags & 0x4000) != 0;
    if (extended && version < 3)
        return false;
    size_t header = kEntryFixedBytes + (extended ? 2 : 0);
    if (extended && !source.skip(2))
        return false;
    if (version == 4) {
        // A varint (bytes of the previous path to drop), then the rest of the path.
        unsigned char byte = 0x80;
        // Only the varint's end matters here, not its value. Starting at 0x80 forces a first read,
        // and ten bytes without a clear top bit fail.
        for (int i = 0; i < 10 && (byte & 0x80); ++i) {
            if (!source.read_byte(byte))
                return false;
        }
        return (byte & 0x80) == 0 && source.skip_to_nul(kMaxPathBytes);
    }
    // Versions 2 and 3: the path, then 1 to 8 NULs up to a multiple of 8 bytes.
    size_t length = flags & 0x0FFF;
    if (length < 0x0FFF) {
        // A 62-byte header and a 5-byte path make 67, so 5 NULs bring the entry to 72. A sum
        // already on a multiple of 8 gets 8 more, which keeps the path terminated.
        size_t padding = 8 - (header + length) % 8;
        return source.skip(length + padding);
    }
    // A length field of 0x0FFF only says that the path is at least that long, so the real length
    // is measured up to its NUL.
    uint64_t start = source.position();
    if (!source.skip_to_nul(kMaxPathBytes))
        return false;
    length = static_cast<size_t>(source.position() - start - 1);
    size_t padding = 8 - (header + length) % 8;
    // One NUL of the padding was consumed by skip_to_nul.
    return source.skip(padding - 1);
}

// One node of the TREE extension and, recursively, its subtrees.
class TreeParser {
public:
    // Every node is a folder holding index entries, so there are never more nodes than
    // entries (and the root).
    TreeParser(std::string_view data, uint64_t max_nodes)
        : data_(data)
        , nodes_left_(max_nodes)
    {
    }

    std::optional<CacheTreeNode> root()
    {
        CacheTreeNode node;
        // Bytes left over after the root's last subtree make the whole extension invalid.
        if (!parse(node, 0) || offset_ != data_.size())
            return std::nullopt;
        return node;
    }

private:
    // Reads name, NUL, entry count, space, subtree count, newline, the id if there is one, then
    // the subtrees depth first. "a", NUL, "2 1" and a newline is a folder `a` with two entries and
    // one subtree.
    bool parse(CacheTreeNode& node, int depth)
    {
        if (depth > kMaxTreeDepth || nodes_left_ == 0)
            return false;
        --nodes_left_;
        size_t nul = data_.find('\0', offset_);
        if (nul == std::string_view::npos)
            return false;
        node.name = data_.substr(offset_, nul - offset_);
        offset_ = nul + 1;
        int64_t subtrees = 0;
        if (!number(node.entry_count, ' ') || !number(subtrees, '\n') || subtrees < 0)
            return false;
        // A node with a negative count has no id bytes; what follows it is already the next node.
        if (node.valid()) {
            if (data_.size() - offset_ < kIdBytes)
                return false;
            git_oid_fromraw(&node.id, reinterpret_cast<const unsigned char*>(data_.data() + offset_));
            offset_ += kIdBytes;
        }
        // Checked before the loop, so an absurd count fails without any child being allocated.
        if (static_cast<uint64_t>(subtrees) > nodes_left_)
            return false;
        for (int64_t i = 0; i < subtrees; ++i) {
            if (!parse(node.children.emplace_back(), depth + 1))
                return false;
        }
        // child() bisects by name, so the children are put in that order whatever order the file
        // has.
        std::sort(node.children.begin(), node.children.end(),
            [](const CacheTreeNode& a, const CacheTreeNode& b) { return a.name < b.name; });
        return true;
    }

    // A decimal number, possibly negative, ended by `end`.
    bool number(int64_t& out, char end)
    {
        bool negative = offset_ < data_.size() && data_[offset_] == '-';
        if (negative)
            ++offset_;
        size_t digits = 0;
        out = 0;
        // Eighteen digits fit in int64_t, so the sum cannot overflow. A nineteenth digit ends the
        // loop and then fails the comparison with `end`.
        while (offset_ < data_.size() && data_[offset_] >= '0' && data_[offset_] <= '9' && digits < 18) {
            out = out * 10 + (data_[offset_++] - '0');
            ++digits;
        }
        if (digits == 0 || offset_ >= data_.size() || data_[offset_] != end)
            return false;
        ++offset_;
        if (negative)
            out = -out;
        return true;
    }

    std::string_view data_;
    size_t offset_ = 0;
    uint64_t nodes_left_;
};

std::optional<CacheTreeNode> parse(Source& source, std::optional<size_t> expected_entries)
{
    unsigned char header[12];
    // The size check also keeps the subtraction for extensions_end from wrapping.
    if (source.size() < sizeof header + kChecksumBytes || !source.read(header, sizeof header))
        return std::nullopt;
    uint32_t version = be32(header + 4);
    uint32_t entries = be32(header + 8);
    if (std::memcmp(header, "DIRC", 4) != 0 || version < 2 || version > 4)
        return std::nullopt;
    if (expected_entries && entries != *expected_entries)
        return std::nullopt;
    for (uint32_t i = 0; i < entries; ++i) {
        if (!skip_entry(source, version))
            return std::nullopt;
    }
    uint64_t extensions_end = source.size() - kChecksumBytes;
    // An extension is a 4-byte signature, a 4-byte length and the payload. The condition leaves
    // room for those 8 bytes, so the position cannot pass extensions_end before the length is
    // compared.
    while (source.position() + 8 <= extensions_end) {
        unsigned char extension[8];
        if (!source.read(extension, sizeof extension))
            return std::nullopt;
        uint32_t length = be32(extension + 4);
        if (length > extensions_end - source.position())
            return std::nullopt;
        if (std::memcmp(extension, "TREE", 4) != 0) {
            if (!source.skip(length))
                return std::nullopt;
            continue;
        }
        if (length > kMaxTreeExtensionBytes)
            return std::nullopt;
        // The payload must outlive the parser, which only views it; the nodes copy their names and
        // ids out.
        std::string data(length, '\0');
        if (!source.read(data.data(), length))
            return std::nullopt;
        return TreeParser(data, uint64_t { entries } + 1).root();
    }
    return std::nullopt;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    {
    }
    // A copy would close the same descriptor twice.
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

const CacheTreeNode* CacheTreeNode::child(std::string_view child_name) const
{
    // Finds the first child not ordered before the name, which may be another one or the end, so
    // both are checked. The pointer is into this node's own vector.
    auto found = std::lower_bound(children.begin(), children.end(), child_name,
        [](const CacheTreeNode& node, std::string_view name) { return node.name < name; });
    if (found == children.end() || found->name != child_name)
        return nullptr;
    return &*found;
}

std::optional<CacheTreeNode> parse_index_cache_tree(std::string_view file, std::optional<size_t> expected_entries)
{
    MemorySource source(file);
    return parse(source, expected_entries);
}

std::optional<CacheTreeNode> read_index_cache_tree(
    const std::string& path, const git_oid& expected_checksum, size_t expected_entries)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat info;
    // The minimum size keeps the checksum's offset from going negative.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)
        || static_cast<uint64_t>(info.st_size) < kChecksumBytes)
        return std::nullopt;
    unsigned char checksum[kChecksumBytes];
    if (::pread(file.get(), checksum, sizeof checksum, info.st_size - static_cast<off_t>(kChecksumBytes))
        != static_cast<ssize_t>(sizeof checksum))
        return std::nullopt;
    // The stored checksum is compared with the caller's, not recomputed over the content, so a
    // replaced index is turned away before its entries are walked.
    if (std::memcmp(checksum, expected_checksum.id, kChecksumBytes) != 0)
        return std::nullopt;
    FileSource source(file.get(), static_cast<uint64_t>(info.st_size));
    return parse(source, expected_entries);
}

} // namespace git
