// What a reader waits for when one paragraph is huge: a body handed to the viewer as text
// (as the pages hand over comments and descriptions) in an 1100 × 800 window that has
// shown a small Markdown text before. Each case runs in a process of its own and reports
// the parse, the first painted frame after it, a repaint, frames after window resizes, a
// frame in the middle of the body and a resize there, the slowest of those frames (each
// a step of the UI thread) and the memory. A body longer than a comment may be is parsed
// on the background pool, so its parse is no step of the UI thread; the others' parse is
// (the first case). The cases: a paragraph of 65,536 characters (the service's limit for
// a body), one 4 MB paragraph of 100,000 links, one paragraph of 10,000 inline images,
// 100,000 short paragraphs (3 MB) and ten paragraphs of 1 MB of prose with links and
// emphasis. Beside them, `cmark-gfm` turning the same text into HTML, the program a user
// would otherwise run on it. Run from a Release build:
//   build/release/bench/gfm_markdown_viewer/markdown_paragraph_bench [CASE]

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
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "gui/scroll_handle.h"
#include "tests/support/kit/kit_test_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long max_rss_kb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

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
    return values.empty() ? 0 : values[values.size() / 2];
}

// Prose with the inline styles and links of a long comment, `bytes` long.
std::string prose_paragraph(std::size_t bytes)
{
    static constexpr std::string_view kWords[] = { "the", "reviewer", "asked", "whether", "**retry", "budget**",
        "applies", "to", "`connect()`", "calls", "and", "*every*", "[linked](https://example.com/issue)", "request",
        "that", "times", "out,", "so", "this", "paragraph", "keeps", "going" };
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i) {
        text += kWords[i % std::size(kWords)];
        text += ' ';
    }
    text.resize(bytes);
    return text;
}

std::string links_paragraph(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "[link " + std::to_string(i) + "](https://example.com/" + std::to_string(i) + ") ";
    return text;
}

// Badges whose addresses are not fetched (relative, without a base): each shows its
// placeholder at once, and nothing leaves the machine.
std::string images_paragraph(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "![badge " + std::to_string(i) + "](badge-" + std::to_string(i) + ".svg) ";
    return text;
}

std::string short_paragraphs(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "Paragraph " + std::to_string(i) + " of a long body.\n\n";
    return text;
}

std::string big_paragraphs(std::size_t count, std::size_t bytes)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += prose_paragraph(bytes) + "\n\n";
    return text;
}

