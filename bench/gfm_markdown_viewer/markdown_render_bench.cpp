// What a reader of a long README waits for: a 1 MB document with 200 code blocks drawn
// in an 1100 × 800 window (parsed once, as a page that keeps its parse does): the first
// painted frame, a scrolling frame, the frame after a window resize, and the memory the
// rendered document holds. The first frame is the one frame from the parsed document to
// the painted window; code highlighting follows on the background pool (timed apart, as
// it does not hold the frame back). Beside it, `cmark-gfm` turning the same file into HTML, the
// program a user would otherwise run to read it. Then two documents that are one huge
// block each, 100,000 list items (700 KB) and a 1,000 × 1,000 table (1 MB), each in a
// process of its own: parse, first frame and peak memory, beside `cmark-gfm` on the same
// file. Run from a Release build:
//   build/release/bench/gfm_markdown_viewer/markdown_render_bench

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/frame_presenter.h"
#include "bench/support/run_program.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/render.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/div.h"
#include "gui/scroll_handle.h"
#include "tests/support/kit/kit_test_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sections of headings, prose with inline styles and links, lists, a table now and then,
// and 200 fenced code blocks in all.
std::string readme(std::size_t target_bytes)
{
    std::string text = "# A project\n\n";
    const std::size_t sections = 200;
    for (std::size_t i = 0; text.size() < target_bytes; ++i) {
        text += "## Section " + std::to_string(i) + "\n\n";
        for (int p = 0; p < 6; ++p)
            text += "Paragraph with **strong words**, *emphasis*, `inline code` and a [link](https://example.com/"
                + std::to_string(i)
                + ") that runs long enough to wrap over two lines in an ordinary window, "
                  "as prose in a README does.\n\n";
        text += "- item one\n- item two with `code`\n  - nested item\n\n";
        if (i % 4 == 0)
            text += "| Name | Value |\n|---|---|\n| alpha | 1 |\n| beta | 2 |\n\n";
        if (i < sections) {
            text += "```cpp\n";
            for (int l = 0; l < 12; ++l)
                text += "int function_" + std::to_string(l) + "(int value) { return value * " + std::to_string(l)
                    + "; }\n";
            text += "```\n\n";
        }
    }
    return text;
}

long max_rss_kb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Resident memory after handing freed heap pages back, so that what a parse or a frame
// used and freed does not count as held.
long current_rss_kb()
{
    malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::atol(line.c_str() + 6);
    return 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string huge_list()
{
    std::string text;
    for (int i = 0; i < 100'000; ++i)
        text += "- item\n";
    return text;
}

// A thousand columns of empty cells: 1,000 rows stay under 1 MiB.
std::string huge_table()
{
    std::string text = "|";
    for (int c = 0; c < 1000; ++c)
        text += "c|";
    text += "\n|";
    for (int c = 0; c < 1000; ++c)
        text += "-|";
    text += "\n";
    for (int r = 0; r < 1000; ++r)
        text += std::string(1001, '|') + "\n";
    return text;
}

// In this process alone (its peak is the document's): the window shows a small text,
// then the document is parsed and its first frame drawn. Prints one line of figures.
int run_huge(std::string_view kind)
{
    using namespace gfm_markdown_viewer;
    const std::string text = kind == "list" ? huge_list() : huge_table();
    gui::test::TestApp t;
    ParsedDocument document = std::make_shared<const Blocks>(parse_gfm("Some **bold** text."));
    MarkdownRenderState state;
    gui::ScrollHandle scroll;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& w, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            return gui::div().size_full().overflow_y_scroll().track_scroll(scroll).child(
                gui::div().p(gui::px(20)).child(render_parsed_markdown(document, options, w, app)));
        },
        { 1100, 800 });
    t.run_until_parked();
    // Every frame is timed whole: the scene, then rasterising it and copying it to the
    // window (the scene alone is given beside). Its backing store is made before any
    // memory is counted.
    bench::FramePresenter presenter({ 1100, 800 });
    presenter.present(window.window().scene());
    const long rss_before = current_rss_kb();
    auto parse_start = Clock::now();
    document = std::make_shared<const Blocks>(parse_gfm(text));
    const double parse_ms = ms_since(parse_start);
    const double parsed_mb = double(current_rss_kb() - rss_before) / 1024;
    window.window().refresh();
    auto first_start = Clock::now();
    window.window().draw();
    presenter.present(window.window().scene());
    const double first_ms = ms_since(first_start);
    // As the wheel or the scroll bar asks for a frame: views that do not read the handle
    // stay as they were.
    scroll.set_offset({ 0, -scroll.content_size().height / 2 });
    window.window().redraw_scrolled();
    auto middle_start = Clock::now();
    window.window().draw();
    presenter.present(window.window().scene());
    const double middle_ms = ms_since(middle_start);
    const double peak_mb = double(max_rss_kb() - rss_before) / 1024;
    const double held_mb = double(current_rss_kb() - rss_before) / 1024;
    const double input_mb = double(text.size()) / (1024.0 * 1024.0);
    std::printf(
        "%.1f %.1f %.1f %.1f %.1f %.1f %.2f\n", parse_ms, first_ms, middle_ms, peak_mb, held_mb, parsed_mb, input_mb);
    return 0;
}

