// Views that did not change reuse the last frame's output. Two copies of one tree are
// drawn side by side, one window reusing views and one rendering everything every frame:
// after every step their pixels must agree, and input must reach the same handlers.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/action.h"
#include "gui/div.h"
#include "gui/reused_part.h"
#include "gui/reused_value.h"
#include "gui/scroll_handle.h"
#include "gui/test/frame_compare.h"
#include "gui/test/pointer_probe.h"
#include "gui/test/test_app.h"
#include "gui/text.h"

namespace gui {
namespace {

struct Bump : ActionBase<Bump> {
    static constexpr std::string_view kName = "test::Bump";
};

// What one copy of the tree did: renders per view, clicks and actions that arrived, and
// where the pointer was inside a row's probe, as its own listener saw it.
struct Log {
    int root_renders = 0;
    int group_renders = 0;
    int field_renders = 0;
    std::vector<int> clicked;
    int bumps = 0;
    std::vector<std::pair<int, Point>> probed;
};

using Probe = test::PointerProbe<Log>;

// Five rows with their own hover, a marker shown by the row group's hover, a click
// handler, a probe, and a badge (clipped to its own width) whose text the group's state
// decides.
struct Group {
    std::shared_ptr<Log> log;
    int first = 0;
    bool marked = false;
    AnyElement render(Window&, Context<Group>&)
    {
        ++log->group_renders;
        Div section = v_flex().gap(px(2));
        for (int n = first; n < first + 5; ++n)
            section.child(h_flex()
                              .id(ElementId("row", n))
                              .group("row")
                              .h(px(20))
                              .gap(px(4))
                              .p_x(px(4))
                              .hover([](Style& s) { s.bg(rgb(0xdbeafe)); })
                              .on_click([log = log, n](const ClickEvent&, Window&, App&) { log->clicked.push_back(n); })
                              .child(div().size(px(8)).group_hover("row", [](Style& s) { s.bg(rgb(0x1d4ed8)); }))
                              .child("Row " + std::to_string(n))
                              .child(div().id(ElementId("probe", n)).child(AnyElement(std::make_unique<Probe>(log, n))))
                              .child(div()
                                         .w(px(30))
                                         .overflow_hidden()
                                         .bg(marked ? rgb(0xfca5a5) : rgb(0xe2e8f0))
                                         .child(marked ? "marked" : "-")));
        return section;
    }
};

// A text field with a blinking caret that takes an action while focused.
struct Field {
    std::shared_ptr<Log> log;
    FocusHandle focus;
    bool caret = true;
    bool tall = false;
    AnyElement render(Window&, Context<Field>&)
    {
        ++log->field_renders;
        Div field = h_flex()
                        .id("field")
                        .key_context("Field")
                        .track_focus(focus)
                        .h(px(tall ? 40 : 24))
                        .p_x(px(4))
                        .on_action<Bump>([log = log](const Bump&, Window&, App&) { ++log->bumps; })
                        .child("text");
        if (caret)
            field.child(div().w(px(2)).h(px(16)).bg(rgb(0x111827)));
        return field;
    }
};

struct Root {
    std::shared_ptr<Log> log;
    Entity<Field> field;
    std::vector<Entity<Group>> groups;
    ScrollHandle scroll;
    AnyElement render(Window& window, Context<Root>&)
    {
        ++log->root_renders;
        const bool dark = window.appearance() == Appearance::Dark;
        Div list = div().id("list").flex_1().min_h(px(0)).overflow_y_scroll().track_scroll(scroll).gap(px(2));
        for (const auto& group : groups)
            list.child(view(group));
        return v_flex()
            .size_full()
            .key_context("Root")
            .bg(dark ? rgb(0x0f172a) : rgb(0xffffff))
            .text_color(dark ? rgb(0xf8fafc) : rgb(0x0f172a))
            .child(view(field))
            .child(std::move(list));
    }
};

Entity<Root> make_root(App& app, std::shared_ptr<Log> log)
{
    Root root { log, app.new_entity<Field>([&](Context<Field>& cx) {
                   return Field { log, cx.focus_handle() };
               }),
        {}, {} };
    for (int first = 0; first < 60; first += 5)
        root.groups.push_back(app.new_entity(Group { log, first }));
    return app.new_entity(std::move(root));
}

// The same tree twice: `cached` reuses views, `full` renders every view every frame.
struct Pair {
    test::TestApp t;
    std::shared_ptr<Log> cached_log = std::make_shared<Log>();
    std::shared_ptr<Log> full_log = std::make_shared<Log>();
    Entity<Root> cached_root = make_root(t.app(), cached_log);
    Entity<Root> full_root = make_root(t.app(), full_log);
    test::TestWindow cached = t.open_window<Root>([&](Window&, App&) { return cached_root; }, { 300, 240 });
    test::TestWindow full = t.open_window<Root>([&](Window&, App&) { return full_root; }, { 300, 240 });

