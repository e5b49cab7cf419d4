#include "git/commit_graph_cache.h"

#include "git/file_stamp.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace git::commit_graph {
namespace {

// Graphs kept: a few repositories open in turn.
constexpr std::size_t kKept = 4;
// A chain longer than the loader accepts is not looked into.
constexpr std::size_t kMaxChainBytes = 512 * 41;

// The stamp of `path`, or none when it cannot be seen.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path)
{
    FileStamp stamp = stamp_file(path.string());
    if (!stamp.exists)
        return std::nullopt;
    return stamp;
}

// The stamps of the files `CommitGraph::load` would read now: the single file, or the
// chain and its layers. None when they cannot all be seen (the loader decides then).
std::optional<std::vector<FileStamp>> stamps_of(const std::filesystem::path& objects_dir)
{
    const auto info = objects_dir / "info";
    if (auto single = stamp_of(info / "commit-graph"))
        return std::vector<FileStamp> { *single };
    const auto chain_path = info / "commit-graphs" / "commit-graph-chain";
    auto chain = stamp_of(chain_path);
    if (!chain)
        return std::vector<FileStamp> {};
    if (chain->size > kMaxChainBytes)
        return std::nullopt;
    std::ifstream file(chain_path, std::ios::binary);
    // Bounded again: the chain may have grown since it was stamped.
    std::string text(kMaxChainBytes, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(std::max<std::streamsize>(file.gcount(), 0)));
    std::vector<FileStamp> stamps { *chain };
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        auto layer = stamp_of(info / "commit-graphs" / ("graph-" + text.substr(start, end - start) + ".graph"));
        if (!layer)
            return std::nullopt;
        stamps.push_back(*layer);
        start = end + 1;
    }
    return stamps;
}

struct Kept {
    std::filesystem::path objects_dir;
    std::vector<FileStamp> stamps;
    std::shared_ptr<const CommitGraph> graph; // null: no usable graph in those files
};

std::mutex kept_lock;
std::list<Kept> kept; // most recently used first

} // namespace

std::shared_ptr<const CommitGraph> load_cached(const std::filesystem::path& objects_dir)
{
    // Stamped before the load: files replaced meanwhile carry newer stamps, which the next
    // call sees as a change, so a graph is never kept under its files' later stamps.
    auto stamps = stamps_of(objects_dir);
    if (stamps) {
        std::lock_guard lock(kept_lock);
        for (auto entry = kept.begin(); entry != kept.end(); ++entry) {
            if (entry->objects_dir != objects_dir)
                continue;
            if (entry->stamps != *stamps)
                break;
            kept.splice(kept.begin(), kept, entry);
            return entry->graph;
        }
    }
    std::shared_ptr<const CommitGraph> graph;
    if (auto loaded = CommitGraph::load(objects_dir))
        graph = std::make_shared<const CommitGraph>(std::move(*loaded));
    std::lock_guard lock(kept_lock);
    std::erase_if(kept, [&](const Kept& entry) { return entry.objects_dir == objects_dir; });
    if (!stamps || stamps->empty())
        return graph;
    kept.push_front({ objects_dir, std::move(*stamps), graph });
    if (kept.size() > kKept)
        kept.pop_back();
    return graph;
}

} // namespace git::commit_graph
