#include "git/commit_graph.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace git::commit_graph {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kChunkEntrySize = 12;
constexpr std::size_t kFanoutSize = 256 * 4;
constexpr std::size_t kDataSize = kOidSize + 16;
constexpr std::uint32_t kNoParent = 0x70000000;
constexpr std::uint32_t kEdgeFlag = 0x80000000;
// Positions above this are reserved by the format's special values.
constexpr std::uint32_t kMaxCommits = (1u << 30) + (1u << 29) + (1u << 28) - 1;
// Far beyond any real repository; reading stops there rather than filling memory.
constexpr std::uintmax_t kMaxLayerBytes = std::uintmax_t { 4 } << 30;
constexpr std::size_t kMaxLayers = 512;

std::uint32_t be32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | std::uint32_t(b[3]);
}

std::uint64_t be64(const char* bytes)
{
    return std::uint64_t(be32(bytes)) << 32 | be32(bytes + 4);
}

std::uint32_t chunk_id(const char (&name)[5])
{
    return be32(name);
}

// A file descriptor closed when it goes out of scope.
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
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int fd;
};

// The regular file at `path` mapped read-only, at most kMaxLayerBytes. Opened without
// blocking, so that a FIFO in its place cannot stall the caller. Git replaces these
// files by renaming a new one over them, so a mapping keeps the file it was made of.
std::optional<std::pair<std::shared_ptr<const void>, std::string_view>> map_file(const std::filesystem::path& path)
{
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status { };
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0
        || std::uintmax_t(status.st_size) > kMaxLayerBytes)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(status.st_size);
    void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.fd, 0);
    if (address == MAP_FAILED)
        return std::nullopt;
    std::shared_ptr<const void> owner(
        address, [size](const void* mapped) { ::munmap(const_cast<void*>(mapped), size); });
    return std::pair { std::move(owner), std::string_view(static_cast<const char*>(address), size) };
}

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
        oid[i / 2] = static_cast<unsigned char>(oid[i / 2] << 4 | value);
    }
    return oid;
}

} // namespace

std::optional<CommitGraph::Layer> CommitGraph::parse_layer(
    Bytes bytes, std::uint32_t base, std::size_t index, const std::vector<Oid>& layer_hashes)
{
    Layer layer;
    layer.bytes = std::move(bytes);
    const std::string_view file = layer.bytes.view;
    if (file.size() < kHeaderSize + kChunkEntrySize + kOidSize)
        return std::nullopt;
    const auto chunk_count = static_cast<unsigned char>(file[6]);
    const auto base_count = static_cast<unsigned char>(file[7]);
    // Signature, version 1, SHA-1; a layer names exactly the layers below it.
    if (file.substr(0, 4) != "CGPH" || file[4] != 1 || file[5] != 1 || base_count != index)
        return std::nullopt;
    const std::size_t table_end = kHeaderSize + (std::size_t(chunk_count) + 1) * kChunkEntrySize;
    const std::size_t body_end = file.size() - kOidSize; // the trailing checksum
    if (table_end > body_end)
        return std::nullopt;

    std::optional<std::string_view> base_list;
    std::uint64_t previous_offset = table_end;
    for (std::size_t i = 0; i < chunk_count; ++i) {
        const char* entry = file.data() + kHeaderSize + i * kChunkEntrySize;
        const std::uint32_t id = be32(entry);
        const std::uint64_t offset = be64(entry + 4);
        const std::uint64_t end = be64(entry + 4 + kChunkEntrySize);
        // Chunks lie in order between the table and the checksum.
        if (id == 0 || offset < previous_offset || end < offset || end > body_end)
            return std::nullopt;
        previous_offset = offset;
        const auto chunk = file.substr(std::size_t(offset), std::size_t(end - offset));
        auto take = [&](std::string_view& slot) {
            if (slot.data())
                return false; // each chunk at most once
            slot = chunk;
            return true;
        };
        bool fresh = true;
        if (id == chunk_id("OIDF"))
            fresh = take(layer.fanout);
        else if (id == chunk_id("OIDL"))
            fresh = take(layer.oids);
        else if (id == chunk_id("CDAT"))
            fresh = take(layer.data);
        else if (id == chunk_id("EDGE"))
            fresh = take(layer.edges);
        else if (id == chunk_id("BASE"))
            fresh = !base_list && (base_list = chunk);
        if (!fresh)
            return std::nullopt;
    }
    const char* terminator = file.data() + kHeaderSize + chunk_count * kChunkEntrySize;
    if (be32(terminator) != 0 || be64(terminator + 4) < previous_offset || be64(terminator + 4) > body_end)
        return std::nullopt;

    if (layer.fanout.size() != kFanoutSize || !layer.oids.data() || !layer.data.data())
        return std::nullopt;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t count = be32(layer.fanout.data() + 4 * i);
        if (count < previous)
            return std::nullopt;
        previous = count;
    }
    layer.count = previous;
    if (layer.count > kMaxCommits - base || layer.oids.size() != std::size_t(layer.count) * kOidSize
        || layer.data.size() != std::size_t(layer.count) * kDataSize || layer.edges.size() % 4 != 0)
        return std::nullopt;
    // Ascending object ids that agree with the fanout, so that lookups find what is there.
    for (std::uint32_t i = 0; i < layer.count; ++i) {
        const char* id = layer.oids.data() + std::size_t(i) * kOidSize;
        if (i > 0 && std::memcmp(id - kOidSize, id, kOidSize) >= 0)
            return std::nullopt;
        const auto first = static_cast<unsigned char>(id[0]);
        const std::uint32_t below = first == 0 ? 0 : be32(layer.fanout.data() + 4 * (first - 1));
        if (i < below || i >= be32(layer.fanout.data() + 4 * first))
            return std::nullopt;
    }

    if (index > 0) {
        if (!base_list || base_list->size() != index * kOidSize || layer_hashes.size() <= index)
            return std::nullopt;
        for (std::size_t i = 0; i < index; ++i) {
            if (std::memcmp(base_list->data() + i * kOidSize, layer_hashes[i].data(), kOidSize) != 0)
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
        auto owned = std::make_shared<const std::string>(std::move(layer));
        const std::string_view view = *owned;
        bytes.push_back({ std::move(owned), view });
    }
    return parse_layers(std::move(bytes), layer_hashes);
}