    Pair() { full.window().set_view_caching(false); }

    template<typename F> void each(F&& f)
    {
        f(cached, cached_root);
        f(full, full_root);
    }
    void draw()
    {
        t.run_until_parked();
        cached.draw();
        full.draw();
    }
};

using test::first_difference;

void expect_same_frame(Pair& p, const std::string& step)
{
    p.draw();
    EXPECT_EQ(p.cached.scene().texts(), p.full.scene().texts()) << step;
    EXPECT_EQ(p.cached.scene().primitives().size(), p.full.scene().primitives().size()) << step;
    EXPECT_EQ(first_difference(p.cached.render_image(), p.full.render_image()), std::nullopt) << step;
}

// The same, rasterised at scale 1 and 2, and with the same elements found in the same places.
void expect_same_frame_at_scales(Pair& p, const std::string& step)
{
    p.draw();
    test::expect_same_frames(p.cached, p.full, step);
}

Point row_centre(const test::TestWindow& window, int n)
{
    return window.find("row-" + std::to_string(n))->bounds.center();
}

TEST(ViewReuse, HoverMovingAcrossRowsRendersOnlyTheGroupsItTouches)
{
    Pair p;
    expect_same_frame(p, "first frame");
    for (int n : { 0, 1, 4, 5, 6, 12, 3 }) {
        const int groups_before = p.cached_log->group_renders;
        p.each([&](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, n)); });
        expect_same_frame(p, "hover on row " + std::to_string(n));
        // The group left and the group entered, nothing else.
        EXPECT_LE(p.cached_log->group_renders - groups_before, 2) << "row " << n;
    }
    EXPECT_LT(p.cached_log->group_renders, p.full_log->group_renders / 3);
    p.each([&](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move({ 299, 239 }); });
    expect_same_frame(p, "hover leaves the rows");
}

TEST(ViewReuse, CaretBlinkAndNestedNotifyRedrawWhatChanged)
{
    Pair p;
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, 7)); });
    expect_same_frame(p, "hover");
    for (int blink = 0; blink < 3; ++blink) {
        const int roots = p.cached_log->root_renders, groups = p.cached_log->group_renders;
        p.each([&](test::TestWindow&, Entity<Root>& root) {
            root.read(p.t).field.update(p.t.app(), [](Field& f, Context<Field>& cx) {
                f.caret = !f.caret;
                cx.notify();
            });
        });
        expect_same_frame(p, "blink " + std::to_string(blink));
        EXPECT_EQ(p.cached_log->group_renders, groups) << "the rows are reused";
        EXPECT_EQ(p.cached_log->root_renders, roots + 1) << "the root holds the field";
    }
    // A group below the hovered one changes its own state.
    p.each([&](test::TestWindow&, Entity<Root>& root) {
        root.read(p.t).groups[2].update(p.t.app(), [](Group& g, Context<Group>& cx) {
            g.marked = true;
            cx.notify();
        });
    });
    expect_same_frame(p, "nested notify");
    EXPECT_EQ(p.cached.find("row-12")->text, "Row 12 marked");
}

