// Fuzz target: any bytes as an index file through the cache-tree reader. Crashes,
// sanitizer reports, stack exhaustion and runaway allocation are the findings.

#include "git/index_cache_tree.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    (void)git::parse_index_cache_tree(file);
    return 0;
}
