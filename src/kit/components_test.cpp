/*
 * Tests the small kit components, mostly through a drawn window: the tests build a row, draw it,
 * and read back the recorded text, state and bounds by element id. Badge labels and initials are
 * checked as plain functions over tables of cases. The avatar test adds a fake picture fetcher and
 * looks at the window twice, before and after the fetches have run.
 */
#include <gtest/gtest.h>

#include <string>

#include "gui/div.h"
#include "gui/keystroke.h"
#include "gui/remote_image.h"
#include "gui/scene.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/key_badge.h"
#include "kit/spinner.h"
#include "kit/tag.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/kit/picture_fetcher.h"

namespace kit {
namespace {

using gui::App;
using gui::Window;

// All five buttons share one counter, so the total shows which clicks got through: none after
// "off" and "busy", then two after "ok" and "gear".
TEST(Buttons, DisabledAndLoadingIgnoreClicksAndReportState)
{
    gui::test::TestApp t;
    int clicks = 0;
    auto count = [&](const gui::ClickEvent&, Window&, App&) { ++clicks; };
    auto w = test::open_kit_window(t, [&](Window&, App&) {
        return gui::h_flex()
            .gap(gui::px(8))
            .child(button("ok").label("Save").primary().key_binding(gui::Keystroke::from("ctrl-s")).on_click(count))
            .child(button("off").label("Off").disabled().on_click(count))
            .child(button("busy").label("Busy").loading().on_click(count))
            .child(button("sel").label("Sel").selected().on_click(count))
            .child(icon_button("gear", "settings-2").tooltip("Settings").on_click(count));
    });
    // The recorded text joins the label and the key badge with a space.
    EXPECT_EQ(w.find("ok")->text, "Save Ctrl+S");
    EXPECT_FALSE(w.find("off")->enabled);
    EXPECT_FALSE(w.find("busy")->enabled);
    EXPECT_TRUE(w.find("sel")->selected);
    w.simulate_click("off");
    w.simulate_click("busy");
    EXPECT_EQ(clicks, 0);
    w.simulate_click("ok");
    w.simulate_click("gear"); // its icon file may be missing: it still lays out and clicks
    EXPECT_EQ(clicks, 2);
    EXPECT_GT(w.find("gear")->bounds.size.width, 0);
}

TEST(SmallComponents, BadgeLabelsAndInitials)
{
    struct Case {
        int count;
        int max;
        std::string label;
    };
    // Zero and negative counts give no label, and the limit itself is still shown as a number:
    // with a limit of 99, 99 stays "99" and 100 becomes "99+".
    for (const Case& c :
        std::vector<Case> { { 0, 99, "" }, { -3, 99, "" }, { 7, 99, "7" }, { 99, 99, "99" }, { 100, 99, "99+" } })
        EXPECT_EQ(Badge::label(c.count, c.max), c.label) << c.count;

    struct Name {
        std::string name, initials;
    };
    // Initials come from the first and last words, so "Luc" is skipped and extra spaces do not
    // matter. An empty name gives "?". The "é" takes two bytes in UTF-8 and must come through
    // whole; it also stays lower case, while the ASCII letters are raised.
    for (const Name& n : std::vector<Name> { { "Ada Lovelace", "AL" }, { "grace", "G" },
             { "  Jean  Luc  Picard ", "JP" }, { "", "?" }, { "émile zola", "éZ" } })
        EXPECT_EQ(Avatar::initials(n.name), n.initials) << n.name;
}

TEST(SmallComponents, RenderTheirTexts)
{
    gui::test::TestApp t;
    auto w = test::open_kit_window(t, [](Window&, App&) {
        return gui::h_flex()
            .gap(gui::px(8))
            .child(tag("12").id("count-tag").small())
            .child(badge().id("bell").count(120).child(icon("bell")))
            .child(avatar("Ada Lovelace").id("who"))
            .child(spinner())
            .child(gui::div().id("keys").child(key_badge(gui::Keystroke::from("ctrl-shift-p"))));
    });
    EXPECT_EQ(w.find("count-tag")->text, "12");
    // No limit is set on this badge, so the result also pins the default: 120 is shown as "99+".
    EXPECT_EQ(w.find("bell")->text, "99+");
    EXPECT_EQ(w.find("who")->text, "AL");
    EXPECT_EQ(w.find("keys")->text, "Ctrl+Shift+P");
    // A bare name becomes a file under "icons/", while a name that is already a path is left
    // alone.
    EXPECT_EQ(icon("check").path(), "icons/check.svg");
    EXPECT_EQ(icon("file-icons/rust.svg").path(), "file-icons/rust.svg");
}

// The pictures painted inside the element `id`.
std::size_t pictures_in(const gui::test::TestWindow& w, std::string_view id)
{
    gui::Bounds area = w.find(id)->bounds;
    std::size_t count = 0;
    for (const gui::Primitive& primitive : w.scene().primitives()) {
        auto image = std::get_if<gui::ImagePrimitive>(&primitive.kind);
        // Counts a picture by its centre, so one that reaches slightly past the element's edge is
        // still found.
        if (image && area.contains(image->bounds.center()))
            ++count;
    }
    return count;
}

TEST(Avatar, ShowsInitialsUntilThePictureArrivesAndWhenThereIsNone)
{
    gui::test::TestApp t;
    auto fetcher = std::make_shared<test::PictureFetcher>();
    // Only this address has a picture; the "missing" one is left out so that its fetch fails.
    fetcher->pictures["https://avatars.example.com/ada"] = test::square_picture(8, "teal");
    gui::install_remote_image_fetcher(t, fetcher);
    // Keeps the avatars out of the tree until the test sets it, so that the frame drawn below is
    // the first to ask for pictures.
    bool shown = false;
    auto w = test::open_kit_window(t, [&](Window&, App&) {
        if (!shown)
            return gui::h_flex();
        return gui::h_flex()
            .gap(gui::px(8))
            .child(avatar("Ada Lovelace").id("picture").image("https://avatars.example.com/ada"))
            .child(avatar("Grace Hopper").id("broken").image("https://avatars.example.com/missing"))
            .child(avatar("Alan Turing").id("none").image(std::nullopt))
            .child(avatar("Edsger Dijkstra").id("empty").image(""));
    });
    // The frame that asks for the pictures shows the initials while they load.
    shown = true;
    // Drawn and read through the inner window, before `run_until_parked` gives the fetches a
    // chance to finish; reading any later could miss the loading state.
    w.window().refresh();
    w.window().draw();
    EXPECT_EQ(w.window().find_record("picture")->text, "AL");
    EXPECT_EQ(w.window().find_record("broken")->text, "GH");

    t.run_until_parked();
    w.draw();
    struct Case {
        const char* id;
        std::string text;
        std::size_t pictures;
    };
    // Once the picture is there it replaces the initials, so the text is empty. A failed fetch, no
    // address and an empty address all end with initials and no picture.
    for (const Case& c : { Case { "picture", "", 1 }, Case { "broken", "GH", 0 }, Case { "none", "AT", 0 },
             Case { "empty", "ED", 0 } }) {
        EXPECT_EQ(w.find(c.id)->text, c.text) << c.id;
        EXPECT_EQ(pictures_in(w, c.id), c.pictures) << c.id;
        // The size must be the same with and without a picture, or a row would shift when one
        // arrives.
        EXPECT_EQ(w.find(c.id)->bounds.size, (gui::Size { 24, 24 })) << c.id;
    }
}

} // namespace
} // namespace kit
