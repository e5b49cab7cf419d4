// Fuzz target: any text parsed as the patch of one file into hunks. Crashes and sanitizer
// reports are the findings; results are not checked.

#include "git/patch.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)git::diff::diff_set_from_patch(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
