/*
 * Drives sheets in a test window: opening, the ways of closing, replacement, and which layer
 * Escape reaches first. The fixture's sheets come from a builder that reads the fixture's fields,
 * and their close callbacks add the title to `closed`, so a test can change a field, draw again
 * and compare sizes, or compare the log with the order it expects. Queued work is run before that
 * log is read.
 */
#include <gtest/gtest.h>

#include "gui/div.h"
#include "kit/root.h"
#include "kit/text_input.h"
#include "tests/support/kit/kit_test_window.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

struct Fixture {
    gui::test::TestApp t;
    // The page's own focus, held before a sheet opens; closing the sheet has to give it back.
    gui::FocusHandle list = gui::FocusHandle::create();
    // Read each time the builder runs, so a new value shows in the next frame without opening the
    // sheet again.
    float width = 500;
    int builds = 0;
    std::vector<std::string> closed;
    std::optional<gui::test::TestWindow> w;

    Fixture()
    {
        w.emplace(test::open_kit_window(t,
            [this](Window&, App&) {
                return gui::AnyElement(gui::div().id("page").size_full().track_focus(list).child("Issues"));
            },
            { 1000, 700 }));
        list.focus(w->window());
        w->draw();
    }
    void open(std::string title)
    {
        // The builder outlives this call and runs again for later frames, hence the copy of
        // `title`.
        open_sheet(w->window(), t.app(), [this, title](Window&, App&) {
            ++builds;
            return Sheet { .title = title,
                .width = gui::px(width),
                .on_close = [this, title](Window&, App&) { closed.push_back(title); },
                .content = gui::div().id("sheet-body").child("Body of " + title) };
        });
        w->draw();
    }
};

TEST(Sheets, OpenAtTheRightAndCloseEveryWay)
{
    struct Case {
        std::string how;
        std::function<void(Fixture&)> close;
    };
    const std::vector<Case> cases = {
        { "escape", [](Fixture& f) { f.w->simulate_keystrokes("escape"); } },
        { "close button", [](Fixture& f) { f.w->simulate_click("sheet-close"); } },
        { "click beside",
            [](Fixture& f) {
                // The sheet is 500 wide at the right of a 1000 wide window, so it starts at x =
                // 500 and x = 20 falls on the page beside it.
                f.w->simulate_click_at({ 20, 300 });
            } },
        { "close_sheet", [](Fixture& f) { close_sheet(f.w->window(), f.t.app()); } },
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so `closed` must hold exactly one title: the callback runs
        // once, whichever way the sheet is closed.
        Fixture f;
        f.open("Issue #7");
        ASSERT_TRUE(f.w->find("sheet")) << c.how;
        auto bounds = f.w->find("sheet")->bounds;
        EXPECT_EQ(bounds.right(), 1000) << c.how;
        EXPECT_EQ(bounds.size.width, 500) << c.how;
        EXPECT_EQ(bounds.size.height, 700) << c.how;
        EXPECT_EQ(f.w->find("sheet-title")->text, "Issue #7");
        EXPECT_EQ(f.w->find("sheet-body")->text, "Body of Issue #7");
        EXPECT_FALSE(f.list.is_focused(f.w->window())); // the sheet has the keyboard

        c.close(f);
        f.t.run_until_parked();
        f.w->draw();
        EXPECT_FALSE(f.w->find("sheet")) << c.how;
        EXPECT_FALSE(has_active_sheet(f.w->window(), f.t.app())) << c.how;
        EXPECT_EQ(f.closed, std::vector<std::string> { "Issue #7" }) << c.how;
        EXPECT_TRUE(f.list.is_focused(f.w->window())) << c.how;
    }
}

TEST(Sheets, BuilderRunsEveryFrameAndANewSheetReplacesTheOld)
{
    Fixture f;
    f.open("Issue #1");
    int before = f.builds;
    f.width = 800;
    f.w->window().refresh();
    f.w->draw();
    // Only a rise is checked, since the number of builds in a draw is not fixed here.
    EXPECT_GT(f.builds, before);
    EXPECT_EQ(f.w->find("sheet")->bounds.size.width, 800);

    f.open("Issue #2");
    f.t.run_until_parked();
    f.w->draw();
    EXPECT_EQ(f.closed, std::vector<std::string> { "Issue #1" });
    EXPECT_EQ(f.w->find("sheet-title")->text, "Issue #2");

    // Replaced before it was ever drawn: its close callback still runs.
    f.open("Issue #3");
    // Calls `open_sheet` directly because the fixture's `open` ends with a draw. Sheet 4 is closed
    // with no frame in between, yet its callback, which exists only in what the builder returns,
    // must still run, and after that of sheet 3.
    open_sheet(f.w->window(), f.t.app(), [&f](Window&, App&) {
        return Sheet { .title = "Issue #4", .on_close = [&f](Window&, App&) { f.closed.push_back("Issue #4"); } };
    });
    close_sheet(f.w->window(), f.t.app());
    f.t.run_until_parked();
    EXPECT_EQ(f.closed, (std::vector<std::string> { "Issue #1", "Issue #2", "Issue #3", "Issue #4" }));
    f.w->draw();
    EXPECT_FALSE(f.w->find("sheet"));
}

TEST(Sheets, EscapeInAnInputInsideTheSheetClosesIt)
{
    gui::test::TestApp t;
    std::optional<gui::Entity<InputState>> input;
    auto w = test::open_kit_window(t, [](Window&, App&) { return gui::AnyElement("Page"); });
    open_sheet(w.window(), t.app(), [&](Window& window, App& app) {
        // The builder runs for every frame, so the input is created once and kept outside it; a
        // new one each time would lose the typed text and the focus.
        if (!input)
            input = InputState::create(window, app);
        return Sheet { .title = "Edit", .content = text_input(*input).id("sheet-input") };
    });
    w.draw();
    // Possible only after the first draw, as `input` is empty until the builder has run.
    input->read(t.app()).focus(w.window());
    w.draw();
    w.simulate_text("x");
    EXPECT_TRUE(w.simulate_keystrokes("escape"));
    w.draw();
    EXPECT_FALSE(w.find("sheet"));
}

TEST(Sheets, DialogOverASheetClosesFirst)
{
    Fixture f;
    f.open("Issue #3");
    open_dialog(f.w->window(), f.t.app(), { .content = [](Window&, App&) { return gui::AnyElement("Sure?"); } });
    f.w->draw();
    // The first Escape goes to the dialog on top and must leave the sheet open; the second reaches
    // the sheet.
    f.w->simulate_keystrokes("escape");
    f.w->draw();
    EXPECT_FALSE(f.w->find("dialog-0"));
    EXPECT_TRUE(f.w->find("sheet"));
    f.w->simulate_keystrokes("escape");
    f.w->draw();
    EXPECT_FALSE(f.w->find("sheet"));
}

} // namespace
} // namespace kit
