// Fuzz target: any bytes read as a commit-graph file, then every commit's level, parents
// and lookup. A graph that parses must never yield a position outside itself, and each
// commit's id must be found at its own position.

#include "git/commit_graph.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> layers { std::string(reinterpret_cast<const char*>(data), size) };
    auto graph = git::commit_graph::CommitGraph::parse(std::move(layers));
    if (!graph)
        return 0;
    for (std::uint32_t position = 0; position < graph->size(); ++position) {
        // A graph in memory is always readable: only malformed parents may fail.
        auto oid = graph->oid(position);
        if (!oid)
            std::abort();
        if (auto commit = graph->commit(position)) {
            for (std::uint32_t parent : commit->parents) {
                if (parent >= graph->size())
                    std::abort();
            }
        }
        auto found = graph->find(oid->data());
        if (!found || *found != position)
            std::abort();
    }
    return 0;
}
