/*
 * Turns commit-graph files into a checked CommitGraph and answers lookups by id and by position.
 * Files opened by load and strings given to parse both end in parse_layers, which checks the
 * layers from the base up and passes each one the number of commits below it. Parsing keeps just
 * the fanout and the chunk offsets; ids, commit records and edges are fetched again through read
 * when find, oid or commit asks for them. Parents are therefore checked in commit, not while
 * loading.
 */
#include "git/commit_graph.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace git::commit_graph {
namespace {

constexpr std::size_t kHeaderSize = 8;
// Four bytes of chunk id followed by an eight-byte file offset.
constexpr std::size_t kChunkEntrySize = 12;
constexpr std::size_t kFanoutSize = 256 * 4;
// An id that commit skips over, two 4-byte parent words, then 8 bytes whose upper 30 bits are the
// level: 36 bytes in all.
constexpr std::size_t kDataSize = kOidSize + 16;
// One more than kMaxCommits, so no position in a graph can be mistaken for it.
constexpr std::uint32_t kNoParent = 0x70000000;
// Has two uses: in a second-parent word it says the other 31 bits index the edge list, and in an
// edge entry it marks the last parent.
constexpr std::uint32_t kEdgeFlag = 0x80000000;
// Positions above this are reserved by the format's special values.
constexpr std::uint32_t kMaxCommits = (1u << 30) + (1u << 29) + (1u << 28) - 1;
// Far beyond any real repository; a larger file is not used.
constexpr std::uintmax_t kMaxLayerBytes = std::uintmax_t { 4 } << 30;
constexpr std::size_t kMaxLayers = 512;
// Ids read per step of the order check, into one buffer.
constexpr std::uint32_t kIdsPerStep = 1u << 14;

// The bytes are read as unsigned, since a plain char of 0x80 or more could be negative and spread
// its sign over the higher bits. Bytes 00 00 01 02 give 258.
std::uint32_t be32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

std::uint64_t be64(const char* bytes)
{
    return std::uint64_t(be32(bytes)) << 32 | be32(bytes + 4);
}

// The array parameter admits a four-letter literal with its terminator, which be32 does not read.
std::uint32_t chunk_id(const char (&name)[5])
{
    return be32(name);
}

// The first eight bytes of an id as a number that orders as the bytes do.
std::uint64_t id_prefix(const char* id)
{
    // Copied rather than cast, because an id in a buffer has no particular alignment.
    std::uint64_t value;
    std::memcpy(&value, id, sizeof value);
    // Bytes 00 00 00 00 00 00 00 01 load as 2^56 on a little-endian machine; swapped they give 1,
    // which sorts where memcmp would put them.
    if constexpr (std::endian::native == std::endian::little)
        value = std::byteswap(value);
    return value;
}

Error unreadable()
{
    return Error("the commit-graph file could not be read");
}

// A file descriptor closed with the last layer that reads it.
struct FileDescriptor {
    explicit FileDescriptor(int fd)
        : fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same number twice, and by then it might belong to another file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

// The regular file at `path`, open for reading, at most kMaxLayerBytes. Opened without
// blocking, so that a FIFO in its place cannot stall the caller. Git replaces these files
// by renaming a new one over them, so an open file stays the one that was checked.
std::optional<std::pair<std::shared_ptr<const FileDescriptor>, std::uint64_t>> open_file(
    const std::filesystem::path& path)
{
    // Wrapped before any check, so that each early return below closes the descriptor. The checks
    // use fstat on the open file and not the path, which could name another file by then.
    auto file = std::make_shared<const FileDescriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status { };
    if (file->fd < 0 || ::fstat(file->fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0
        || std::uintmax_t(status.st_size) > kMaxLayerBytes)
        return std::nullopt;
    return std::pair { std::move(file), static_cast<std::uint64_t>(status.st_size) };
}

// Accepts exactly 40 lowercase hex digits; uppercase is refused.
std::optional<Oid> oid_from_hex(std::string_view hex)
{
    if (hex.size() != 2 * kOidSize)
        return std::nullopt;
    Oid oid {};
    for (std::size_t i = 0; i < hex.size(); ++i) {
        const char c = hex[i];
        int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (value < 0)
            return std::nullopt;
        // Each byte takes two digits, the high one first: "a3" makes it 0x0a, then 0x0a << 4 | 3 =
        // 0xa3.
        oid[i / 2] = static_cast<unsigned char>(oid[i / 2] << 4 | value);
    }
    return oid;
}

} // namespace

// Fills all of `out` or returns false; after a failure `out` may be partly written.
bool CommitGraph::read(const Bytes& bytes, std::uint64_t offset, void* out, std::size_t size)
{
    // Written as a subtraction because offset + size could wrap round. With 100 bytes, offset 90
    // and size 20 are refused, as 20 > 100 - 90.
    if (offset > bytes.size || size > bytes.size - offset)
        return false;
    if (bytes.fd < 0) {
        std::memcpy(out, bytes.memory.data() + offset, size);
        return true;
    }
    auto* to = static_cast<char*>(out);
    while (size > 0) {
        // pread leaves the descriptor's own position alone, so several threads can read one graph
        // without disturbing each other. It may return fewer bytes than asked, hence the loop.
        const ssize_t got = ::pread(bytes.fd, to, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // a read error, or the file shrank under us
        to += got;
        offset += static_cast<std::uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Whether the ids ascend strictly and each lies in the fanout's range of its first byte,
// so that a lookup finds what is there. Every id is read once, in order, a step at a time
// into one buffer: the check costs no resident pages of the file.
bool CommitGraph::ids_in_order(const Layer& layer)
{
    // At most 16384 ids of 20 bytes, 320 KiB, whatever the size of the layer.
    std::vector<char> ids(std::size_t(std::min(layer.count, kIdsPerStep)) * kOidSize);
    unsigned bucket = 0; // the first byte the fanout gives position i
    // Kept outside the step buffer, so the first id of a step is compared with the last id of the
    // step before.
    char previous[kOidSize];
    for (std::uint32_t start = 0; start < layer.count; start += kIdsPerStep) {
        // With 20000 ids the steps are 0 to 16384 and 16384 to 20000.
        const std::uint32_t end = layer.count - start < kIdsPerStep ? layer.count : start + kIdsPerStep;
        if (!read(layer.bytes, layer.oids + std::uint64_t(start) * kOidSize, ids.data(),
                std::size_t(end - start) * kOidSize))
            return false;
        for (std::uint32_t i = start; i < end; ++i) {
            const char* id = ids.data() + std::size_t(i - start) * kOidSize;
            // Relies on a fanout that never falls and ends at count, which parse_layer has
            // checked. If fanout[0] and fanout[1] are 2 and fanout[2] is 5, position 2 moves the
            // bucket from 0 to 2.
            while (i >= layer.fanout[bucket]) // the last bucket holds every id, so this stops
                ++bucket;
            if (static_cast<unsigned char>(id[0]) != bucket)
                return false;
            // The first eight bytes decide almost every comparison.
            if (i > 0) {
                const std::uint64_t before = id_prefix(previous), now = id_prefix(id);
                // Equality is refused too, so an id cannot occur twice in a layer.
                if (before > now || (before == now && std::memcmp(previous, id, kOidSize) >= 0))
                    return false;
            }
            std::memcpy(previous, id, kOidSize);
        }
    }
    return true;
}

// `index` is the number of layers below this one and `base` the number of commits in them. The
// steps build on each other: the chunk table gives the offsets, the fanout gives the count, the
// count fixes the chunk sizes, and only then can the ids be walked.
std::optional<CommitGraph::Layer> CommitGraph::parse_layer(
    Bytes bytes, std::uint32_t base, std::size_t index, const std::vector<Oid>& layer_hashes)
{
    Layer layer;
    layer.bytes = std::move(bytes);
    const std::uint64_t size = layer.bytes.size;
    char header[kHeaderSize];
    // The least a file can hold is a header, the table's closing entry and the checksum: 8 + 12 +
    // 20 = 40 bytes. This also keeps the subtraction for body_end from wrapping.
    if (size < kHeaderSize + kChunkEntrySize + kOidSize || !read(layer.bytes, 0, header, kHeaderSize))
        return std::nullopt;
    const auto chunk_count = static_cast<unsigned char>(header[6]);
    const auto base_count = static_cast<unsigned char>(header[7]);
    // Signature, version 1, SHA-1; a layer names exactly the layers below it.
    if (std::string_view(header, 4) != "CGPH" || header[4] != 1 || header[5] != 1 || base_count != index)
        return std::nullopt;
    // The table has one entry more than there are chunks. Three chunks end it at 8 + 4 * 12 = 56.
    const std::size_t table_end = kHeaderSize + (std::size_t(chunk_count) + 1) * kChunkEntrySize;
    const std::uint64_t body_end = size - kOidSize; // the trailing checksum
    std::vector<char> table(table_end - kHeaderSize);
    if (table_end > body_end || !read(layer.bytes, kHeaderSize, table.data(), table.size()))
        return std::nullopt;

    struct Chunk {
        std::uint64_t offset = 0, size = 0;
        bool present = false;
    };
    Chunk fanout, oids, data, edges, base_list;
    // Starting at the table's end keeps the first chunk from overlapping the table.
    std::uint64_t previous_offset = table_end;
    for (std::size_t i = 0; i < chunk_count; ++i) {
        const char* entry = table.data() + i * kChunkEntrySize;
        const std::uint32_t id = be32(entry);
        const std::uint64_t offset = be64(entry + 4);
        // A chunk ends where the next entry's offset begins, and the closing entry ends the last
        // one. Offsets 56 and 1080 make a chunk of 1024 bytes, the size of a fanout.
        const std::uint64_t end = be64(entry + 4 + kChunkEntrySize);
        // Chunks lie in order between the table and the checksum.
        if (id == 0 || offset < previous_offset || end < offset || end > body_end)
            return std::nullopt;
        previous_offset = offset;
        Chunk* slot = id == chunk_id("OIDF") ? &fanout
            : id == chunk_id("OIDL")         ? &oids
            : id == chunk_id("CDAT")         ? &data
            : id == chunk_id("EDGE")         ? &edges
            : id == chunk_id("BASE")         ? &base_list
                                             : nullptr;
        // Chunks of other kinds are passed over, though their offsets have been checked like the
        // rest.
        if (!slot)
            continue;
        if (slot->present)
            return std::nullopt; // each chunk at most once
        *slot = { offset, end - offset, true };
    }
    const char* terminator = table.data() + std::size_t(chunk_count) * kChunkEntrySize;
    if (be32(terminator) != 0 || be64(terminator + 4) < previous_offset || be64(terminator + 4) > body_end)
        return std::nullopt;

    char fanout_bytes[kFanoutSize];
    if (!fanout.present || fanout.size != kFanoutSize || !oids.present || !data.present
        || !read(layer.bytes, fanout.offset, fanout_bytes, kFanoutSize))
        return std::nullopt;
    // fanout[i] counts the ids whose first byte is at most i, so the values cannot fall and the
    // last one is the number of commits.
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        layer.fanout[i] = be32(fanout_bytes + 4 * i);
        if (layer.fanout[i] < previous)
            return std::nullopt;
        previous = layer.fanout[i];
    }
    layer.count = previous;
    // `base` is a sum of counts that passed this same check, so the subtraction cannot wrap. An
    // absent edge chunk has size 0 and passes as an empty list.
    if (layer.count > kMaxCommits - base || oids.size != std::uint64_t(layer.count) * kOidSize
        || data.size != std::uint64_t(layer.count) * kDataSize || edges.size % 4 != 0)
        return std::nullopt;
    layer.oids = oids.offset;
    layer.data = data.offset;
    layer.edges = edges.offset;
    layer.edge_count = edges.size / 4;
    if (!ids_in_order(layer))
        return std::nullopt;

    if (index > 0) {
        std::vector<char> names(index * kOidSize);
        // Hashes are needed up to this layer's own, so a call without layer_hashes can only
        // succeed for a single layer.
        if (!base_list.present || base_list.size != names.size() || layer_hashes.size() <= index
            || !read(layer.bytes, base_list.offset, names.data(), names.size()))
            return std::nullopt;
        for (std::size_t i = 0; i < index; ++i) {
            if (std::memcmp(names.data() + i * kOidSize, layer_hashes[i].data(), kOidSize) != 0)
                return std::nullopt;
        }
    }
    layer.base = base;
    return layer;
}

std::optional<CommitGraph> CommitGraph::parse(std::vector<std::string> layers, const std::vector<Oid>& layer_hashes)
{
    std::vector<Bytes> bytes;
    for (std::string& layer : layers) {
        // The string moves to the heap before the view is taken. A short string keeps its
        // characters inside the object, so a view of it would dangle once the object moved.
        auto owned = std::make_shared<const std::string>(std::move(layer));
        const std::string_view view = *owned;
        bytes.push_back({ std::move(owned), view, -1, view.size() });
    }
    return parse_layers(std::move(bytes), layer_hashes);
}

std::optional<CommitGraph> CommitGraph::parse_layers(std::vector<Bytes> layers, const std::vector<Oid>& layer_hashes)
{
    if (layers.empty() || layers.size() > kMaxLayers)
        return std::nullopt;
    CommitGraph graph;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        // size_ is still the total of the layers below. Layers of 100 and 20 commits get bases 0
        // and 100, and the second holds positions 100 to 119.
        auto layer = parse_layer(std::move(layers[i]), graph.size_, i, layer_hashes);
        if (!layer)
            return std::nullopt;
        graph.size_ += layer->count;
        graph.layers_.push_back(std::move(*layer));
    }
    return graph;
}

std::optional<CommitGraph> CommitGraph::load(const std::filesystem::path& objects_dir)
{
    const auto info = objects_dir / "info";
    auto open_layer = [](const std::filesystem::path& path) -> std::optional<Bytes> {
        auto file = open_file(path);
        if (!file)
            return std::nullopt;
        // Taken before the pointer is moved out on the next line, which leaves file->first null.
        const int fd = file->first->fd;
        return Bytes { std::move(file->first), {}, fd, file->second };
    };
    std::error_code error;
    // A single file wins over a chain. If it exists but cannot be used there is no fall back to
    // the chain.
    if (std::filesystem::exists(info / "commit-graph", error)) {
        auto bytes = open_layer(info / "commit-graph");
        if (!bytes)
            return std::nullopt;
        std::vector<Bytes> layers;
        layers.push_back(std::move(*bytes));
        return parse_layers(std::move(layers), {});
    }
    const auto chain_path = info / "commit-graphs" / "commit-graph-chain";
    if (!std::filesystem::exists(chain_path, error))
        return std::nullopt;
    auto chain = open_layer(chain_path);
    // Each line is 40 digits and a newline, so 512 layers need at most 20992 bytes; this is tested
    // before the text is allocated.
    if (!chain || chain->size > kMaxLayers * (2 * kOidSize + 1))
        return std::nullopt;
    std::string chain_text(chain->size, '\0');
    if (!read(*chain, 0, chain_text.data(), chain_text.size()))
        return std::nullopt;
    std::vector<Oid> hashes;
    std::vector<Bytes> layers;
    std::string_view rest = chain_text;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        // The last line may lack its newline: npos then makes substr take all that remains. An
        // empty line fails as a hash.
        const auto line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        // Checked before the line becomes part of a file name, so it can hold nothing but hex
        // digits, no separators or dots.
        auto hash = oid_from_hex(line);
        if (!hash)
            return std::nullopt;
        auto bytes = open_layer(info / "commit-graphs" / ("graph-" + std::string(line) + ".graph"));
        if (!bytes)
            return std::nullopt;
        hashes.push_back(*hash);
        layers.push_back(std::move(*bytes));
    }
    return parse_layers(std::move(layers), hashes);
}

const CommitGraph::Layer& CommitGraph::layer_of(std::uint32_t position) const
{
    // Few layers: a chain is merged long before it grows.
    for (const auto& layer : layers_) {
        // Bases ascend, so the first layer that ends above the position holds it. The caller keeps
        // position below size().
        if (position < layer.base + layer.count)
            return layer;
    }
    return layers_.back();
}

Result<std::optional<std::uint32_t>> CommitGraph::find(const unsigned char* oid) const
{
    for (const auto& layer : layers_) {
        // The fanout narrows the search to ids with the same first byte: if fanout[4] is 10 and
        // fanout[5] is 13, an id starting with 05 is sought at 10 to 12. First byte 0 has no entry
        // before it.
        std::uint32_t low = oid[0] == 0 ? 0 : layer.fanout[oid[0] - 1];
        std::uint32_t high = layer.fanout[oid[0]];
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            unsigned char id[kOidSize];
            if (!read(layer.bytes, layer.oids + std::uint64_t(middle) * kOidSize, id, kOidSize))
                return std::unexpected(unreadable());
            const int order = std::memcmp(id, oid, kOidSize);
            if (order == 0)
                return std::optional<std::uint32_t> { layer.base + middle };
            // The id, if present, stays within low up to but excluding high; each round drops the
            // middle, so the loop ends.
            if (order < 0)
                low = middle + 1;
            else
                high = middle;
        }
    }
    // An empty optional means no layer has the id, which callers must tell apart from a failed
    // read.
    return std::optional<std::uint32_t> {};
}

Result<Oid> CommitGraph::oid(std::uint32_t position) const
{
    const Layer& layer = layer_of(position);
    Oid oid;
    if (!read(layer.bytes, layer.oids + std::uint64_t(position - layer.base) * kOidSize, oid.data(), kOidSize))
        return std::unexpected(unreadable());
    return oid;
}

Result<GraphCommit> CommitGraph::commit(std::uint32_t position) const
{
    const Layer& layer = layer_of(position);
    GraphCommit commit;
    commit.oid = TRY(oid(position));
    char record[kDataSize];
    if (!read(layer.bytes, layer.data + std::uint64_t(position - layer.base) * kDataSize, record, kDataSize))
        return std::unexpected(unreadable());
    // The low two bits belong to the commit time next to it: a word of 13 gives level 13 >> 2 = 3.
    commit.generation = be32(record + kOidSize + 8) >> 2;
    // A layer's commits have their parents in it or below it.
    const std::uint32_t limit = layer.base + layer.count;
    auto malformed = [] { return std::unexpected(Error("the commit-graph's parents are malformed")); };
    const std::uint32_t first = be32(record + kOidSize);
    const std::uint32_t second = be32(record + kOidSize + 4);
    if (first == kNoParent) {
        // A second parent without a first is refused.
        if (second != kNoParent)
            return malformed();
        return commit;
    }
    if (first >= limit)
        return malformed();
    commit.parents.push_back(first);
    if (second == kNoParent)
        return commit;
    if (!(second & kEdgeFlag)) {
        if (second >= limit)
            return malformed();
        commit.parents.push_back(second);
        return commit;
    }
    // An octopus merge: its further parents run in the edge list up to the flagged one.
    for (std::uint64_t at = second & ~kEdgeFlag; at < layer.edge_count; ++at) {
        char entry[4];
        if (!read(layer.bytes, layer.edges + 4 * at, entry, sizeof entry))
            return std::unexpected(unreadable());
        // With first parent 3, the entries 7 and 0x80000009 give the parents 3, 7, 9.
        const std::uint32_t value = be32(entry);
        const std::uint32_t parent = value & ~kEdgeFlag;
        if (parent >= limit)
            return malformed();
        commit.parents.push_back(parent);
        if (value & kEdgeFlag)
            return commit;
    }
    // The edge list ran out before a flagged entry, or the start index was already past its end;
    // the parents gathered so far are dropped.
    return malformed();
}

} // namespace git::commit_graph