std::optional<CommitGraph> CommitGraph::parse_layers(std::vector<Bytes> layers, const std::vector<Oid>& layer_hashes)
{
    if (layers.empty() || layers.size() > kMaxLayers)
        return std::nullopt;
    CommitGraph graph;
    for (std::size_t i = 0; i < layers.size(); ++i) {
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
    auto map_layer = [](const std::filesystem::path& path) -> std::optional<Bytes> {
        auto mapped = map_file(path);
        if (!mapped)
            return std::nullopt;
        return Bytes { std::move(mapped->first), mapped->second };
    };
    std::error_code error;
    if (std::filesystem::exists(info / "commit-graph", error)) {
        auto bytes = map_layer(info / "commit-graph");
        if (!bytes)
            return std::nullopt;
        std::vector<Bytes> layers;
        layers.push_back(std::move(*bytes));
        return parse_layers(std::move(layers), {});
    }
    const auto chain_path = info / "commit-graphs" / "commit-graph-chain";
    if (!std::filesystem::exists(chain_path, error))
        return std::nullopt;
    auto chain = map_layer(chain_path);
    if (!chain || chain->view.size() > kMaxLayers * (2 * kOidSize + 1))
        return std::nullopt;
    std::vector<Oid> hashes;
    std::vector<Bytes> layers;
    std::string_view rest = chain->view;
    while (!rest.empty()) {
        const auto newline = rest.find('\n');
        const auto line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        auto hash = oid_from_hex(line);
        if (!hash)
            return std::nullopt;
        auto bytes = map_layer(info / "commit-graphs" / ("graph-" + std::string(line) + ".graph"));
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
        if (position < layer.base + layer.count)
            return layer;
    }
    return layers_.back();
}

std::optional<std::uint32_t> CommitGraph::find(const unsigned char* oid) const
{
    for (const auto& layer : layers_) {
        const std::uint32_t first = oid[0] == 0 ? 0 : be32(layer.fanout.data() + 4 * (oid[0] - 1));
        std::uint32_t low = first;
        std::uint32_t high = be32(layer.fanout.data() + 4 * oid[0]);
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            const int order = std::memcmp(layer.oids.data() + std::size_t(middle) * kOidSize, oid, kOidSize);
            if (order == 0)
                return layer.base + middle;
            if (order < 0)
                low = middle + 1;
            else
                high = middle;
        }
    }
    return std::nullopt;
}

const unsigned char* CommitGraph::oid(std::uint32_t position) const
{
    const Layer& layer = layer_of(position);
    return reinterpret_cast<const unsigned char*>(layer.oids.data()) + std::size_t(position - layer.base) * kOidSize;
}

std::uint32_t CommitGraph::generation(std::uint32_t position) const
{
    const Layer& layer = layer_of(position);
    return be32(layer.data.data() + std::size_t(position - layer.base) * kDataSize + kOidSize + 8) >> 2;
}

bool CommitGraph::parents(std::uint32_t position, std::vector<std::uint32_t>& out) const
{
    out.clear();
    const Layer& layer = layer_of(position);
    const char* entry = layer.data.data() + std::size_t(position - layer.base) * kDataSize + kOidSize;
    // A layer's commits have their parents in it or below it.
    const std::uint32_t limit = layer.base + layer.count;
    const std::uint32_t first = be32(entry);
    const std::uint32_t second = be32(entry + 4);
    if (first == kNoParent)
        return second == kNoParent;
    if (first >= limit)
        return false;
    out.push_back(first);
    if (second == kNoParent)
        return true;
    if (!(second & kEdgeFlag)) {
        if (second >= limit)
            return false;
        out.push_back(second);
        return true;
    }
    // An octopus merge: its further parents run in the edge list up to the flagged one.
    const std::size_t edge_count = layer.edges.size() / 4;
    for (std::size_t at = second & ~kEdgeFlag; at < edge_count; ++at) {
        const std::uint32_t value = be32(layer.edges.data() + 4 * at);
        const std::uint32_t parent = value & ~kEdgeFlag;
        if (parent >= limit)
            return false;
        out.push_back(parent);
        if (value & kEdgeFlag)
            return true;
    }
    return false;
}

} // namespace git::commit_graph
