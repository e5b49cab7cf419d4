// A virtual list's scroll reuses the rows that stay in view, moved, and builds only those
// that come into it. Two copies of one page are drawn side by side, one window reusing
// views and one rendering everything every frame: after every step their pixels must
// agree, and input must reach the same rows.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/measured_list.h"
#include "gui/reused_part.h"
#include "gui/scroll_handle.h"
#include "gui/test/frame_compare.h"
#include "gui/test/pointer_probe.h"
#include "gui/test/test_app.h"
#include "gui/virtual_list.h"

namespace gui {
namespace {

constexpr std::size_t kRows = 200;
constexpr Size kWindow { 300, 260 };

// What one copy did: rows built, rows clicked, and where the pointer moved inside a row's
// probe, as the probe's own listener saw it.
struct Log {
    int builds = 0;
    std::vector<int> clicked;
    std::vector<std::pair<int, Point>> probed;
};

using Probe = test::PointerProbe<Log>;

enum class Rows { Uniform, Variable };

// Fractional heights, so that rows land between pixels.
float row_height(Rows kind, std::size_t i)
{
    return kind == Rows::Uniform || i % 3 != 0 ? 21.25f : 30.5f;
}

// A window-filling column under a 30 px header that stays.
Div under_header()
{
    return v_flex()
        .size_full()
        .bg(rgb(0xffffff))
        .text_color(rgb(0x0f172a))
        .child(div().h(px(30)).bg(rgb(0x0f172a)).text_color(rgb(0xffffff)).child("Header"));
}

// A header that stays, and below it a page that scrolls, clipping a list of 200 rows
// between two blocks of text.
struct Page {
    Rows kind;
    std::shared_ptr<Log> log;
    ListScrollHandle list;
    ScrollHandle page;
    AnyElement render(Window&, Context<Page>&)
    {
        auto render = [log = log, kind = kind](std::size_t start, std::size_t end, Window&, App&) {
            std::vector<AnyElement> rows;
            for (std::size_t i = start; i < end; ++i)
                rows.push_back(reused_part("row-" + std::to_string(i), [log, kind, i](Window&, App&) -> AnyElement {
                    ++log->builds;
                    const int n = int(i);
                    return h_flex()
                        .id(ElementId("row", n))
                        .h(px(row_height(kind, i)))
                        .gap(px(4))
                        .p_x(px(4))
                        .items_center()
                        .hover([](Style& s) { s.bg(rgb(0xdbeafe)); })
                        .bg(n % 4 == 0 ? rgb(0xf1f5f9) : rgb(0xffffff))
                        .on_click([log, n](const ClickEvent&, Window&, App&) { log->clicked.push_back(n); })
                        .child(AnyElement(std::make_unique<Probe>(log, n)))
                        .child("Row " + std::to_string(n))
                        .child(div()
                                   .w(px(40))
                                   .overflow_hidden()
                                   .rounded(px(3))
                                   .bg(rgb(0xe2e8f0))
                                   .child("#" + std::to_string(n * 7)));
                }));
            return rows;
        };
        std::vector<float> heights;
        for (std::size_t i = 0; i < kRows; ++i)
            heights.push_back(row_height(kind, i));
        auto rows = kind == Rows::Uniform ? uniform_list("rows", kRows, std::move(render))
                                          : variable_list("rows", std::move(heights), std::move(render));
        return under_header().child(div()
                                        .id("page")
                                        .flex_1()
                                        .min_h(px(0))
                                        .overflow_y_scroll()
                                        .track_scroll(page)
                                        .p(px(3))
                                        .child(div().h(px(40)).flex_shrink_0().child("Above the list"))
                                        .child(std::move(rows).w_full().h(px(150)).flex_shrink_0().track_scroll(list))
                                        .child(div().h(px(200)).flex_shrink_0().child("Below the list")));
    }
};

// The same page twice: `cached` reuses views, `full` renders every view every frame.
struct Pair {
    explicit Pair(Rows kind)
        : cached_page(t.app().new_entity(Page { kind, cached_log, {}, {} }))
        , full_page(t.app().new_entity(Page { kind, full_log, {}, {} }))
        , cached(t.open_window<Page>([&](Window&, App&) { return cached_page; }, kWindow))
        , full(t.open_window<Page>([&](Window&, App&) { return full_page; }, kWindow))
    {
        full.window().set_view_caching(false);
        draw();
    }
    template<typename F> void each(F&& f)
    {
        f(cached, cached_page.read(t));
        f(full, full_page.read(t));
    }
    void draw()
    {
        t.run_until_parked();
        cached.draw();
        full.draw();
    }

