// Parts of the frame cost: the scene (render + layout + prepaint + paint) of typical trees,
// and the rasterisation of such a frame. The whole frame against a full repaint is
// `whole_frame`. Run: build/…/bench/gui/gui_bench

#include <benchmark/benchmark.h>

#include <string>

#include "gui/asset_source.h"
#include "gui/div.h"
#include "gui/img.h"
#include "gui/test/test_app.h"
#include "gui/text.h"
#include "gui/virtual_list.h"
#include "tree_view.h"

namespace {

using namespace gui;
using bench_gui::assets;
using bench_gui::Tree;

// The tree comes from make_tree() with its default of 250 rows: 25 groups of ten, at 8 elements a
// row about 2,000 elements. Set-up stays outside the loop, so just refresh() and draw() are timed.
void BM_Frame2000Elements(benchmark::State& state)
{
    test::TestApp t;
    // Set before the window opens, so that the rows' icon path can be found from the first frame
    // on.
    t.app().set_asset_source(assets());
    auto window = t.open_window<Tree>([](Window&, App& app) { return bench_gui::make_tree(app); }, { 1200, 800 });
    for (auto _ : state) {
        window.window().refresh();
        window.window().draw();
    }
    // Read once after the loop, from the last scene drawn: a size to set the time against, not a
    // rate.
    state.counters["primitives"] = double(window.window().scene().primitives().size());
}
BENCHMARK(BM_Frame2000Elements)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// At the scale given (1 or 2), the whole window repainted.
void BM_Rasterise2000Elements(benchmark::State& state)
{
    test::TestApp t;
    t.app().set_asset_source(assets());
    auto window = t.open_window<Tree>([](Window&, App& app) { return bench_gui::make_tree(app); }, { 1200, 800 });
    // Nothing is redrawn here, so each pass rasterises the same scene and its building stays out
    // of the time. DoNotOptimize keeps the unused result from being optimised away.
    for (auto _ : state)
        benchmark::DoNotOptimize(render_scene(window.window().scene(), { 1200, 800 }, float(state.range(0)), white()));
}
BENCHMARK(BM_Rasterise2000Elements)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The benchmark scrolls through this handle, which render() also gives to the list.
struct LongList {
    ListScrollHandle scroll;
    AnyElement render(Window&, Context<LongList>&)
    {
        return div().size_full().child(uniform_list("rows", 100000,
            [](std::size_t start, std::size_t end, Window&, App&) {
                // The range is half-open: 10 to 13 gives rows 10, 11 and 12.
                std::vector<AnyElement> rows;
                for (std::size_t i = start; i < end; ++i)
                    rows.push_back(h_flex()
                                       .h(px(22))
                                       .gap(px(8))
                                       .p_x(px(8))
                                       .child(svg().path("icons/check.svg").size(px(14)))
                                       .child(div().flex_1().truncate().child("Row " + std::to_string(i)))
                                       .child(std::to_string(i % 100)));
                return rows;
            })
                                           .size_full()
                                           .track_scroll(scroll));
    }
};

void BM_ScrollVirtualList100k(benchmark::State& state)
{
    test::TestApp t;
    t.app().set_asset_source(assets());
    // Made outside the window's callback, so that the loop can reach the same entity's scroll
    // handle.
    auto list = t.app().new_entity(LongList {});
    auto window = t.open_window<LongList>([&](Window&, App&) { return list; }, { 1200, 800 });
    float top = 0;
    for (auto _ : state) {
        // 37 is no multiple of the 22 px row height, so the cut through the top row varies: 15 px
        // into row 1, then 8 px into row 3.
        top += 37;
        // The furthest top is 100,000 rows × 22 px less the 800 px window, 2,199,200; the step to
        // 2,199,206 starts again at 0. The 22 must match the row height in render().
        if (top > 100000 * 22 - 800)
            top = 0;
        list.read(t).scroll.set_scroll_top(top);
        window.window().refresh();
        window.window().draw();
    }
}
BENCHMARK(BM_ScrollVirtualList100k)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
