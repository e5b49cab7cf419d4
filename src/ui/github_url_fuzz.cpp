// Fuzz target: any bytes through the GitHub URL reader. Crashes and sanitizer reports are
// the findings; besides, an accepted address must never carry an owner or repository
// that a backend path could not take as it is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/github_url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ui::github_url;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto parts = parse_github_repository_parts(text))
        if (!is_valid_github_name(parts->owner) || !is_valid_github_name(parts->repo))
            std::abort();
    (void)parse_github_url_action(text);
    return 0;
}
