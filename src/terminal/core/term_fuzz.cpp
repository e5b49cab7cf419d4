// Fuzz target: any program output (with resizes, scrolling and read boundaries marked as
// the regression corpus marks them) through the terminal state. Crashes, sanitizer
// reports and hangs are the findings. Seed it with `src/terminal/core/corpus`.

#include "terminal/core/replay.h"
#include "terminal/core/term.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace terminal::core;
    Term term(Config { .scrollback_lines = 200, .hyperlink_bytes = 64u << 10 }, 80, 24, [](Event) {});
    replay(term, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
