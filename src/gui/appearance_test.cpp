/*
 * Checks how a change between light and dark mode reaches window observers, app observers and the
 * rendered text. The mode is set on the test platform, and the tests then compare the recorded
 * calls, the text of the drawn element and the windows left open.
 */
#include "gui/appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Shows the window's appearance and records the changes it observed.
struct Page {
    std::vector<std::string> seen;
    // Held by the entity itself, so releasing the page also ends its observation.
    Subscription appearance;
    AnyElement render(Window& window, Context<Page>&)
    {
        return div().id("mode").child(window.appearance() == Appearance::Dark ? "dark" : "light");
    }
};

const char* name(Appearance a)
{
    return a == Appearance::Dark ? "dark" : "light";
}

TEST(Appearance, ChangesReachWindowAndAppObserversOnceAndWindowsRerender)
{
    test::TestApp t;
    auto page = t.app().new_entity(Page {});
    auto window = t.open_window<Page>([&](Window&, App&) { return page; });
    page.update(t.app(), [&](Page& p, Context<Page>& cx) {
        // Registered inside an update because the observer is bound to the page through its
        // context.
        p.appearance = cx.observe_window_appearance(window.window(), [](Page& p, Window& w, Context<Page>&) {
            p.seen.push_back(std::string("window ") + name(w.appearance()));
        });
    });
    std::vector<std::string> app_seen;
    auto app_observer = t.app().observe_appearance(
        [&](App& app) { app_seen.push_back(std::string("app ") + name(app.appearance())); });
    EXPECT_EQ(window.find("mode")->text, "light");

    // A palette change that keeps the mode (same value again) notifies nobody.
    t.platform().set_appearance(Appearance::Light);
    t.platform().set_appearance(Appearance::Dark);
    // Draws a frame first, so the lookup finds text rendered in the new mode.
    window.draw();
    EXPECT_EQ(window.find("mode")->text, "dark");
    t.platform().set_appearance(Appearance::Dark);
    t.platform().set_appearance(Appearance::Light);
    window.draw();
    EXPECT_EQ(window.find("mode")->text, "light");

    // Four calls set Light, Dark, Dark and Light on a window that began light; only the second and
    // fourth change the mode, hence two entries.
    EXPECT_EQ(page.read(t).seen, (std::vector<std::string> { "window dark", "window light" }));
    EXPECT_EQ(app_seen, (std::vector<std::string> { "app dark", "app light" }));

    // A dropped subscription and a released entity are not called.
    app_observer.reset();
    page.update(t.app(), [](Page& p, Context<Page>&) { p.appearance.reset(); });
    // The mode was last Light, so this is a real change, and the counts staying at 2 are due to
    // the dropped subscriptions.
    t.platform().set_appearance(Appearance::Dark);
    t.run_until_parked();
    EXPECT_EQ(page.read(t).seen.size(), 2u);
    EXPECT_EQ(app_seen.size(), 2u);
}

TEST(Appearance, AnObserverMayCloseItsWindow)
{
    test::TestApp t;
    auto first = t.open_window<Page>([](Window&, App& app) { return app.new_entity(Page {}); });
    auto second = t.open_window<Page>([](Window&, App& app) { return app.new_entity(Page {}); });
    // Copied up front, so the callback can name the second window without touching it.
    WindowId second_id = second.window().id();
    int calls = 0;
    auto closes_other = first.window().observe_appearance([&](Window&, App& app) {
        ++calls;
        app.close_window(second_id);
    });
    auto closes_self = second.window().observe_appearance([&](Window& w, App& app) {
        ++calls;
        app.close_window(w.id());
    });
    t.platform().set_appearance(Appearance::Dark);
    t.run_until_parked();
    // The first window's observer runs first and closes the second window, whose own observer must
    // then be skipped. Had the second gone first, both would have run and calls would be 2.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(t.app().windows().size(), 1u);
}

} // namespace
} // namespace gui
