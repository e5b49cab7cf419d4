/*
 * Parses a whole git index held in memory and answers lookups from it. parse_bytes walks the
 * entries once, checks them and keeps a small Record of offsets for each, then goes through the
 * extensions and gives a TREE payload to TreeParser. entry() and path() decode from the records on
 * demand, and lower_bound bisects them. These accessors rely on the checks made in the walk and
 * repeat none, so a position passed to them must be below size().
 */
#include "git/index_file.h"

#include "git/metadata_file.h"

#include <algorithm>
#include <cstring>

namespace git {
namespace {

constexpr size_t kHeaderBytes = 12;
constexpr size_t kChecksumBytes = GIT_OID_RAWSZ;
constexpr size_t kEntryFixedBytes = 62; // stat data, mode, id and flags
constexpr size_t kMaxPathBytes = 64 * 1024;
constexpr int kMaxTreeDepth = 1024;
constexpr uint16_t kFlagExtended = 0x4000;
constexpr uint16_t kFlagNameMask = 0x0FFF;

// One node of the TREE extension and, recursively, its subtrees.
class TreeParser {
public:
    // Every node is a folder holding entries, so there are never more nodes than entries
    // (and the root).
    TreeParser(std::string_view data, uint64_t max_nodes)
        : data_(data)
        , nodes_left_(max_nodes)
    {
    }

