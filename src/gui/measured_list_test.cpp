// A measured list keeps the view on what it shows: rows that come, go or change height
// above it, and rows measured for the first time, move nothing in view; at the end, the end
// stays in view.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/measured_list.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Rows identified by keys, of heights the list learns only by building them (it starts
// from an estimate of 10 px), in a 200 px view that tracks the list's handle.
struct KeyedRows {
    ListState state { 50, 10 };
    std::vector<std::uint64_t> keys;
    std::map<std::uint64_t, float> heights;
    AnyElement render(Window&, Context<KeyedRows>&)
    {
        state.set_row_keys(keys);
        return div()
            .id("scroller")
            .w(px(200))
            .h(px(200))
            .overflow_y_scroll()
            .track_scroll(state.scroll_handle())
            .child(list(state, [this](std::size_t i, Window&, App&) -> AnyElement {
                const std::uint64_t key = keys[i];
                return div().id(ElementId("k", std::int64_t(key))).h(px(heights[key])).child(std::to_string(key));
            }));
    }
};

float base_height(std::uint64_t key)
{
    return key % 3 == 0 ? 60.f : 20.f;
}

struct Fixture {
    test::TestApp t;
    Entity<KeyedRows> rows = t.app().new_entity(KeyedRows {});
    std::optional<test::TestWindow> window;

    explicit Fixture(std::size_t count)
    {
        change([&](KeyedRows& r) {
            for (std::uint64_t key = 0; key < count; ++key) {
                r.keys.push_back(key);
                r.heights[key] = base_height(key);
            }
        });
        window.emplace(t.open_window<KeyedRows>([this](Window&, App&) { return rows; }));
        settle();
    }
    template<typename F> void change(F f)
    {
        rows.update(t.app(), [&](KeyedRows& r, Context<KeyedRows>& cx) {
            f(r);
            cx.notify();
        });
    }
    void settle()
    {
        for (int i = 0; i < 4; ++i)
            window->draw();
    }
    void wheel(float dy)
    {
        window->simulate_scroll({ 100, 100 }, { 0, dy });
        window->draw();
    }
    // The top of row `key` relative to the view; none when it is not built.
    std::optional<float> top(std::uint64_t key) const
    {
        auto found = window->find("k-" + std::to_string(key));
        return found ? std::optional(found->bounds.top()) : std::nullopt;
    }
    float view_bottom() const { return window->find("scroller")->bounds.bottom(); }
};

TEST(MeasuredListAnchor, ChangesOutsideTheViewMoveNothingInIt)
{
    struct Case {
        const char* what;
        std::function<void(KeyedRows&)> change;
    };
    const std::vector<Case> cases = {
        { "rows inserted above",
            [](KeyedRows& r) {
                for (std::uint64_t key = 1000; key < 1005; ++key) {
                    r.keys.insert(r.keys.begin() + 10, key);
                    r.heights[key] = 35;
                }
            } },
        { "rows removed above", [](KeyedRows& r) { r.keys.erase(r.keys.begin() + 10, r.keys.begin() + 40); } },
        { "a row above grown",
            [](KeyedRows& r) {
                r.heights[r.keys[50]] = 400;
                r.state.remeasure(50);
            } },
        { "rows appended below",
            [](KeyedRows& r) {
                for (std::uint64_t key = 2000; key < 2100; ++key) {
                    r.keys.push_back(key);
                    r.heights[key] = 80;
                }
            } },
    };
    for (const Case& c : cases) {
        Fixture f(1000);
        // Into rows never measured, then settled: their real heights replace the estimate.
        f.wheel(-9000);
        const auto [row, offset, at_end] = f.rows.read(f.t.app()).state.anchor();
        ASSERT_FALSE(at_end);
        ASSERT_GT(row, 100u);
        const std::uint64_t key = f.rows.read(f.t.app()).keys[row + 1];
        const auto before = f.top(key);
        ASSERT_TRUE(before) << c.what;
        f.settle();
        EXPECT_NEAR(*f.top(key), *before, 0.01) << "measuring the rows around the view moves nothing";

        f.change(c.change);
        f.settle();
        ASSERT_TRUE(f.top(key)) << c.what;
        EXPECT_NEAR(*f.top(key), *before, 0.01) << c.what;
        // A scroll after the change moves the view from where it is.
        f.wheel(-15);
        EXPECT_NEAR(*f.top(key), *before - 15, 0.01) << c.what;
    }
}