TEST(ViewReuse, ScrollResizeAndAppearanceMatchAFullRebuild)
{
    Pair p;
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, 2)); });
    expect_same_frame(p, "hover");
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_scroll({ 150, 120 }, { 0, -37 }); });
    expect_same_frame(p, "scrolled by the wheel");
    p.each([&](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move({ 150, 121 }); });
    expect_same_frame(p, "hover after the scroll");
    p.each([&](test::TestWindow& w, Entity<Root>& root) {
        root.read(p.t).scroll.set_offset({ 0, -80 });
        w.window().refresh();
    });
    expect_same_frame(p, "scrolled by its handle");
    p.each([](test::TestWindow& w, Entity<Root>&) { w.resize({ 220, 300 }); });
    expect_same_frame(p, "narrower and taller");
    p.t.platform().set_appearance(Appearance::Dark);
    expect_same_frame(p, "dark");
    p.t.platform().set_appearance(Appearance::Light);
    expect_same_frame(p, "light again");
}

// Scrolls and a sibling that grows move the groups without changing them: they are
// reused where they land, partly clipped by the list or outside it, with their hover,
// probes and clicks where a full rebuild puts them.
TEST(ViewReuse, MovedViewsMatchAFullRebuild)
{
    using Act = std::function<void(Pair&, test::TestWindow&, Entity<Root>&)>;
    auto wheel = [](float dy) -> Act {
        return [dy](Pair&, test::TestWindow& w, Entity<Root>&) { w.simulate_scroll({ 150, 150 }, { 0, dy }); };
    };
    auto by_handle = [](float y) -> Act {
        return [y](Pair& p, test::TestWindow& w, Entity<Root>& root) {
            root.read(p.t).scroll.set_offset({ 0, y });
            w.window().redraw_scrolled();
        };
    };
    auto field_tall = [](bool tall) -> Act {
        return [tall](Pair& p, test::TestWindow&, Entity<Root>& root) {
            root.read(p.t).field.update(p.t.app(), [&](Field& f, Context<Field>& cx) {
                f.tall = tall;
                cx.notify();
            });
        };
    };
    auto hover = [](Point at) -> Act {
        return [at](Pair&, test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(at); };
    };
    // Onto a probe, a pixel off its centre, where the last frame put it.
    auto probe = [](int n) -> Act {
        return [n](Pair&, test::TestWindow& w, Entity<Root>&) {
            auto found = w.find("probe-" + std::to_string(n));
            ASSERT_TRUE(found && found->visible) << n;
            w.simulate_mouse_move(found->bounds.center() + Point { 1, 1 });
        };
    };
    const struct {
        const char* name;
        Act act;
    } steps[] = {
        { "hover on a row", hover({ 60, 70 }) },
        { "wheel by 13 px, a row cut at the top", wheel(-13) },
        { "wheel into the middle of the next rows", wheel(-31) },
        { "onto a probe", probe(4) },
        { "scroll by the handle, groups leave and enter", by_handle(-400) },
        { "back up by the wheel", wheel(150) },
        { "the field above grows", field_tall(true) },
        { "onto a probe after the move", probe(14) },
        { "the field shrinks again", field_tall(false) },
        { "to the end of the list", wheel(-4000) },
        { "the pointer leaves", hover({ 299, 10 }) },
    };
    Pair p;
    expect_same_frame_at_scales(p, "first frame");
    for (const auto& step : steps) {
        p.each([&](test::TestWindow& w, Entity<Root>& root) { step.act(p, w, root); });
        expect_same_frame_at_scales(p, step.name);
    }
    // The groups moved, they did not render again: most frames only the root did.
    EXPECT_LT(p.cached_log->group_renders, p.full_log->group_renders / 4);
    EXPECT_FALSE(p.cached_log->probed.empty());
    EXPECT_EQ(p.cached_log->probed, p.full_log->probed);

    // Presses land on the rows under the pointer where they are now.
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_scroll({ 150, 150 }, { 0, 57 }); });
    p.draw();
    for (Point at : { Point { 60, 60 }, Point { 60, 150 }, Point { 200, 230 } })
        p.each([&](test::TestWindow& w, Entity<Root>&) { w.simulate_click_at(at); });
    expect_same_frame_at_scales(p, "after the clicks");
    EXPECT_EQ(p.cached_log->clicked.size(), 3u);
    EXPECT_EQ(p.cached_log->clicked, p.full_log->clicked);
}

