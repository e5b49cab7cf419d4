// The highlight benchmark's anchor: tree-sitter alone parsing the benchmark's text in a
// process of its own, as any parser-based tool would, with no other threads and no
// highlighting beside it. Parses once untimed (the first parse of a process grows its
// heap), then `runs` times, and prints each parse's wall-clock and processor
// milliseconds, one parse a line.
//
//   syntax_plain_parse cpp|typescript RUNS [edit]
//
// With "edit", each timed parse is of the text after one more one-character edit in its
// middle, as the benchmark's re-highlight makes.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include <tree_sitter/api.h>

#include "bench_sources.h"

extern "C" const TSLanguage* tree_sitter_cpp();
extern "C" const TSLanguage* tree_sitter_typescript();

namespace {

double seconds(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void parse(TSParser* parser, const std::string& text)
{
    TSTree* tree = ts_parser_parse_string(parser, nullptr, text.data(), static_cast<std::uint32_t>(text.size()));
    ts_tree_delete(tree);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s cpp|typescript RUNS [edit]\n", argv[0]);
        return 2;
    }
    const int language = std::string_view(argv[1]) == "cpp" ? 0 : 1;
    const int runs = std::atoi(argv[2]);
    const bool edit = argc > 3 && std::string_view(argv[3]) == "edit";
    std::string text = syntax_bench::source_for(language);
    TSParser* parser = ts_parser_new();
    ts_parser_set_language(parser, language == 0 ? tree_sitter_cpp() : tree_sitter_typescript());
    parse(parser, text);
    int edits = 0;
    for (int run = 0; run < runs; ++run) {
        if (edit)
            syntax_bench::edit_middle(text, edits);
        double wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_PROCESS_CPUTIME_ID);
        parse(parser, text);
        std::printf(
            "%.3f %.3f\n", (seconds(CLOCK_MONOTONIC) - wall) * 1000, (seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1000);
    }
    ts_parser_delete(parser);
    return 0;
}