TEST(MeasuredListAnchor, TheEndStaysInViewAtTheEnd)
{
    Fixture f(1000);
    f.wheel(-1e9f); // to the end as estimated, then as measured
    EXPECT_TRUE(f.rows.read(f.t.app()).state.anchor().at_end);
    f.settle();
    ASSERT_TRUE(f.top(999));
    EXPECT_NEAR(*f.top(999) + 60, f.view_bottom(), 0.01) << "the last row ends at the bottom of the view";

    const struct {
        const char* what;
        std::function<void(KeyedRows&)> change;
        std::uint64_t last;
        float height;
    } cases[] = {
        { "a row appended",
            [](KeyedRows& r) {
                r.keys.push_back(5000);
                r.heights[5000] = 90;
            },
            5000, 90 },
        { "the last row removed", [](KeyedRows& r) { r.keys.pop_back(); }, 998, 20 },
        { "rows above it removed", [](KeyedRows& r) { r.keys.erase(r.keys.begin(), r.keys.begin() + 500); }, 999, 60 },
        { "the last row grown",
            [](KeyedRows& r) {
                r.heights[999] = 150;
                r.state.remeasure(r.keys.size() - 1);
            },
            999, 150 },
    };
    for (const auto& c : cases) {
        f.change(c.change);
        f.settle();
        ASSERT_TRUE(f.top(c.last)) << c.what;
        EXPECT_NEAR(*f.top(c.last) + c.height, f.view_bottom(), 0.01) << c.what;
        // Undo, back to the end as it was.
        f.change([&](KeyedRows& r) {
            r.keys.clear();
            for (std::uint64_t key = 0; key < 1000; ++key)
                r.keys.push_back(key);
            r.heights[999] = base_height(999);
            r.state.remeasure(999);
        });
        f.settle();
    }

    // A scroll up leaves the end: a row appended then stays out of view.
    f.wheel(100);
    EXPECT_FALSE(f.rows.read(f.t.app()).state.anchor().at_end);
    const auto before = f.top(995);
    ASSERT_TRUE(before);
    f.change([](KeyedRows& r) {
        r.keys.push_back(6000);
        r.heights[6000] = 40;
    });
    f.settle();
    EXPECT_NEAR(*f.top(995), *before, 0.01);
    EXPECT_FALSE(f.top(6000) && *f.top(6000) < f.view_bottom());
}

TEST(MeasuredListAnchor, ANewListAndTheTopStartAtTheTop)
{
    Fixture f(1000);
    EXPECT_NEAR(*f.top(0), 0, 0.01);
    // Rows appended to a list shown from its top leave the top in view.
    f.change([](KeyedRows& r) {
        r.keys.insert(r.keys.begin() + 1, 7000);
        r.heights[7000] = 30;
    });
    f.settle();
    EXPECT_NEAR(*f.top(0), 0, 0.01);

    f.wheel(-5000);
    f.change([](KeyedRows& r) {
        r.state.reset(0);
        for (auto& key : r.keys)
            key += 10'000;
        for (auto key : r.keys)
            r.heights[key] = 25;
    });
    f.settle();
    ASSERT_TRUE(f.top(10'000));
    EXPECT_NEAR(*f.top(10'000), 0, 0.01) << "a reset list opens at its top";
    EXPECT_FALSE(f.rows.read(f.t.app()).state.anchor().at_end);
}

} // namespace
} // namespace gui