// Rows of one view, each a part reused on its own; the view's state picks one row.
struct Rows {
    std::shared_ptr<int> builds = std::make_shared<int>(0);
    int picked = 0;
    AnyElement render(Window&, Context<Rows>&)
    {
        Div list = v_flex().size_full().bg(rgb(0xffffff));
        for (int n = 0; n < 12; ++n)
            list.child(reused_part("row-" + std::to_string(n), [this, n](Window&, App&) -> AnyElement {
                ++*builds;
                return h_flex()
                    .id(ElementId("row", n))
                    .h(px(18))
                    .hover([](Style& s) { s.bg(rgb(0xdbeafe)); })
                    .bg(n == picked ? rgb(0xfde68a) : rgb(0xffffff))
                    .child("Row " + std::to_string(n));
            }));
        return list;
    }
};

TEST(ViewReuse, PartsOfAViewAreBuiltOnlyWhereTheyChanged)
{
    test::TestApp t;
    auto cached_rows = t.app().new_entity(Rows {});
    auto full_rows = t.app().new_entity(Rows {});
    auto cached = t.open_window<Rows>([&](Window&, App&) { return cached_rows; }, { 200, 240 });
    auto full = t.open_window<Rows>([&](Window&, App&) { return full_rows; }, { 200, 240 });
    full.window().set_view_caching(false);
    auto both = [&](auto&& f) {
        f(cached, cached_rows);
        f(full, full_rows);
        t.run_until_parked();
        cached.draw();
        full.draw();
        EXPECT_EQ(first_difference(cached.render_image(), full.render_image()), std::nullopt);
    };
    const int first = *cached_rows.read(t).builds;
    for (int n : { 2, 3, 7 }) {
        const int before = *cached_rows.read(t).builds;
        both([&](test::TestWindow& w, Entity<Rows>&) {
            w.simulate_mouse_move(w.find("row-" + std::to_string(n))->bounds.center());
        });
        EXPECT_LE(*cached_rows.read(t).builds - before, 2) << "hover on row " << n;
    }
    EXPECT_EQ(first, 12);
    // The view's own state changes every row's input: all are built again.
    const int before = *cached_rows.read(t).builds;
    both([&](test::TestWindow&, Entity<Rows>& rows) {
        rows.update(t.app(), [](Rows& r, Context<Rows>& cx) {
            r.picked = 5;
            cx.notify();
        });
    });
    EXPECT_EQ(*cached_rows.read(t).builds - before, 12);
}

TEST(ViewReuse, InputReachesHandlersInReusedViews)
{
    Pair p;
    // Frames where the groups are reused: the hover moves within one group.
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, 1)); });
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, 2)); });
    p.draw();
    p.each([](test::TestWindow& w, Entity<Root>&) {
        w.simulate_click("row-9");
        w.simulate_click("row-3");
    });
    expect_same_frame(p, "after the clicks");
    EXPECT_EQ(p.cached_log->clicked, (std::vector<int> { 9, 3 }));
    EXPECT_EQ(p.cached_log->clicked, p.full_log->clicked);

    // Keys and actions follow the focus into a reused view.
    p.each([&](test::TestWindow& w, Entity<Root>& root) { w.window().focus(root.read(p.t).field.read(p.t).focus); });
    p.draw();
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, 20)); });
    p.draw();
    const int fields = p.cached_log->field_renders;
    p.each([](test::TestWindow& w, Entity<Root>&) { w.simulate_mouse_move(row_centre(w, 21)); });
    p.draw();
    EXPECT_EQ(p.cached_log->field_renders, fields) << "the field is reused";
    std::vector<std::string> contexts;
    for (const auto& context : p.cached.window().context_stack())
        contexts.insert(contexts.end(), context.identifiers.begin(), context.identifiers.end());
    EXPECT_EQ(contexts, (std::vector<std::string> { "Root", "Field" }));
    p.each([](test::TestWindow& w, Entity<Root>&) { EXPECT_TRUE(w.dispatch_action(Bump {})); });
    EXPECT_EQ(p.cached_log->bumps, 1);
    EXPECT_EQ(p.full_log->bumps, 1);
}

// A panel beside the groups whose width its own state decides: when it grows, the
// reused groups are asked for a width they were not asked before.
struct Panel {
    float width = 40;
    AnyElement render(Window&, Context<Panel>&) { return div().w(px(width)).h(px(30)).bg(rgb(0x94a3b8)); }
};

