// Fuzz target: any bytes read as a commit-graph file, then every commit's level, parents
// and lookup. A graph that parses must never yield a position outside itself.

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
    std::vector<std::uint32_t> parents;
    for (std::uint32_t position = 0; position < graph->size(); ++position) {
        (void)graph->generation(position);
        if (graph->parents(position, parents)) {
            for (std::uint32_t parent : parents) {
                if (parent >= graph->size())
                    std::abort();
            }
        }
        if (graph->find(graph->oid(position)) != position)
            std::abort();
    }
    return 0;
}