// cmark-gfm on a huge document: its time and its peak above that of an empty file. Run
// while this process is small, as a spawned program's peak starts from its parent's size.
struct Anchor {
    bool ran = false;
    double ms = 0;
    double peak_mb = 0;
};

Anchor run_anchor(const std::string& text)
{
    const auto dir = std::filesystem::temp_directory_path();
    const auto file = dir / "norla-markdown-huge-bench.md";
    const auto empty = dir / "norla-markdown-empty-bench.md";
    std::ofstream(file, std::ios::binary) << text;
    std::ofstream(empty, std::ios::binary) << "";
    const auto cmark_args = [](const std::filesystem::path& path) {
        return std::vector<std::string> { "cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e",
            "tasklist", path.string() };
    };
    const auto baseline = bench::run_to_dev_null(cmark_args(empty));
    const auto cmark = bench::run_to_dev_null(cmark_args(file));
    std::filesystem::remove(file);
    std::filesystem::remove(empty);
    if (!cmark || !baseline || cmark->exit_code != 0)
        return {};
    return { true, cmark->ms, cmark->peak_mb - baseline->peak_mb };
}

// Runs this program on one huge document and prints its figures beside cmark-gfm's.
void report_huge(const char* self, const char* kind, const char* title, const Anchor& anchor)
{
    double parse_ms = 0, first_ms = 0, middle_ms = 0, peak_mb = 0, held_mb = 0, parsed_mb = 0, input_mb = 0;
    FILE* child = popen(("'" + std::string(self) + "' --huge " + kind).c_str(), "r");
    const bool read = child
        && std::fscanf(child, "%lf %lf %lf %lf %lf %lf %lf", &parse_ms, &first_ms, &middle_ms, &peak_mb, &held_mb,
               &parsed_mb, &input_mb)
            == 7;
    if (child)
        pclose(child);
    if (!read) {
        std::printf("%s: the measuring process failed\n", title);
        return;
    }
    std::printf(
        "%s (%.2f MB): parse %.1f ms, first painted frame %.1f ms (goal < 100), a frame in the middle %.1f ms; "
        "peak +%.1f MB (%.0f B/B), held %.1f MB = %.1f x the document (goal < 20x), of which the parsed document "
        "%.1f MB\n",
        title, input_mb, parse_ms, first_ms, middle_ms, peak_mb, peak_mb / input_mb, held_mb, held_mb / input_mb,
        parsed_mb);
    if (anchor.ran)
        std::printf(
            "  cmark-gfm to HTML on the same file: %.1f ms, peak +%.1f MB; parse + first frame / anchor = %.2f\n",
            anchor.ms, anchor.peak_mb, (parse_ms + first_ms) / anchor.ms);
    else
        std::printf("  cmark-gfm not available: no anchor figure\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--huge")
        return run_huge(argv[2]);
    const Anchor list_anchor = run_anchor(huge_list());
    const Anchor table_anchor = run_anchor(huge_table());

    using namespace gfm_markdown_viewer;
    const std::string text = readme(1'000'000);
    std::size_t code_blocks = 0;
    for (std::size_t at = 0; (at = text.find("```cpp", at)) != std::string::npos; ++at)
        ++code_blocks;
    std::printf("document: %zu bytes, %zu code blocks\n", text.size(), code_blocks);

    // The window is open and has shown a small Markdown text (with C++ code) before the
    // document arrives, as in the app: loading fonts and the C++ grammar happens once per
    // process and is counted apart.
    gui::test::TestApp t;
    const long rss_cold = current_rss_kb();
    const ParsedDocument small
        = std::make_shared<const Blocks>(parse_gfm("Some **bold**, *italic* and `code`.\n\n```cpp\nint x = 1;\n```\n"));
    ParsedDocument document;
    MarkdownRenderState state;
    auto cache = SyntaxHighlightCache::create();
    gui::ScrollHandle scroll;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& w, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state).with_syntax_cache(cache);
            return gui::div().size_full().overflow_y_scroll().track_scroll(scroll).child(
                gui::div().p(gui::px(20)).child(render_parsed_markdown(document ? document : small, options, w, app)));
        },
        { 1100, 800 });
    t.run_until_parked();
    // Every frame is timed whole: the scene, then rasterising it and copying it to the
    // window (the scene alone is given beside). Its backing store is made before any
    // memory is counted.
    bench::FramePresenter presenter({ 1100, 800 });
    presenter.present(window.window().scene());
    const long rss_before = current_rss_kb();

    auto parse_start = Clock::now();
    document = std::make_shared<const Blocks>(parse_gfm(text));
    const double parse_ms = ms_since(parse_start);
    const long rss_parsed = current_rss_kb();

    window.window().refresh();
    auto first_start = Clock::now();
    window.window().draw();
    const double first_scene_ms = ms_since(first_start);
    presenter.present(window.window().scene());
    const double first_ms = ms_since(first_start);
    // Highlighting on the background pool, then the frames it asks for.
    auto settle_start = Clock::now();
    t.run_until_parked();
    presenter.present(window.window().scene());
    const double settle_ms = ms_since(settle_start);
    const long rss_after = current_rss_kb();

    std::vector<double> scroll_ms, scroll_scene_ms;
    for (int i = 0; i < 20; ++i) {
        scroll.set_offset({ 0, scroll.offset().y - 600 });
        window.window().redraw_scrolled();
        auto start = Clock::now();
        window.window().draw();
        scroll_scene_ms.push_back(ms_since(start));
        presenter.present(window.window().scene());
        scroll_ms.push_back(ms_since(start));
    }
    std::vector<double> resize_ms;
    for (int i = 0; i < 5; ++i) {
        const gui::Size size { i % 2 ? 1100.f : 900.f, 800 };
        auto start = Clock::now();
        window.resize(size);
        presenter.resize(size);
        presenter.present(window.window().scene());
        resize_ms.push_back(ms_since(start));
    }

    // The anchor: the command-line renderer on the same file.
    auto file = std::filesystem::temp_directory_path() / "norla-markdown-render-bench.md";
    std::ofstream(file, std::ios::binary) << text;
    auto anchor_start = Clock::now();
    const int status = std::system(
        ("cmark-gfm -e table -e strikethrough -e autolink -e tasklist '" + file.string() + "' > /dev/null").c_str());
    const double anchor_ms = ms_since(anchor_start);
    std::filesystem::remove(file);

    const double held_mb = double(rss_after - rss_before) / 1024;
    std::printf("whole frames: the scene, rasterised and copied to the window\n");
    std::printf("parse %.1f ms; first painted frame after parse %.1f ms (goal < 100; the scene %.1f ms)\n", parse_ms,
        first_ms, first_scene_ms);
    std::printf("then highlighting the code in view and redrawing %.1f ms (background)\n", settle_ms);
    std::printf("scrolling frame median %.2f ms, slowest %.2f ms (goal < 4; the scene %.2f ms)\n", median(scroll_ms),
        *std::max_element(scroll_ms.begin(), scroll_ms.end()), median(scroll_scene_ms));
    std::printf("frame after a resize median %.2f ms (goal < 16)\n", median(resize_ms));
    std::printf("memory held by the rendered document %.1f MB = %.1f x the document (goal < 20x); peak RSS %.0f MB\n",
        held_mb, held_mb * 1024 * 1024 / double(text.size()), double(max_rss_kb()) / 1024);
    std::printf("of which the parsed document %.1f MB; before it, the first Markdown shown (fonts, the C++ grammar, "
                "once per process) %.1f MB\n",
        double(rss_parsed - rss_before) / 1024, double(rss_before - rss_cold) / 1024);
    if (status == 0)
        std::printf("cmark-gfm to HTML on the same file: %.1f ms; parse + first frame / anchor = %.2f\n", anchor_ms,
            (parse_ms + first_ms) / anchor_ms);
    else
        std::printf("cmark-gfm not available: no anchor figure\n");

    std::printf("\nOne huge block\n");
    report_huge(argv[0], "list", "100,000 list items", list_anchor);
    report_huge(argv[0], "table", "1,000 x 1,000 table", table_anchor);
    return 0;
}