struct SideBySide {
    Entity<Panel> panel;
    std::vector<Entity<Group>> groups;
    AnyElement render(Window&, Context<SideBySide>&)
    {
        Div column = v_flex().flex_1().gap(px(2));
        for (const auto& group : groups)
            column.child(view(group));
        return h_flex()
            .size_full()
            .bg(rgb(0xffffff))
            .text_color(rgb(0x0f172a))
            .child(view(panel))
            .child(std::move(column));
    }
};

TEST(ViewReuse, ReusedViewsAskedForANewWidthRenderAgain)
{
    test::TestApp t;
    auto log = std::make_shared<Log>();
    auto make = [&] {
        SideBySide root { t.app().new_entity(Panel {}), {} };
        for (int first = 0; first < 15; first += 5)
            root.groups.push_back(t.app().new_entity(Group { log, first }));
        return t.app().new_entity(std::move(root));
    };
    auto cached_root = make();
    auto full_root = make();
    auto cached = t.open_window<SideBySide>([&](Window&, App&) { return cached_root; }, { 300, 240 });
    auto full = t.open_window<SideBySide>([&](Window&, App&) { return full_root; }, { 300, 240 });
    full.window().set_view_caching(false);
    for (float width : { 40.f, 90.f, 20.f, 150.f }) {
        for (auto* root : { &cached_root, &full_root })
            root->read(t).panel.update(t.app(), [&](Panel& panel, Context<Panel>& cx) {
                panel.width = width;
                cx.notify();
            });
        t.run_until_parked();
        cached.draw();
        full.draw();
        EXPECT_EQ(first_difference(cached.render_image(), full.render_image()), std::nullopt) << "panel " << width;
        EXPECT_EQ(cached.find("row-3")->bounds, full.find("row-3")->bounds) << "panel " << width;
    }
}

// A list view whose rows are parts and whose row count is a reused value, as the lists of
// a page's state tabs are; the tabs show one of their lists at a time, all in one place.
struct NamedRows {
    std::string name;
    AnyElement render(Window& window, Context<NamedRows>&)
    {
        auto count = reused_value<int>(window, "row-count", [&] { return int(name.size()); });
        Div list = v_flex().id("named-rows").size_full().bg(rgb(0xffffff));
        for (int n = 0; n < *count; ++n)
            list.child(reused_part("row-" + std::to_string(n), [this, n](Window&, App&) -> AnyElement {
                return div().id(ElementId("row", n)).h(px(18)).child(name + " " + std::to_string(n));
            }));
        return list;
    }
};

struct StateTabs {
    std::vector<Entity<NamedRows>> lists;
    std::size_t shown = 0;
    AnyElement render(Window&, Context<StateTabs>&)
    {
        return div().id("tab-content").size_full().child(view(lists[shown]));
    }
};

TEST(ViewReuse, ViewsTakingTurnsInOnePlaceKeepTheirOwnParts)
{
    test::TestApp t;
    auto make = [&] {
        StateTabs tabs;
        for (const char* name : { "open", "closed", "gone" })
            tabs.lists.push_back(t.app().new_entity(NamedRows { name }));
        return t.app().new_entity(std::move(tabs));
    };
    auto cached_tabs = make();
    auto full_tabs = make();
    auto cached = t.open_window<StateTabs>([&](Window&, App&) { return cached_tabs; }, { 200, 240 });
    auto full = t.open_window<StateTabs>([&](Window&, App&) { return full_tabs; }, { 200, 240 });
    full.window().set_view_caching(false);
    for (std::size_t shown : { 1u, 2u, 0u, 2u }) {
        for (auto* tabs : { &cached_tabs, &full_tabs })
            tabs->update(t.app(), [&](StateTabs& s, Context<StateTabs>& cx) {
                s.shown = shown;
                cx.notify();
            });
        t.run_until_parked();
        cached.draw();
        full.draw();
        EXPECT_EQ(cached.scene().texts(), full.scene().texts()) << "list " << shown;
        EXPECT_EQ(cached.find("row-0")->text, full.find("row-0")->text) << "list " << shown;
    }
}

} // namespace
} // namespace gui
