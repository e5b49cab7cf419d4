// Fuzz target: any bytes as an index file through the index reader, then every entry,
// lookup and cache-tree node it offers. Crashes, sanitizer reports, stack exhaustion and
// runaway allocation are the findings.

#include "git/index_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

size_t visit(const git::CacheTreeNode& node)
{
    size_t nodes = 1;
    for (const git::CacheTreeNode& child : node.children) {
        nodes += visit(child);
        (void)node.child(child.name);
    }
    return nodes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto file = git::IndexFile::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!file)
        return 0;
    for (size_t i = 0; i < file->size(); ++i) {
        (void)file->entry(i);
        (void)file->contains(file->path(i));
        (void)file->lower_bound(std::string(file->path(i)) + "/");
    }
    if (file->cache_tree())
        (void)visit(*file->cache_tree());
    return 0;
}
