/*
 * Drives the list, the scrollbar geometry and query trimming through a test app, mostly with
 * simulated keys, text and mouse input. `Words` is the delegate under test and `Fixture` puts it
 * in a window with subscribers; both write to one string log, so a test can compare the order of
 * delegate calls and events. After input, pending work runs and the window is drawn before
 * elements are looked up by id, because those lookups depend on the current frame. The last tests
 * build their own windows, as they need an owner that acts on every render, a fixed height, or two
 * windows side by side.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "gui/test/frame_compare.h"
#include "kit/actions.h"
#include "kit/list.h"
#include "kit/list_item.h"
#include "kit/scrollbar.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Sections of words filtered by substring; records what the list tells it.
struct Words final : ListDelegate {
    // `all` is the full data and `shown` what the last search left. Counts, rows and every
    // `IndexPath` refer to `shown`, so the same index can mean another word after a search.
    Sections all, shown;
    // Not owned. It must be set before the first search, confirm or cancel, which write through it
    // without a check, and must live as long as those can run.
    std::vector<std::string>* log = nullptr;
    // The delegate's own copy of the selection, kept by `set_selected_index`. Rows are marked from
    // this copy, so a missed call from the list would show up as a wrongly marked row.
    std::optional<IndexPath> selected;
    bool is_loading = false;
    bool headers = true;

    std::size_t sections_count(App&) const override { return shown.size(); }
    std::size_t items_count(std::size_t s, App&) const override { return shown[s].second.size(); }
    gui::AnyElement render_section_header(std::size_t s, Window&, ListContext&) override
    {
        if (!headers)
            return {};
        return gui::div().id(gui::ElementId("header", std::int64_t(s))).p(gui::px(4)).child(shown[s].first);
    }
    // The `contains` check has to come before the lookup, since neither vector access checks its
    // range. The id is made from the word, not the position, so a test can find a row wherever
    // filtering has put it.
    gui::AnyElement render_item(IndexPath ix, Window&, ListContext& cx) override
    {
        if (!contains(ix, cx.app()))
            return {};
        const std::string& word = shown[ix.section].second[ix.row];
        return list_item("item-" + word).selected(selected == ix).child(word);
    }
    bool loading(App&) const override { return is_loading; }
    // Filters from `all` each time, so shortening the query brings rows back. A section without
    // matches stays as an empty one, which keeps section numbers stable: "ba" on `kFood` leaves
    // one, zero and zero rows. An empty query keeps every word, as `find` reports it at position
    // 0. The filtering is finished on return, hence the ready task.
    gui::Task<void> perform_search(const std::string& query, Window&, ListContext&) override
    {
        log->push_back("search:" + query);
        shown.clear();
        for (const auto& [title, words] : all) {
            std::vector<std::string> kept;
            for (const auto& w : words)
                if (w.find(query) != std::string::npos)
                    kept.push_back(w);
            shown.emplace_back(title, kept);
        }
        return gui::ready();
    }
    void set_selected_index(std::optional<IndexPath> ix, Window&, ListContext&) override { selected = ix; }
    void confirm(bool secondary, Window&, ListContext&) override
    {
        log->push_back(secondary ? "delegate-confirm:secondary" : "delegate-confirm");
    }
    void cancel(Window&, ListContext&) override { log->push_back("delegate-cancel"); }
};

// Writes a position as section, dot, row: section 2, row 1 becomes "2.1" in the log.
std::string text(IndexPath ix)
{
    return std::to_string(ix.section) + "." + std::to_string(ix.row);
}

// Callbacks capture `this`, so a fixture must stay where it was built. Members are destroyed in
// reverse order, so the window and the subscriptions go before the log and the counter's
// neighbours they write to, and the app goes last.
struct Fixture {
    gui::test::TestApp t;
    std::optional<gui::Entity<ListState>> state;
    std::vector<std::string> log;
    std::vector<gui::Subscription> subs;
    std::optional<gui::test::TestWindow> w;
    int outer_cancels = 0;

    explicit Fixture(
        Sections sections, std::function<void(Words&)> configure = {}, std::optional<float> max_height = std::nullopt)
    {
        w.emplace(test::open_kit_window(
            t, [this, sections, configure, max_height](Window& window, App& app) -> gui::AnyElement {
                // The state is created once, in the first render, because `create` needs the
                // window. Later renders only wrap the same state in a new `List` element, so
                // selection, query and scroll position carry over.
                if (!state) {
                    Words words;
                    words.all = words.shown = sections;
                    words.log = &log;
                    // Runs after the data and the log are in place and before the delegate moves
                    // into the state, so a test can override any of the defaults.
                    if (configure)
                        configure(words);
                    state = ListState::create(window, app, std::move(words));
                    // Event entries use other prefixes than the delegate's own entries, so
                    // "confirm:0.0" and "delegate-confirm" can be told apart and their order
                    // checked.
                    subs.push_back(app.subscribe<ListSelect>(*state,
                        [this](auto&, const ListSelect& e, App&) { log.push_back("select:" + text(e.index)); }));
                    subs.push_back(app.subscribe<ListConfirm>(*state, [this](auto&, const ListConfirm& e, App&) {
                        log.push_back("confirm:" + text(e.index) + (e.secondary ? ":secondary" : ""));
                    }));
                    subs.push_back(app.subscribe<ListCancel>(
                        *state, [this](auto&, const ListCancel&, App&) { log.push_back("cancel"); }));
                }
                auto l = list(*state).id("words").w(gui::px(300)).search_placeholder("Search words...");
                if (max_height)
                    l.max_h(gui::px(*max_height));
                // Stands in for a dialog around the list: it counts the `Cancel` actions that get
                // past the list.
                return gui::div()
                    .p(gui::px(10))
                    .on_action<Cancel>([this](const Cancel&, Window&, App&) { ++outer_cancels; })
                    .child(std::move(l));
            }));
        // Relies on the window's opening having rendered once, since that render fills `state`.
        // Without the focus, typed text and keys would not reach the list.
        state->read(t.app()).focus(w->window(), t.app());
        w->draw();
    }
    // Gives tests write access to the delegate inside the state. A change made this way notifies
    // nobody, so a test that needs a new frame from it has to call `notify` itself.
    Words& words() { return const_cast<ListState&>(state->read(t.app())).delegate<Words>(); }
    std::optional<IndexPath> selected() { return state->read(t.app()).selected_index(); }
    // Sends the keys, lets queued work finish and then draws, in this order, so that both the log
    // and the frame show the outcome when the call returns.
    void keys(std::string_view k)
    {
        w->simulate_keystrokes(k);
        t.run_until_parked();
        w->draw();
    }
    // The same sequence for text, which goes to whatever has the focus: the search field, after
    // the constructor.
    void type(std::string_view s)
    {
        w->simulate_text(s);
        t.run_until_parked();
        w->draw();
    }
};

// The empty middle section is there on purpose: moving down from 0.1 has to land on 2.0, and its
// header still counts as section 1.
const Sections kFood = { { "Fruit", { "apple", "banana" } }, { "Nuts", {} }, { "Vegetables", { "carrot", "bean" } } };

TEST(List, TrimQuery)
{
    // The Unicode spaces here take several bytes in UTF-8, so trimming has to go by whole
    // characters: "é" followed by U+2003 must keep both bytes of the "é". The lone bytes 0x85 and
    // 0xA0 equal the code points of two white space characters, but are not valid UTF-8 by
    // themselves.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "  main", "main" },
        { "main \t\n", "main" },
        { "new feature", "new feature" },
        { "\u00a0main\u3000", "main" },
        { "  ", "" },
        { "é\u2003", "é" },
        // A lone byte is not a character, so not white space, even when it reads as one.
        { "main\x85", "main\x85" },
        { "\xA0main", "\xA0main" },
        { "", "" },
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(trim_query(in), out) << in;
}

TEST(List, SearchGetsTheTrimmedTextOncePerChangeAndSelectsTheFirstMatch)
{
    Fixture f(kFood);
    EXPECT_EQ(f.w->find("list-search")->text, ""); // placeholder only
    f.type(" ");
    f.type(" ba");
    f.type(" ");
    // The first space trims to an empty text, which still counts as new because nothing was
    // searched before. The next space trims to the same text and is skipped, then "b" and "a" each
    // start a search. The final space leaves "ba" unchanged, so there is no fourth entry.
    EXPECT_EQ(f.log, (std::vector<std::string> { "search:", "search:b", "search:ba" }));
    EXPECT_TRUE(f.w->find("item-banana"));
    EXPECT_FALSE(f.w->find("item-apple"));
    EXPECT_FALSE(f.w->find("item-bean"));
    // Row 0 of section 0 is now "banana", as the index counts the filtered rows. Checking the
    // state, the delegate's copy and the drawn row shows that all three agree.
    EXPECT_EQ(f.selected(), (IndexPath { 0, 0 }));
    EXPECT_EQ(f.words().selected, (IndexPath { 0, 0 }));
    EXPECT_TRUE(f.w->find("item-banana")->selected);
    // No match: the empty view, no selection, and Enter does nothing.
    f.type("zz");
    EXPECT_TRUE(f.w->find("list-empty"));
    EXPECT_EQ(f.w->find("list-empty")->text, "No results");
    EXPECT_EQ(f.selected(), std::nullopt);
    f.log.clear();
    f.keys("enter down");
    EXPECT_TRUE(f.log.empty());
}

TEST(List, KeysMoveAcrossSectionsSkippingEmptyOnesAndWrap)
{
    Fixture f(kFood);
    EXPECT_EQ(f.w->find("header-0")->text, "Fruit");
    EXPECT_EQ(f.w->find("header-2")->text, "Vegetables");
    f.keys("down down down down down up up");
    // Five downs visit the four rows and wrap to 0.0; the first up crosses the same wrap back to
    // 2.1. Section 1 never appears because it has no rows.
    EXPECT_EQ(f.log,
        (std::vector<std::string> {
            "select:0.0", "select:0.1", "select:2.0", "select:2.1", "select:0.0", "select:2.1", "select:2.0" }));
    // The first id belongs to the row the list puts around an item and is built from the position;
    // the second belongs to the delegate's item and is marked from the delegate's copy of the
    // selection.
    EXPECT_TRUE(f.w->find("list-row-2-0")->selected);
    EXPECT_TRUE(f.w->find("item-carrot")->selected);
}

TEST(List, ConfirmAndCancelReachTheDelegateAndEmitEvents)
{
    Fixture f(kFood);
    f.keys("enter"); // nothing selected yet
    EXPECT_TRUE(f.log.empty());
    f.keys("down enter ctrl-enter");
    EXPECT_EQ(f.log,
        (std::vector<std::string> {
            "select:0.0", "delegate-confirm", "confirm:0.0", "delegate-confirm:secondary", "confirm:0.0:secondary" }));
    f.log.clear();
    f.keys("escape");
    // No "select:" entry appears: clearing the selection emits no `ListSelect`, whose index could
    // not express "none". The delegate is still told, as its copy becomes empty below.
    EXPECT_EQ(f.log, (std::vector<std::string> { "delegate-cancel", "cancel" }));
    EXPECT_EQ(f.selected(), std::nullopt);
    EXPECT_EQ(f.words().selected, std::nullopt);
    EXPECT_EQ(f.outer_cancels, 1); // Escape goes on to the dialog or popover around
    // A click selects and confirms; with the secondary modifier it confirms as secondary.
    f.log.clear();
    f.w->simulate_click("item-carrot");
    gui::Modifiers ctrl;
    ctrl.control = true;
    f.w->simulate_click("item-bean", ctrl);
    // (Events reach subscribers after the update, so after the delegate's call.)
    EXPECT_EQ(f.log,
        (std::vector<std::string> { "delegate-confirm", "select:2.0", "confirm:2.0", "delegate-confirm:secondary",
            "select:2.1", "confirm:2.1:secondary" }));
}

TEST(List, WhileLoadingShowsTheLoadingViewAndTakesNoActions)
{
    Fixture f(kFood, [](Words& w) { w.is_loading = true; });
    EXPECT_TRUE(f.w->find("list-loading"));
    EXPECT_FALSE(f.w->find("item-apple"));
    f.keys("down enter escape");
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.selected(), std::nullopt);
    // Only the outer box counted the Escape. The log stayed empty, so neither the delegate's
    // `cancel` nor `ListCancel` ran.
    EXPECT_EQ(f.outer_cancels, 1); // the key went past the list
    f.w->simulate_click("list-loading");
    EXPECT_TRUE(f.log.empty());

    f.words().is_loading = false;
    // The flag was changed behind the list's back, so the notification is what makes it render its
    // rows again and take keys.
    f.state->update(f.t.app(), [](ListState&, ListContext& cx) { cx.notify(); });
    f.keys("down");
    EXPECT_EQ(f.log, (std::vector<std::string> { "select:0.0" }));
}

// Words "w1000" to "w1099". Equal lengths keep the ids free of prefixes of one another, and a
// query such as "w105" matches exactly ten of them, "w1050" to "w1059".
std::vector<std::string> many_words()
{
    std::vector<std::string> many;
    for (int i = 0; i < 100; ++i)
        many.push_back("w" + std::to_string(1000 + i));
    return many;
}

TEST(List, KeepsTheSelectedRowInViewAndHonoursMaxHeight)
{
    // Headers are off so that the first row starts at offset 0; the checks on the top edge below
    // depend on it.
    Fixture f(
        { { "All", many_words() } }, [](Words& w) { w.headers = false; }, 200.f);
    EXPECT_FLOAT_EQ(f.w->find("list-rows")->bounds.size.height, 200);
    // A reference to the state's own handle, so later reads see the offset after each key without
    // fetching it again.
    const auto& scroll = f.state->read(f.t.app()).scroll_handle();
    EXPECT_FLOAT_EQ(scroll.scroll_top(), 0);
    f.keys("up"); // wraps to the last row
    EXPECT_EQ(f.selected(), (IndexPath { 0, 99 }));
    auto rows = f.w->find("list-rows")->bounds;
    auto last = f.w->find("item-w1099")->bounds;
    EXPECT_FLOAT_EQ(last.bottom(), rows.bottom()); // the least move that shows it
    // Rows out of view are not part of the frame, so a failed lookup proves that the list has
    // scrolled away from the first row.
    EXPECT_FALSE(f.w->find("item-w1000"));
    f.keys("down"); // back to the first row, at the top edge
    EXPECT_FLOAT_EQ(scroll.scroll_top(), 0);
    EXPECT_FLOAT_EQ(f.w->find("item-w1000")->bounds.top(), rows.top());
}

TEST(List, WithFewRowsTakesTheirHeight)
{
    Fixture f(
        { { "All", { "a", "b" } } }, [](Words& w) { w.headers = false; }, 200.f);
    // Two rows are lower than the 200 px maximum, so the area shrinks to them instead of filling
    // the maximum.
    EXPECT_FLOAT_EQ(f.w->find("list-rows")->bounds.size.height, 2 * f.w->find("item-a")->bounds.size.height);
    EXPECT_FALSE(f.w->find("list-scrollbar")); // nothing to scroll
}

TEST(Scrollbar, ThumbGeometry)
{
    struct Case {
        float track, viewport, content, scroll_top;
        std::optional<ScrollbarThumb> thumb;
    };
    // The thumb takes the share of the track that the view takes of the content: 200 * 200 / 400 =
    // 100. Its top moves over the remaining 100 px as the offset runs from 0 to 200, so offset 100
    // gives 50. For content of 100000 the share would be 0.4 px, so the minimum height applies,
    // and the end position is the track less that minimum.
    const std::vector<Case> cases = {
        { 200, 200, 200, 0, std::nullopt }, // everything fits
        { 200, 200, 150, 0, std::nullopt }, // content shorter than the view
        { 200, 200, 400, 0, ScrollbarThumb { 0, 100 } }, { 200, 200, 400, 100, ScrollbarThumb { 50, 100 } },
        { 200, 200, 400, 200, ScrollbarThumb { 100, 100 } },
        { 200, 200, 400, 999, ScrollbarThumb { 100, 100 } }, // clamped at the end
        { 200, 200, 100000, 0, ScrollbarThumb { 0, kMinScrollbarThumb } },
        { 200, 200, 100000, 99800, ScrollbarThumb { 200 - kMinScrollbarThumb, kMinScrollbarThumb } },
        { 0, 200, 400, 0, std::nullopt }, // no track
    };
    for (const Case& c : cases) {
        auto thumb = scrollbar_thumb(c.track, c.viewport, c.content, c.scroll_top);
        EXPECT_EQ(thumb, c.thumb) << c.track << " " << c.viewport << " " << c.content << " " << c.scroll_top;
        if (thumb) { // the inverse maps the thumb back to the (clamped) offset
            // The offset is limited before comparing, as the thumb cannot show more than the end:
            // for 999 the expected value is 400 - 200 = 200.
            EXPECT_NEAR(scroll_top_for_thumb(thumb->top, c.track, c.viewport, c.content),
                std::min(c.scroll_top, c.content - c.viewport), 0.01)
                << c.content << " " << c.scroll_top;
        }
    }
}

TEST(Scrollbar, DraggingTheThumbAndPressingTheTrackScrollTheList)
{
    Fixture f(
        { { "All", many_words() } }, [](Words& w) { w.headers = false; }, 200.f);
    const auto& scroll = f.state->read(f.t.app()).scroll_handle();
    auto bar = f.w->find("list-scrollbar");
    ASSERT_TRUE(bar);
    const float content = scroll.content_height(), viewport = scroll.viewport_height();
    auto thumb = *scrollbar_thumb(bar->bounds.size.height, viewport, content, 0);
    auto& window = f.w->window();
    // Aims at the middle of the thumb, so the press grabs it and does not count as a press on the
    // track.
    gui::Point grab { bar->bounds.center().x, bar->bounds.top() + thumb.height / 2 };
    f.w->simulate_mouse_move(grab);
    window.dispatch_mouse_down({ gui::MouseButton::Left, grab, {}, 1 });
    f.w->simulate_mouse_move({ grab.x, grab.y + 50 }, gui::MouseButton::Left);
    f.w->draw();
    // The thumb can travel the track less its own height while the content travels its height less
    // the viewport; the quotient is the offset per pixel of drag. A 100 px thumb on a 200 px track
    // over 400 px of content seen through 200 px gives 2.
    float per_px = (content - viewport) / (bar->bounds.size.height - thumb.height);
    EXPECT_NEAR(scroll.scroll_top(), 50 * per_px, 0.01);
    // The drag follows the pointer outside the bar until release.
    f.w->simulate_mouse_move({ grab.x - 200, grab.y + 10000 }, gui::MouseButton::Left);
    f.w->draw();
    EXPECT_FLOAT_EQ(scroll.scroll_top(), content - viewport);
    // After the release the pointer goes back to where the drag began. If the drag were still
    // active, this move would take the list back to the top; the offset must stay at the end.
    window.dispatch_mouse_up({ gui::MouseButton::Left, { grab.x - 200, grab.y }, {}, 1 });
    f.w->simulate_mouse_move({ grab.x, grab.y });
    f.w->draw();
    EXPECT_FLOAT_EQ(scroll.scroll_top(), content - viewport);
    EXPECT_TRUE(f.log.empty()); // no row was pressed

    // A press on the track above the thumb (now at the end) pages up.
    const float page = viewport - 40;
    // This point was on the thumb at the start, but is bare track now that the thumb is at the
    // bottom. A page is the viewport less 40 px, which keeps some rows in sight: with a 200 px
    // viewport, offset 3000 would become 2840.
    f.w->simulate_click_at({ grab.x, bar->bounds.top() + thumb.height / 2 });
    f.w->draw();
    EXPECT_NEAR(scroll.scroll_top(), content - viewport - page, 0.01);
    EXPECT_TRUE(f.log.empty());
}

} // namespace
} // namespace kit

namespace kit {
namespace {

TEST(List, OwnerSettingTheSameSelectionEveryRenderSettles)
{
    gui::test::TestApp t;
    std::vector<std::string> log;
    std::optional<gui::Entity<ListState>> state;
    int renders = 0;
    auto w = test::open_kit_window(t, [&](Window& window, App& app) -> gui::AnyElement {
        ++renders;
        if (!state) {
            Words words;
            words.all = words.shown = kFood;
            words.log = &log;
            state = ListState::create(window, app, std::move(words));
        }
        // Changes the state from inside the owner's render. This only settles because setting an
        // equal selection changes nothing; otherwise each render would ask for the next one.
        state->update(app, [&](ListState& s, ListContext& cx) {
            s.set_selected_index(IndexPath { 2, 1 }, window, cx);
        });
        return list(*state).w(gui::px(300));
    });
    w.draw();
    // The first render really changes the selection and may cost another frame, so the count has a
    // little slack. A clean window after drawing shows that no further frame was requested.
    EXPECT_FALSE(w.window().is_dirty());
    EXPECT_LE(renders, 3);
    EXPECT_TRUE(w.find("item-bean")->selected);
}

} // namespace
} // namespace kit

namespace kit {
namespace {

TEST(List, InABoxOfFixedHeightTheRowsTakeTheRestAndScroll)
{
    // A palette gives its bordered list 32 px per matching row plus 35 px.
    gui::test::TestApp t;
    std::vector<std::string> log;
    std::optional<gui::Entity<ListState>> state;
    auto w = test::open_kit_window(t, [&](Window& window, App& app) -> gui::AnyElement {
        if (!state) {
            Words words;
            words.all = words.shown = { { "All", many_words() } };
            words.headers = false;
            words.log = &log;
            state = ListState::create(window, app, std::move(words));
        }
        return gui::div().child(list(*state).id("palette").w(gui::px(300)).h(gui::px(3 * 32 + 35)).border());
    });
    EXPECT_FLOAT_EQ(w.find("palette")->bounds.size.height, 3 * 32 + 35);
    // Of the 131 px, 35 go to everything other than the rows, which leaves 96 px, or three rows of
    // 32. "w1003" would start exactly at the lower edge, so it is not drawn.
    EXPECT_FLOAT_EQ(w.find("list-rows")->bounds.size.height, 3 * 32);
    EXPECT_FLOAT_EQ(w.find("item-w1000")->bounds.size.height, 32);
    EXPECT_TRUE(w.find("item-w1002"));
    EXPECT_FALSE(w.find("item-w1003"));
    EXPECT_TRUE(w.find("list-scrollbar"));
}

// The same list in two windows, one reusing views and one rendering every view every
// frame: scrolls, hovers, a selection and a search must draw the same pixels in both, and
// a click after a scroll must select the row under the pointer.
TEST(List, ScrolledAndHoveredRowsMatchAFullRebuild)
{
    gui::test::TestApp t;
    std::vector<std::string> log;
    // Opens one of the two windows with its own state but the same data, size and focus, so that
    // view reuse is the only difference between them. The render callback keeps referring to the
    // caller's `state` after this returns.
    auto open = [&](std::optional<gui::Entity<ListState>>& state) {
        auto w = test::open_kit_window(t,
            [&](Window& window, App& app) -> gui::AnyElement {
                if (!state) {
                    Words words;
                    for (const char* title : { "First", "Second", "Third" })
                        words.all.emplace_back(title, many_words());
                    words.shown = words.all;
                    words.log = &log;
                    state = ListState::create(window, app, std::move(words));
                }
                return gui::div().p(gui::px(10)).child(list(*state).id("words").w(gui::px(300)).h(gui::px(230)));
            },
            { 400, 300 });
        state->read(t.app()).focus(w.window(), t.app());
        w.draw();
        return w;
    };
    // Declared before the windows, so they outlive the render callbacks that refer to them.
    std::optional<gui::Entity<ListState>> cached_state, full_state;
    auto cached = open(cached_state);
    auto full = open(full_state);
    full.window().set_view_caching(false);
    // Applies an act to both windows before any queued work runs, then draws both, so the
    // comparison always sees the two at the same stage.
    auto each = [&](const std::function<void(gui::test::TestWindow&)>& f) {
        f(cached);
        f(full);
        t.run_until_parked();
        cached.draw();
        full.draw();
    };
    const gui::Point over_rows { 120, 150 };
    using Act = std::function<void(gui::test::TestWindow&)>;
    auto wheel = [&](float dy) -> Act {
        // Captures by copy, because `dy` is gone by the time the act runs.
        return [=](gui::test::TestWindow& w) { w.simulate_scroll(over_rows, { 0, dy }); };
    };
    auto hover = [](gui::Point at) -> Act { return [=](gui::test::TestWindow& w) { w.simulate_mouse_move(at); }; };
    // The steps build on one another: each starts from the offset, hover, selection and query left
    // by the one before. Negative wheel values move towards the end, so 45 and 13.5 add up to
    // 58.5, a fractional offset that cuts a row. The jump of 1e6 overshoots and stops at the end.
    const struct {
        const char* name;
        Act act;
    } steps[] = {
        { "hover on a row", hover(over_rows) },
        { "wheel by 45 px", wheel(-45) },
        { "wheel by 13.5 px, a row cut at the top", wheel(-13.5f) },
        { "hover one row down", hover({ 120, 185 }) },
        { "past a section header", wheel(-3000) },
        { "selection moves by key", [](gui::test::TestWindow& w) { w.simulate_keystrokes("down down"); } },
        { "a search leaves ten rows a section", [](gui::test::TestWindow& w) { w.simulate_text("w105"); } },
        { "wheel in the filtered rows", wheel(-40) },
        { "to the end", wheel(-1e6f) },
        { "back up", wheel(70.25f) },
    };
    gui::test::expect_same_frames(cached, full, "first frame");
    for (const auto& step : steps) {
        each(step.act);
        gui::test::expect_same_frames(cached, full, step.name);
    }
    // Both windows keep the list's rows between frames: they must show only the matches.
    int shown = 0;
    for (const auto& record : cached.window().records())
        if (record.id.starts_with("item-")) {
            EXPECT_TRUE(record.id.starts_with("item-w105")) << record.id;
            ++shown;
        }
    // Keeps the loop above from passing merely because the frame held no items.
    EXPECT_GT(shown, 0);
    // The list must still be scrolled here, or the click below would not test how a pointer
    // position maps to a row at an offset.
    EXPECT_GT(cached_state->read(t.app()).scroll_handle().scroll_top(), 0);

    const gui::Point at { 120, 200 };
    // Takes the expected word from the window that rebuilds everything, before the click.
    // `substr(5)` drops the "item-" prefix.
    std::optional<std::string> under;
    for (const auto& record : full.window().records())
        if (record.id.starts_with("item-") && record.bounds.contains(at))
            under = record.id.substr(5);
    ASSERT_TRUE(under);
    each([&](gui::test::TestWindow& w) { w.simulate_click_at(at); });
    gui::test::expect_same_frames(cached, full, "after the click");
    // Looks the selected index up in `shown`, as the search is still active and the index counts
    // filtered rows.
    auto selected_word = [&](const gui::Entity<ListState>& state) -> std::optional<std::string> {
        auto& words = const_cast<ListState&>(state.read(t.app())).delegate<Words>();
        auto ix = state.read(t.app()).selected_index();
        if (!ix)
            return std::nullopt;
        return words.shown[ix->section].second[ix->row];
    };
    EXPECT_EQ(selected_word(*cached_state), under);
    EXPECT_EQ(selected_word(*full_state), under);
}

} // namespace
} // namespace kit
