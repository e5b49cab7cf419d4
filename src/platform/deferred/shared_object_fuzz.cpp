// Fuzz target: any bytes as the start of a library's file through the check made before
// the loader maps it, both as the whole file and as the start of a longer one. Crashes,
// sanitizer reports and reads outside the bytes are the findings.

#include "platform/deferred/shared_object_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data),
        size < platform::deferred::kSharedObjectHeadBytes ? size : platform::deferred::kSharedObjectHeadBytes);
    (void)platform::deferred::check_shared_object(bytes, bytes.size());
    (void)platform::deferred::check_shared_object(bytes, std::uint64_t { 1 } << 40);
    return 0;
}
