// What the UI thread spends when a 1 MiB Markdown file is previewed beside its editor: the
// first frame after the preview is turned on, the frames after it while the file stays as
// it is, and how long the rendered file takes to show. The text is held in the editor's
// text buffer and copied out the way the pages read it. Two ways, each in a process of its
// own, run in turns: "frame" is what the pages did before (every frame copied the whole
// text out and looked it up in the parsed-document cache by its bytes, and the first one
// parsed it), "preview" is the file preview keyed by the text's version (read once, parsed
// on the background pool). Beside them, `cmark-gfm` turning the same file into HTML.
//   build/release/bench/gfm_markdown_viewer/markdown_preview_bench [RUNS]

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
#include "buffer/text_buffer.h"
#include "gfm_markdown_viewer/file_preview.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "tests/support/kit/kit_test_window.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A dense README-like file of 1 MiB: headings, prose with emphasis, code and links, lists,
// quotes, tables and code blocks.
std::string dense_markdown()
{
    std::string text;
    for (std::size_t section = 0; text.size() < gfm_markdown_viewer::kMaxPreviewedMarkdownBytes; ++section) {
        const std::string n = std::to_string(section);
        text += "## Section " + n + "\n\nThe *reviewer* asked whether the **retry budget** applies to `connect()` "
            + "calls, see [issue " + n + "](https://example.com/issues/" + n + ") and #" + n + ".\n\n"
            + "- first item with `code`\n- second item with *emphasis*\n  - nested [link](https://example.com)\n\n"
            + "> A quote of section " + n + " with **bold** text.\n\n| a | b | c |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n\n"
            + "```cpp\nint section_" + n + "() { return " + n + "; }\n```\n\n";
    }
    text.resize(gfm_markdown_viewer::kMaxPreviewedMarkdownBytes);
    return text;
}

// In this process alone: the first frame with the preview, the time until it shows the
// file, and the median of later frames while the file is unchanged.
int run_way(bool keyed)
{
    using namespace gfm_markdown_viewer;
    const buffer::TextBuffer file = buffer::TextBuffer::from_text(dense_markdown());
    auto read = [&] { return file.slice_to_string(0, file.len()); };
    gui::test::TestApp t;
    bool previewing = false;
    MarkdownRenderState state;
    auto window = kit::test::open_kit_window(t,
        [&](gui::Window& w, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            auto column = gui::div().size_full().overflow_y_scroll().p(gui::px(20));
            if (!previewing)
                return column.child(render_markdown("Some **bold** text.", options, w, app));
            if (keyed)
                return column.child(*render_markdown_file_preview({ 1, 1 }, read, options, w, app));
            return column.child(render_parsed_markdown(parse_markdown_for_render(read()), options, w, app));
        },
        { 1100, 800 });
    t.run_until_parked();
    bench::FramePresenter presenter({ 1100, 800 });
    presenter.present(window.window().scene());
    auto frame = [&] {
        auto start = Clock::now();
        window.window().refresh();
        window.window().draw();
        presenter.present(window.window().scene());
        return ms_since(start);
    };

    previewing = true;
    const auto shown_start = Clock::now();
    const double first_ms = frame();
    // Until the parse lands (at once in the old way), then the frame that shows it.
    t.run_until_parked();
    const double landed_frame_ms = keyed ? frame() : 0;
    const double shown_ms = ms_since(shown_start);
    std::vector<double> later;
    for (int i = 0; i < 9; ++i)
        later.push_back(frame());
    std::sort(later.begin(), later.end());
    std::printf("%.2f %.2f %.2f %.2f\n", first_ms, landed_frame_ms, shown_ms, later[later.size() / 2]);
    return 0;
}

double run_anchor(const std::string& text)
{
    const auto file = std::filesystem::temp_directory_path() / "norla-markdown-preview-bench.md";
    std::ofstream(file, std::ios::binary) << text;
    const auto run = bench::run_to_dev_null(
        { "cmark-gfm", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tasklist", file.string() });
    std::filesystem::remove(file);
    return run && run->exit_code == 0 ? run->ms : -1;
}

struct Figures {
    double first_ms = 0, landed_ms = 0, shown_ms = 0, later_ms = 0;
};

bool measure(const char* self, const char* way, Figures& f)
{
    FILE* child = popen(("'" + std::string(self) + "' --way " + way).c_str(), "r");
    const bool read
        = child && std::fscanf(child, "%lf %lf %lf %lf", &f.first_ms, &f.landed_ms, &f.shown_ms, &f.later_ms) == 4;
    if (child)
        pclose(child);
    return read;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--way")
        return run_way(std::string_view(argv[2]) == "preview");
    const int runs = argc == 2 ? std::max(1, std::atoi(argv[1])) : 3;
    const double anchor_ms = run_anchor(dense_markdown());
    std::vector<Figures> frame_way, preview_way;
    for (int i = 0; i < runs; ++i) {
        Figures f;
        if (measure(argv[0], "frame", f))
            frame_way.push_back(f);
        if (measure(argv[0], "preview", f))
            preview_way.push_back(f);
    }
    auto range = [](const std::vector<Figures>& all, double Figures::*field) {
        double low = 1e18, high = 0;
        for (const auto& f : all) {
            low = std::min(low, f.*field);
            high = std::max(high, f.*field);
        }
        static char text[64];
        std::snprintf(text, sizeof text, "%.1f-%.1f", low, high);
        return std::string(text);
    };
    std::printf("1 MiB Markdown preview, %d runs each (ms, lowest-highest)\n", runs);
    std::printf("  every frame copies, looks up and first parses: first frame %s; shown after %s; later frames %s\n",
        range(frame_way, &Figures::first_ms).c_str(), range(frame_way, &Figures::shown_ms).c_str(),
        range(frame_way, &Figures::later_ms).c_str());
    std::printf("  keyed by version, parsed on the pool: first frame %s (goal < 100); frame that shows it %s; "
                "shown after %s; later frames %s\n",
        range(preview_way, &Figures::first_ms).c_str(), range(preview_way, &Figures::landed_ms).c_str(),
        range(preview_way, &Figures::shown_ms).c_str(), range(preview_way, &Figures::later_ms).c_str());
    if (anchor_ms >= 0)
        std::printf("  cmark-gfm to HTML on the same file: %.1f ms\n", anchor_ms);
    else
        std::printf("  cmark-gfm not available: no anchor figure\n");
    return 0;
}
