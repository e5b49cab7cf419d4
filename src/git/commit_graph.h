#pragma once

// git's commit-graph files: for each commit they hold, its parents and its topological
// level (a root is 1, every commit is above all of its parents). With the levels, a walk
// knows when it has seen every child of a commit without reading the whole history.
//
// The files come with the repository, so they are outside input: every size, offset,
// position and level is checked, and a graph that breaks a rule is not used at all.

#include "platform/base/error.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace git::commit_graph {

inline constexpr std::size_t kOidSize = 20; // SHA-1, the only object format read here
using Oid = std::array<unsigned char, kOidSize>;

// One commit as the graph records it.
struct GraphCommit {
    Oid oid {};
    std::uint32_t generation = 0; // 0 when the writer did not compute levels
    std::vector<std::uint32_t> parents; // positions in the graph, first parent first
};

class CommitGraph {
public:
    // A graph of `layers`, the files' bytes, base layer first: one for a single file, or
    // a chain's files in the chain's order with their names' hashes in `layer_hashes`
    // (each layer must name the layers below it). None when any layer is malformed.
    static std::optional<CommitGraph> parse(std::vector<std::string> layers, const std::vector<Oid>& layer_hashes = {});

    // `<objects>/info/commit-graph`, else the chain in `<objects>/info/commit-graphs`.
    // None when there is neither or it cannot be used. The files stay open and are read
    // where a walk looks (positioned reads), not mapped: a walk visits commits spread over
    // the whole file, and each page it touched of a mapping stayed resident with its
    // neighbours, about 25 MB for a page of history at a million commits.
    static std::optional<CommitGraph> load(const std::filesystem::path& objects_dir);

    // Commits in the graph; positions run from 0 to size() - 1.
    [[nodiscard]] std::uint32_t size() const { return size_; }
    // The position of `oid`, none when the graph does not hold it; an error when the file
    // cannot be read.
    [[nodiscard]] Result<std::optional<std::uint32_t>> find(const unsigned char* oid) const;
    // The id at `position` (below size()); an error when the file cannot be read.
    [[nodiscard]] Result<Oid> oid(std::uint32_t position) const;
    // The commit at `position` (below size()); an error when the file cannot be read or
    // its stored edges are malformed (a position outside the graph, a runaway edge list).
    [[nodiscard]] Result<GraphCommit> commit(std::uint32_t position) const;

private:
    // A layer's bytes: a string held in memory, or an open file read where needed.
    struct Bytes {
        std::shared_ptr<const void> owner; // the string, or what closes the file
        std::string_view memory; // the whole layer when it is held in memory
        int fd = -1; // otherwise
        std::uint64_t size = 0;
    };

    struct Layer {
        Bytes bytes;
        std::array<std::uint32_t, 256> fanout {}; // ids with a first byte up to each value
        std::uint64_t oids = 0; // offsets of the chunks: count * kOidSize, ascending
        std::uint64_t data = 0; // count * (kOidSize + 16)
        std::uint64_t edges = 0; // edge_count 4-byte entries
        std::uint64_t edge_count = 0;
        std::uint32_t base = 0; // commits in the layers below
        std::uint32_t count = 0;
    };

    static std::optional<CommitGraph> parse_layers(std::vector<Bytes> layers, const std::vector<Oid>& layer_hashes);
    static std::optional<Layer> parse_layer(
        Bytes bytes, std::uint32_t base, std::size_t index, const std::vector<Oid>& layer_hashes);
    static bool read(const Bytes& bytes, std::uint64_t offset, void* out, std::size_t size);
    static bool ids_in_order(const Layer& layer);
    const Layer& layer_of(std::uint32_t position) const;

    std::vector<Layer> layers_;
    std::uint32_t size_ = 0;
};

} // namespace git::commit_graph
