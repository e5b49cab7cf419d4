#include "git/commit_graph_cache.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace git::commit_graph {
namespace {

// Graphs kept: a few repositories open in turn.
constexpr std::size_t kKept = 4;
// A chain longer than the loader accepts is not looked into.
constexpr std::size_t kMaxChainBytes = 512 * 41;

// What changes when a file is replaced or written: its identity and its times. The change
// time cannot be set back by anyone, so a write always shows.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0, changed_ns = 0;
    bool operator==(const Stamp&) const = default;
};

std::optional<Stamp> stamp_of(const std::filesystem::path& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    auto ns = [](const timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return Stamp { status.st_dev, status.st_ino, status.st_size, ns(status.st_mtim), ns(status.st_ctim) };
}

// The stamps of the files `CommitGraph::load` would read now: the single file, or the
// chain and its layers. None when they cannot all be seen (the loader decides then).
std::optional<std::vector<Stamp>> stamps_of(const std::filesystem::path& objects_dir)
{
    const auto info = objects_dir / "info";
    if (auto single = stamp_of(info / "commit-graph"))
        return std::vector<Stamp> { *single };
    const auto chain_path = info / "commit-graphs" / "commit-graph-chain";
    auto chain = stamp_of(chain_path);
    if (!chain)
        return std::vector<Stamp> {};
    if (chain->size < 0 || std::size_t(chain->size) > kMaxChainBytes)
        return std::nullopt;
    std::ifstream file(chain_path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<Stamp> stamps { *chain };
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
    std::vector<Stamp> stamps;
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