std::string case_text(std::string_view kind)
{
    if (kind == "service")
        return prose_paragraph(65'536);
    if (kind == "links")
        return links_paragraph(100'000);
    if (kind == "images")
        return images_paragraph(10'000);
    if (kind == "paragraphs")
        return short_paragraphs(100'000);
    return big_paragraphs(10, 1'000'000);
}

struct Figures {
    double parse_ms = 0, first_ms = 0, resize_median_ms = 0, resize_max_ms = 0, repaint_ms = 0, middle_ms = 0,
           middle_resize_ms = 0, slowest_ms = 0, peak_mb = 0, held_mb = 0, input_mb = 0;
};

// In this process alone: the window shows a small text, then the body. The body is parsed
// into the viewer's cache first, timed apart, as the background pool would parse it, so
// that the first frame is the frame alone.
int run_case(std::string_view kind)
{
    using namespace gfm_markdown_viewer;
    const std::string text = case_text(kind);
    gui::test::TestApp t;
    std::string body = "Some **bold** text.";
    MarkdownRenderState state;
    gui::ScrollHandle scroll;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& w, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            return gui::div().size_full().overflow_y_scroll().track_scroll(scroll).child(
                gui::div().p(gui::px(20)).child(render_markdown(body, options, w, app)));
        },
        { 1100, 800 });
    t.run_until_parked();
    bench::FramePresenter presenter({ 1100, 800 });
    presenter.present(window.window().scene());
    const long rss_before = current_rss_kb();
    Figures f;
    f.input_mb = double(text.size()) / (1024.0 * 1024.0);

    auto parse_start = Clock::now();
    (void)parse_markdown_for_render(text);
    f.parse_ms = ms_since(parse_start);
    body = text;
    auto frame = [&] {
        auto start = Clock::now();
        window.window().draw();
        presenter.present(window.window().scene());
        const double ms = ms_since(start);
        f.slowest_ms = std::max(f.slowest_ms, ms);
        return ms;
    };
    window.window().refresh();
    f.first_ms = frame();
    // A frame that changes nothing the document shows (another view notified).
    window.window().refresh();
    f.repaint_ms = frame();

    std::vector<double> resizes;
    auto resize = [&](gui::Size size) {
        auto start = Clock::now();
        window.resize(size);
        presenter.resize(size);
        presenter.present(window.window().scene());
        const double ms = ms_since(start);
        f.slowest_ms = std::max(f.slowest_ms, ms);
        return ms;
    };
    for (int i = 0; i < 6; ++i)
        resizes.push_back(resize({ 1100.f - float((i + 1) % 4) * 70.f, 800 }));
    f.resize_median_ms = median(resizes);
    f.resize_max_ms = *std::max_element(resizes.begin(), resizes.end());

    // The middle of the body, as the scroll bar asks for it, then a resize there.
    scroll.set_offset({ 0, -scroll.content_size().height / 2 });
    window.window().redraw_scrolled();
    f.middle_ms = frame();
    // The lazy column may ask for a frame or two more as measured heights replace
    // estimates; those count as steps too.
    for (int i = 0; i < 3; ++i)
        frame();
    f.middle_resize_ms = resize({ 1000, 800 });
    for (int i = 0; i < 3; ++i)
        frame();
    f.peak_mb = double(max_rss_kb() - rss_before) / 1024;
    f.held_mb = double(current_rss_kb() - rss_before) / 1024;
    std::printf("%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.1f %.1f %.3f\n", f.parse_ms, f.first_ms, f.resize_median_ms,
        f.resize_max_ms, f.repaint_ms, f.middle_ms, f.middle_resize_ms, f.slowest_ms, f.peak_mb, f.held_mb, f.input_mb);
    return 0;
}

// cmark-gfm on the same text, while this process is small.
double run_anchor(const std::string& text)
{
    const auto file = std::filesystem::temp_directory_path() / "norla-markdown-paragraph-bench.md";
    std::ofstream(file, std::ios::binary) << text;
    const auto run = bench::run_to_dev_null(
        { "cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist", file.string() });
    std::filesystem::remove(file);
    return run && run->exit_code == 0 ? run->ms : -1;
}

void report(const char* self, const char* kind, const char* title)
{
    const double anchor_ms = run_anchor(case_text(kind));
    Figures f;
    FILE* child = popen(("'" + std::string(self) + "' --case " + kind).c_str(), "r");
    const bool read = child
        && std::fscanf(child, "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &f.parse_ms, &f.first_ms,
               &f.resize_median_ms, &f.resize_max_ms, &f.repaint_ms, &f.middle_ms, &f.middle_resize_ms, &f.slowest_ms,
               &f.peak_mb, &f.held_mb, &f.input_mb)
            == 11;
    if (child)
        pclose(child);
    if (!read) {
        std::printf("%s: the measuring process failed\n", title);
        return;
    }
    std::printf("%s (%.2f MB): parse %.1f ms; first painted frame %.1f ms (goal < 100); a repaint %.1f ms; "
                "resize median %.1f ms, slowest %.1f ms (goal < 16); the middle %.1f ms, a resize there %.1f ms; "
                "slowest UI-thread step %.1f ms (goal < 100); peak +%.0f MB, held %.0f MB\n",
        title, f.input_mb, f.parse_ms, f.first_ms, f.repaint_ms, f.resize_median_ms, f.resize_max_ms, f.middle_ms,
        f.middle_resize_ms, f.slowest_ms, f.peak_mb, f.held_mb);
    if (anchor_ms >= 0)
        std::printf("  cmark-gfm to HTML on the same text: %.1f ms; parse + first frame / anchor = %.2f\n", anchor_ms,
            (f.parse_ms + f.first_ms) / anchor_ms);
    else
        std::printf("  cmark-gfm not available: no anchor figure\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--case")
        return run_case(argv[2]);
    const std::string_view only = argc == 2 ? argv[1] : "";
    const std::pair<const char*, const char*> cases[] = {
        { "service", "one paragraph of 65,536 characters" },
        { "links", "one paragraph of 100,000 links" },
        { "images", "one paragraph of 10,000 inline images" },
        { "paragraphs", "100,000 short paragraphs" },
        { "big", "ten paragraphs of 1 MB" },
    };
    for (const auto& [kind, title] : cases)
        if (only.empty() || only == kind)
            report(argv[0], kind, title);
    return 0;
}