    test::TestApp t;
    std::shared_ptr<Log> cached_log = std::make_shared<Log>();
    std::shared_ptr<Log> full_log = std::make_shared<Log>();
    Entity<Page> cached_page;
    Entity<Page> full_page;
    test::TestWindow cached;
    test::TestWindow full;
};

// The list sits below the header (30), the page's padding (3) and the block above it (40).
constexpr Point kOverList { 150, 140 };

TEST(ListReuse, ScrolledRowsMatchAFullRebuild)
{
    using Act = std::function<void(test::TestWindow&, const Page&)>;
    auto wheel = [](float dy) -> Act {
        return [dy](test::TestWindow& w, const Page&) { w.simulate_scroll(kOverList, { 0, dy }); };
    };
    auto to_top = [](float top) -> Act {
        return [top](test::TestWindow& w, const Page& page) {
            page.list.set_scroll_top(top);
            w.window().redraw_scrolled();
        };
    };
    auto to_item = [](std::size_t row) -> Act {
        return [row](test::TestWindow& w, const Page& page) {
            page.list.scroll_to_item(row);
            w.window().redraw_scrolled();
        };
    };
    auto page_to = [](float y) -> Act {
        return [y](test::TestWindow& w, const Page& page) {
            page.page.set_offset({ 0, -y });
            w.window().redraw_scrolled();
        };
    };
    auto hover = [](Point at) -> Act { return [at](test::TestWindow& w, const Page&) { w.simulate_mouse_move(at); }; };
    // Onto a probe, a pixel off its centre, where the last frame put it.
    auto probe = [](int n) -> Act {
        return [n](test::TestWindow& w, const Page&) {
            auto found = w.find("row-" + std::to_string(n));
            ASSERT_TRUE(found && found->visible) << n;
            w.simulate_mouse_move({ found->bounds.left() + 9, found->bounds.center().y + 1 });
        };
    };
    // Rows the reusing window may build in a step: those that come into view and those
    // whose hover changes (-1: no bound). A uniform list also builds its row 0 each frame
    // to measure it, unless row 0 is in view.
    const struct {
        const char* name;
        Act act;
        int most_built;
    } steps[] = {
        { "hover on a row", hover(kOverList), 1 },
        { "wheel by 13.5 px, a row cut at the top", wheel(-13.5f), 2 },
        { "wheel by 40 px", wheel(-40), 4 },
        { "onto a probe", probe(4), 2 },
        { "by the handle, rows leave and enter", to_top(600), -1 },
        { "a row below the view scrolled into it", to_item(150), -1 },
        { "a row already in view", to_item(150), 0 },
        { "the page scrolls, the list moves in its clip under the pointer", page_to(25), 2 },
        { "wheel back up by 70.25 px", wheel(70.25f), 7 },
        { "onto a probe after the moves", probe(144), 2 },
        { "the page scrolls back", page_to(0), 2 },
        { "to the end of the list", wheel(-1e6f), -1 },
        { "the pointer leaves", hover({ 299, 10 }), 1 },
    };
    for (Rows kind : { Rows::Uniform, Rows::Variable }) {
        const char* kind_name = kind == Rows::Uniform ? "uniform" : "variable";
        Pair p(kind);
        test::expect_same_frames(p.cached, p.full, std::string(kind_name) + ": first frame");
        for (const auto& step : steps) {
            const int built = p.cached_log->builds;
            const auto frames = p.cached.window().frame_number();
            p.each([&](test::TestWindow& w, const Page& page) { step.act(w, page); });
            p.draw();
            const std::string name = std::string(kind_name) + ": " + step.name;
            test::expect_same_frames(p.cached, p.full, name);
            const int measuring = kind == Rows::Uniform ? int(p.cached.window().frame_number() - frames) : 0;
            if (step.most_built >= 0) {
                EXPECT_LE(p.cached_log->builds - built, step.most_built + measuring) << name;
            }
        }
        EXPECT_LT(p.cached_log->builds, p.full_log->builds / 2) << kind_name;
        EXPECT_FALSE(p.cached_log->probed.empty()) << kind_name;
        EXPECT_EQ(p.cached_log->probed, p.full_log->probed) << kind_name;

        // Presses land on the rows under the pointer where they are now, after a move, and
        // not on the part of a row that the list clips (the last point).
        p.each([](test::TestWindow& w, const Page&) { w.simulate_scroll(kOverList, { 0, 57 }); });
        p.draw();
        auto found = p.full.find("rows");
        ASSERT_TRUE(found) << kind_name;
        const Bounds list = found->bounds;
        std::vector<int> under;
        for (Point at : { Point { 60, 80 }, Point { 60, 150 }, Point { 200, 215 }, Point { 200, 230 } }) {
            for (const auto& record : p.full.window().records())
                if (record.id.starts_with("row-") && record.bounds.contains(at) && list.contains(at))
                    under.push_back(std::stoi(record.id.substr(4)));
            p.each([&](test::TestWindow& w, const Page&) { w.simulate_click_at(at); });
        }
        test::expect_same_frames(p.cached, p.full, std::string(kind_name) + ": after the clicks");
        EXPECT_EQ(p.cached_log->clicked, under) << kind_name;
        EXPECT_EQ(p.cached_log->clicked, p.full_log->clicked) << kind_name;
    }
}

// A list that measures its rows as they come into view, each row a reused part, under a
// header that stays.
struct MeasuredPage {
    std::shared_ptr<Log> log;
    ListState rows { 40 };
    AnyElement render(Window&, Context<MeasuredPage>&)
    {
        auto row = [log = log](std::size_t i, Window&, App&) {
            return reused_part("row-" + std::to_string(i), [log, i](Window&, App&) -> AnyElement {
                ++log->builds;
                const int n = int(i);
                return div()
                    .id(ElementId("row", n))
                    .h(px(i % 3 ? 21.25f : 30.5f))
                    .p_x(px(4))
                    .bg(n % 4 == 0 ? rgb(0xf1f5f9) : rgb(0xffffff))
                    .child("Row " + std::to_string(n));
            });
        };
        return under_header().child(div()
                                        .id("page")
                                        .flex_1()
                                        .min_h(px(0))
                                        .overflow_y_scroll()
                                        .track_scroll(rows.scroll_handle())
                                        .child(list(rows, row)));
    }
};

// Rows whose heights the list learns only as they come into view: the frames that follow
// the learning still reuse the rows built before (they agree with a full rebuild), so a
// scroll builds and paints the rows it brings in, not every row in view.
TEST(ListReuse, AMeasuredListLearningHeightsKeepsItsRowsReused)
{
    test::TestApp t;
    auto cached_log = std::make_shared<Log>(), full_log = std::make_shared<Log>();
    auto page = [&](std::shared_ptr<Log> log) {
        MeasuredPage p { std::move(log) };
        p.rows.reset(kRows);
        return t.app().new_entity(std::move(p));
    };
    auto cached_page = page(cached_log), full_page = page(full_log);
    test::TestWindow cached = t.open_window<MeasuredPage>([&](Window&, App&) { return cached_page; }, kWindow);
    test::TestWindow full = t.open_window<MeasuredPage>([&](Window&, App&) { return full_page; }, kWindow);
    full.window().set_view_caching(false);
    auto settle = [&] {
        // A frame that learnt heights asks for one more.
        for (int i = 0; i < 3; ++i) {
            cached.draw();
            full.draw();
        }
    };
    settle();
    test::expect_same_frames(cached, full, "first frame");
    for (int step = 0; step < 12; ++step) {
        const int built = cached_log->builds;
        for (test::TestWindow* w : { &cached, &full })
            w->simulate_scroll({ 150, 140 }, { 0, -40 });
        settle();
        const std::string name = "wheel step " + std::to_string(step);
        test::expect_same_frames(cached, full, name);
        // 40 px brings in two or three rows of 21–31 px, and as many are learnt below.
        EXPECT_LE(cached_log->builds - built, 6) << name;
    }
}

} // namespace
} // namespace gui
