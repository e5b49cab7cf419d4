// Fuzz target: any program output (with resizes, scrolling and read boundaries marked as
// the regression corpus marks them) through the terminal state. Crashes, sanitizer
// reports and hangs are the findings, and a screen that differs from the one the parser
// makes on its own when plain text is written straight into the grid. Seed it with
// `src/terminal/core/corpus`.

#include "terminal/core/replay.h"
#include "terminal/core/term.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace terminal::core;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    Term term(Config { .scrollback_lines = 200, .hyperlink_bytes = 64u << 10 }, 80, 24, [](Event) {});
    replay(term, input);
    Term parsed(
        Config { .scrollback_lines = 200, .hyperlink_bytes = 64u << 10, .direct_text = false }, 80, 24, [](Event) {});
    replay(parsed, input);
    if (const auto difference = first_difference(term, parsed)) {
        std::fprintf(stderr, "plain text written directly differs from the parser's: %s\n", difference->c_str());
        std::abort();
    }
    return 0;
}
