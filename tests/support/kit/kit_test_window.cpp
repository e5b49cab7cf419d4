/*
 * Opens test windows around a caller's body and photographs them in both themes. The kit is
 * initialised before the window is built, because its root is a kit `Root` around a `Host` that
 * calls the body on render.
 */
#include "kit_test_window.h"
#include "norla_source_dir.h"

#include "kit/actions.h"
#include "kit/theme.h"

namespace kit::test {

gui::test::TestWindow open_kit_window(
    gui::test::TestApp& t, std::function<gui::AnyElement(gui::Window&, gui::App&)> body, gui::Size size)
{
    kit::init(t.app());
    return t.open_window<Root>(
        [body = std::move(body)](gui::Window& window, gui::App& app) {
            // The lambda is not mutable, so its captured `body` is const here and is copied into
            // the host.
            auto host = app.new_entity(Host { body });
            return Root::create(host, window, app);
        },
        size);
}

std::filesystem::path screenshot_dir(std::string_view group)
{
    auto dir = std::filesystem::path(NORLA_SOURCE_DIR) / "build" / "screenshots" / group;
    // An existing folder is no error; a folder that cannot be made throws.
    std::filesystem::create_directories(dir);
    return dir;
}

Result<void> capture_light_and_dark(
    gui::test::TestApp& t, const gui::test::TestWindow& window, std::string_view group, const std::string& name)
{
    for (auto mode : { ThemeMode::Light, ThemeMode::Dark }) {
        Theme::change(t, mode);
        // The theme changes before the draw, so the picture shows the new colours.
        window.draw();
        std::string file = name + (mode == ThemeMode::Dark ? "-dark.png" : "-light.png");
        if (auto written = window.render_to_image((screenshot_dir(group) / file).string()); !written)
            return written;
    }
    Theme::change(t, ThemeMode::Light);
    return {};
}

gui::Div gallery_section(std::string title, float gap_px)
{
    return gui::v_flex()
        .gap(gui::px(gap_px))
        .child(gui::div().text_size(gui::rems(0.75f)).font_weight(gui::FontWeight::Semibold).child(std::move(title)));
}

} // namespace kit::test
