#pragma once

// git's commit-graph files: for each commit they hold, its parents and its topological
// level (a root is 1, every commit is above all of its parents). With the levels, a walk
// knows when it has seen every child of a commit without reading the whole history.
//
// The files come with the repository, so they are outside input: every size, offset,
// position and level is checked, and a graph that breaks a rule is not used at all.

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

class CommitGraph {
public:
    // A graph of `layers`, the files' bytes, base layer first: one for a single file, or
    // a chain's files in the chain's order with their names' hashes in `layer_hashes`
    // (each layer must name the layers below it). None when any layer is malformed.
    static std::optional<CommitGraph> parse(std::vector<std::string> layers, const std::vector<Oid>& layer_hashes = {});

    // `<objects>/info/commit-graph`, else the chain in `<objects>/info/commit-graphs`.
    // None when there is neither or it cannot be used. The files are mapped, not read: a
    // walk touches the pages of the commits it visits, a small part of a large graph.
    static std::optional<CommitGraph> load(const std::filesystem::path& objects_dir);

    // Commits in the graph; positions run from 0 to size() - 1.
    [[nodiscard]] std::uint32_t size() const { return size_; }
    [[nodiscard]] std::optional<std::uint32_t> find(const unsigned char* oid) const;
    [[nodiscard]] const unsigned char* oid(std::uint32_t position) const;
    // 0 when the writer did not compute levels.
    [[nodiscard]] std::uint32_t generation(std::uint32_t position) const;
    // Replaces `out` with the parents' positions, first parent first. False when the
    // stored edges are malformed (a position outside the graph, a runaway edge list).
    bool parents(std::uint32_t position, std::vector<std::uint32_t>& out) const;

private:
    // A layer's bytes and what keeps them alive: a string or a file mapping.
    struct Bytes {
        std::shared_ptr<const void> owner;
        std::string_view view;
    };

    struct Layer {
        Bytes bytes;
        std::string_view fanout; // 256 big-endian counts
        std::string_view oids; // count * kOidSize, ascending
        std::string_view data; // count * (kOidSize + 16)
        std::string_view edges; // 4-byte entries
        std::uint32_t base = 0; // commits in the layers below
        std::uint32_t count = 0;
    };

    static std::optional<CommitGraph> parse_layers(std::vector<Bytes> layers, const std::vector<Oid>& layer_hashes);
    static std::optional<Layer> parse_layer(
        Bytes bytes, std::uint32_t base, std::size_t index, const std::vector<Oid>& layer_hashes);
    const Layer& layer_of(std::uint32_t position) const;

    std::vector<Layer> layers_;
    std::uint32_t size_ = 0;
};

} // namespace git::commit_graph
