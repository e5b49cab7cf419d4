// Frame cost (render + layout + prepaint + paint into the scene) of typical trees, and the
// rasterisation of such a frame. Run: build/…/bench/gui/gui_bench

#include <benchmark/benchmark.h>

#include <string>

#include "gui/asset_source.h"
#include "gui/div.h"
#include "gui/img.h"
#include "gui/test/test_app.h"
#include "gui/text.h"
#include "gui/virtual_list.h"

namespace {

using namespace gui;

constexpr const char* kIcon
    = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><path d="M20 6 9 17l-5-5"/></svg>)";

std::shared_ptr<MemoryAssetSource> assets()
{
    auto source = std::make_shared<MemoryAssetSource>();
    source->insert("icons/check.svg", kIcon);
    return source;
}

// Rows of an icon, a name, a muted detail and a count badge, in groups: 8 elements a row.
struct Tree {
    int rows = 250;
    AnyElement render(Window&, Context<Tree>&)
    {
        Div root = div().size_full().overflow_y_scroll().id("tree").p(px(8)).gap(px(2));
        for (int group = 0; group < rows / 10; ++group) {
            Div section = v_flex().gap(px(2));
            for (int row = 0; row < 10; ++row) {
                int n = group * 10 + row;
                section.child(
                    h_flex()
                        .h(px(24))
                        .gap(px(6))
                        .p_x(px(8))
                        .rounded(px(4))
                        .hover([](Style& s) { s.bg(rgb(0xf1f5f9)); })
                        .child(svg().path("icons/check.svg").size(px(16)).text_color(rgb(0x2563eb)))
                        .child(div().flex_1().min_w(px(0)).truncate().child(
                            "src/module/file_" + std::to_string(n) + ".cpp"))
                        .child(div().text_color(rgb(0x64748b)).child("modified"))
                        .child(div().p_x(px(6)).rounded_full().bg(rgb(0xe2e8f0)).child(std::to_string(n % 17))));
            }
            root.child(std::move(section));
        }
        return root;
    }
};

void BM_Frame2000Elements(benchmark::State& state)
{
    test::TestApp t;
    t.app().set_asset_source(assets());
    auto window = t.open_window<Tree>([](Window&, App& app) { return app.new_entity(Tree {}); }, { 1200, 800 });
    for (auto _ : state) {
        window.window().refresh();
        window.window().draw();
    }
    state.counters["primitives"] = double(window.window().scene().primitives().size());
}
BENCHMARK(BM_Frame2000Elements)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_Rasterise2000Elements(benchmark::State& state)
{
    test::TestApp t;
    t.app().set_asset_source(assets());
    auto window = t.open_window<Tree>([](Window&, App& app) { return app.new_entity(Tree {}); }, { 1200, 800 });
    for (auto _ : state)
        benchmark::DoNotOptimize(render_scene(window.window().scene(), { 1200, 800 }, 1, white()));
}
BENCHMARK(BM_Rasterise2000Elements)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

struct LongList {
    ListScrollHandle scroll;
    AnyElement render(Window&, Context<LongList>&)
    {
        return div().size_full().child(uniform_list("rows", 100000,
            [](std::size_t start, std::size_t end, Window&, App&) {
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
    auto list = t.app().new_entity(LongList {});
    auto window = t.open_window<LongList>([&](Window&, App&) { return list; }, { 1200, 800 });
    float top = 0;
    for (auto _ : state) {
        top += 37;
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