    std::optional<CacheTreeNode> root()
    {
        CacheTreeNode node;
        if (!parse(node, 0) || offset_ != data_.size())
            return std::nullopt;
        return node;
    }

private:
    // offset_ and nodes_left_ are shared by the whole recursion: after a subtree returns, offset_
    // stands at its next sibling, and the node budget covers the entire tree rather than one
    // level.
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
        // The id is present only for a node with a count of zero or more; reading one after "-1 0"
        // would swallow the next node.
        if (node.valid()) {
            if (data_.size() - offset_ < GIT_OID_RAWSZ)
                return false;
            git_oid_fromraw(&node.id, reinterpret_cast<const unsigned char*>(data_.data() + offset_));
            offset_ += GIT_OID_RAWSZ;
        }
        // Refuses more subtrees than the budget has left before allocating any.
        if (static_cast<uint64_t>(subtrees) > nodes_left_)
            return false;
        for (int64_t i = 0; i < subtrees; ++i) {
            if (!parse(node.children.emplace_back(), depth + 1))
                return false;
        }
        // The order child() needs for its bisection.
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
        // The cap of 18 digits keeps the value within int64_t; a longer number stops at its
        // nineteenth digit, which is not `end`, and fails.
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

// Reads a varint of index version 4 (each continuation adds one before shifting).
bool read_varint(std::string_view bytes, size_t& offset, uint64_t& out)
{
    if (offset >= bytes.size())
        return false;
    unsigned char byte = static_cast<unsigned char>(bytes[offset++]);
    out = byte & 0x7F;
    // The bytes 80 00 give 0, then ((0 + 1) << 7) | 0 = 128, so two-byte values begin where
    // one-byte values stop at 127. Ten bytes at most are read, and a tenth that still asks for
    // more fails.
    for (int i = 0; (byte & 0x80) && i < 9; ++i) {
        if (offset >= bytes.size())
            return false;
        byte = static_cast<unsigned char>(bytes[offset++]);
        out = ((out + 1) << 7) | (byte & 0x7F);
    }
    return (byte & 0x80) == 0;
}

} // namespace

const CacheTreeNode* CacheTreeNode::child(std::string_view child_name) const
{
    auto found = std::lower_bound(children.begin(), children.end(), child_name,
        [](const CacheTreeNode& node, std::string_view name) { return node.name < name; });
    // lower_bound also stops at the next larger name, so the match is confirmed.
    if (found == children.end() || found->name != child_name)
        return nullptr;
    return &*found;
}

std::optional<IndexFile> IndexFile::read(const std::string& path, size_t max_bytes)
{
    std::optional<MetadataFile> read = read_metadata_file(path, max_bytes);
    if (!read)
        return std::nullopt;
    std::optional<IndexFile> index = parse_bytes(std::move(read->bytes));
    if (index)
        index->modified_ = read->modified;
    return index;
}

std::optional<IndexFile> IndexFile::parse(std::string bytes)
{
    return parse_bytes(FileBytes(std::move(bytes)));
}

std::optional<IndexFile> IndexFile::parse_bytes(FileBytes bytes)
{
    // Records hold 32-bit offsets, which is why a file beyond UINT32_MAX bytes is refused.
    if (bytes.size() < kHeaderBytes + kChecksumBytes || bytes.size() > UINT32_MAX)
        return std::nullopt;
    IndexFile file;
    // The buffer is moved into the object first, so that the views below look at the bytes the
    // object keeps.
    file.bytes_ = std::move(bytes);
    const std::string_view raw(file.bytes_.data(), file.bytes_.size());
    file.version_ = read_be32(raw.data() + 4);
    uint32_t count = read_be32(raw.data() + 8);
    if (std::memcmp(raw.data(), "DIRC", 4) != 0 || file.version_ < 2 || file.version_ > 4)
        return std::nullopt;
    const size_t end = raw.size() - kChecksumBytes;
    // Every entry takes more than its fixed part, which bounds the count before reserving.
    if (count > (end - kHeaderBytes) / kEntryFixedBytes)
        return std::nullopt;
    file.records_.reserve(count);
    // Ends before the checksum, so a search for a path's NUL cannot run into it.
    std::string_view data(raw.data(), end);
    size_t offset = kHeaderBytes;
    std::string path; // the current entry's, and for version 4 the base of the next
    std::string prior_path;
    unsigned prior_stage = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (end - offset < kEntryFixedBytes)
            return std::nullopt;
        // Offsets rather than pointers, so a record does not depend on where the buffers lie when
        // the object moves or paths_ grows.
        Record record { static_cast<uint32_t>(offset), 0, 0 };
        uint16_t flags = read_be16(raw.data() + offset + 60);
        bool extended = (flags & kFlagExtended) != 0;
        if (extended && file.version_ < 3)
            return std::nullopt;
        size_t header = kEntryFixedBytes + (extended ? 2 : 0);
        if (end - offset < header)
            return std::nullopt;
        offset += header;
        if (file.version_ == 4) {
            uint64_t strip = 0;
            // Version 4 builds a path on the one before: after "src/main.c", a strip of 6 and the
            // text "lib.c" give "src/lib.c". More than the previous path holds cannot be stripped.
            if (!read_varint(data, offset, strip) || strip > path.size())
                return std::nullopt;
            size_t nul = data.find('\0', offset);
            if (nul == std::string_view::npos || nul - offset > kMaxPathBytes)
                return std::nullopt;
            path.resize(path.size() - static_cast<size_t>(strip));
            path.append(data.substr(offset, nul - offset));
            offset = nul + 1;
            record.path = static_cast<uint32_t>(file.paths_.size());
            file.paths_.append(path);
            // The NUL lets entry() hand the path out as a C string, as it can for the other
            // versions from the file's own padding.
            file.paths_.push_back('\0');
        } else {
            size_t nul = data.find('\0', offset);
            if (nul == std::string_view::npos || nul - offset > kMaxPathBytes)
                return std::nullopt;
            record.path = static_cast<uint32_t>(offset);
            // With a 62-byte header and a 10-byte path, the step below is (72 / 8 + 1) * 8 - 62 =
            // 18: the path and 8 NULs.
            path.assign(data.substr(offset, nul - offset));
            // The path, then 1 to 8 NULs up to a multiple of 8 bytes.
            offset += ((header + path.size()) / 8 + 1) * 8 - header;
            // The padding can reach past the end although the path's NUL was found. Keeping offset
            // at or below `end` is what stops each `end - offset` from wrapping.
            if (offset > end)
                return std::nullopt;
        }
        record.path_length = static_cast<uint32_t>(path.size());
        // The flags hold the path length capped at 0x0FFF, so a 5000-byte path must carry 4095.
        if (path.empty() || (flags & kFlagNameMask) != std::min<size_t>(path.size(), kFlagNameMask))
            return std::nullopt;
        // Sorted by path, then stage: lookups rely on it.
        unsigned stage = (flags >> 12) & 3;
        // Equal paths may follow each other only with a rising stage, as in a merge conflict:
        // stages 1, 2, 3 pass, while 2 after 2 fails.
        if (i > 0) {
            int order = std::string_view(prior_path).compare(path);
            if (order > 0 || (order == 0 && stage <= prior_stage))
                return std::nullopt;
        }
        prior_path = path;
        prior_stage = stage;
        file.records_.push_back(record);
    }
    // Fewer than 8 bytes cannot hold a signature and a length; such a remainder ends the loop and
    // fails the exact-end check after it.
    while (end - offset >= 8) {
        const char* extension = raw.data() + offset;
        uint32_t length = read_be32(extension + 4);
        offset += 8;
        if (length > end - offset)
            return std::nullopt;
        // Lower-case signatures must be understood ("link": split index, "sdir": sparse).
        if (extension[0] < 'A' || extension[0] > 'Z')
            return std::nullopt;
        // A TREE payload that does not parse leaves the cache tree empty but does not reject the
        // index, whose entries stand without it. The budget is one node per entry and one for the
        // root.
        if (std::memcmp(extension, "TREE", 4) == 0)
            file.cache_tree_ = TreeParser(data.substr(offset, length), uint64_t { count } + 1).root();
        offset += length;
    }
    if (offset != end)
        return std::nullopt;
    return file;
}

std::string_view IndexFile::path_at(const Record& record) const
{
    return std::string_view(path_base() + record.path, record.path_length);
}

std::string_view IndexFile::path(size_t i) const
{
    return path_at(records_[i]);
}

git_index_entry IndexFile::entry(size_t i) const
{
    const Record& record = records_[i];
    const char* fixed = bytes_.data() + record.fixed;
    git_index_entry entry {};
    entry.ctime = { static_cast<int32_t>(read_be32(fixed)), read_be32(fixed + 4) };
    entry.mtime = { static_cast<int32_t>(read_be32(fixed + 8)), read_be32(fixed + 12) };
    entry.dev = read_be32(fixed + 16);
    entry.ino = read_be32(fixed + 20);
    entry.mode = read_be32(fixed + 24);
    entry.uid = read_be32(fixed + 28);
    entry.gid = read_be32(fixed + 32);
    entry.file_size = read_be32(fixed + 36);
    git_oid_fromraw(&entry.id, reinterpret_cast<const unsigned char*>(fixed + 40));
    entry.flags = read_be16(fixed + 60);
    // Without the flag these two bytes are already the start of the path data, so they are read
    // only when it is set.
    if (entry.flags & kFlagExtended)
        entry.flags_extended = read_be16(fixed + 62);
    entry.path = path_base() + record.path;
    return entry;
}

size_t IndexFile::lower_bound(std::string_view path) const
{
    // The stages of a conflicted path lie side by side, and the first of them is found.
    auto found = std::lower_bound(records_.begin(), records_.end(), path,
        [this](const Record& record, std::string_view wanted) { return path_at(record) < wanted; });
    return static_cast<size_t>(found - records_.begin());
}

bool IndexFile::contains(std::string_view path) const
{
    // For a missing path the position is that of the next larger one: among `a` and `c`, looking
    // for `b` gives 1, whose path differs. `this->` is needed because the parameter hides the
    // method.
    size_t at = lower_bound(path);
    return at < records_.size() && this->path(at) == path;
}

} // namespace git
