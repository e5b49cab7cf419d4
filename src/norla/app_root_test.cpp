#include "norla/app_root.h"

#include "gui/test/test_app.h"
#include "gui/text.h"
#include "kit/actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace norla {
namespace {

struct Workspace {
    gui::AnyElement render(gui::Window&, gui::Context<Workspace>&) { return gui::div().child(gui::text("Workspace")); }
};

TEST(AppRoot, WrapsTheWorkspaceInTheKitRootWithFocusOnItselfAndDialogsAbove)
{
    gui::test::TestApp t;
    kit::init(t);
    // Empty until the window's build callback runs, since the views need the window to exist.
    std::optional<gui::Entity<kit::Root>> kit_root;
    auto window = t.open_window<kit::Root>([&](gui::Window& window, gui::App& app) {
        kit_root = app_root::build_root_views(app.new_entity(Workspace {}), window, app);
        return *kit_root;
    });
    EXPECT_THAT(window.scene().texts(), testing::Contains("Workspace"));
    EXPECT_TRUE(window.window().focused().has_value());

    kit::open_dialog(window.window(), t, kit::Dialog { .content = [](gui::Window&, gui::App&) {
        return gui::div().id("dialog-body").child(gui::text("Above"));
    } });
    // The dialog was opened after the last frame, so its body can be found only once another is
    // drawn.
    window.draw();
    EXPECT_EQ(window.find("dialog-body")->text, "Above");
    EXPECT_TRUE(kit::has_active_dialog(window.window(), t));
}

} // namespace
} // namespace norla
