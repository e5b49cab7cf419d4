/*
 * Builds the pieces of a file header from the inside out: a type icon, a title row that contains
 * it, and a bar that places a title beside its buttons. The functions keep no state and return new
 * elements coloured from the theme they are given. The caller composes title and bar, so either
 * can be used alone.
 */
#include "pages/github_shared/file_chrome.h"

#include <optional>
#include <string>

#include "gui/div.h"
#include "gui/img.h"
#include "kit/icon.h"
#include "platform/unicode/utf8.h"
#include "ui/file_icon.h"

namespace workspace::github_shared {

gui::AnyElement file_type_icon(std::string_view name, const kit::Theme& theme)
{
    std::optional<std::string_view> icon;
    // The name is checked before the lookup, so an empty or malformed one goes straight to the
    // plain icon, as does a name the lookup does not know.
    if (!name.empty() && platform::unicode::is_valid_utf8(name))
        icon = ui::icons::file_icon_path_for_name_with_theme(name, theme);
    if (icon)
        return gui::img(gui::AssetImage { std::string(*icon) }).w(gui::px(16)).h(gui::px(16)).flex_none();
    // The fallback keeps the same 16 px box with a smaller glyph centred in it, so names line up
    // whichever icon is drawn.
    return gui::h_flex()
        .w(gui::px(16))
        .h(gui::px(16))
        .flex_none()
        .items_center()
        .justify_center()
        .child(kit::icon("file").size(gui::rems(0.75f)).color(theme.colors.muted_foreground));
}

// The name keeps its width up to 60 percent of the row, and the folder text can shrink to nothing,
// so a long folder gives way first.
gui::Div file_title(std::string name_id, std::string directory_id, const std::string& name, std::string directory,
    const kit::Theme& theme)
{
    auto title = gui::h_flex()
                     .flex_1()
                     .min_w(gui::px(0))
                     .items_center()
                     .gap(gui::rems(0.5f))
                     .child(file_type_icon(name, theme))
                     .child(gui::div()
                                .id(std::move(name_id))
                                .flex_none()
                                .max_w(gui::percent(60))
                                .truncate()
                                .text_size(gui::rems(0.8125f))
                                .font_weight(gui::FontWeight::Medium)
                                .child(name));
    // Without a folder no element is added, so `directory_id` finds nothing.
    if (!directory.empty())
        title.child(gui::div()
                        .id(std::move(directory_id))
                        .min_w(gui::px(0))
                        .truncate()
                        .text_size(gui::rems(0.75f))
                        .text_color(theme.colors.muted_foreground)
                        .child(std::move(directory)));
    return title;
}

gui::AnyElement file_header(std::string id, gui::Div title, gui::Div buttons, const kit::Theme& theme)
{
    return gui::h_flex()
        .id(std::move(id))
        .flex_none()
        .h(gui::px(40))
        .p_x(gui::rems(0.75f))
        .gap(gui::rems(0.75f))
        .items_center()
        .justify_between()
        .bg(theme.colors.sidebar)
        .border_b()
        .border_color(theme.colors.border)
        .child(std::move(title))
        .child(std::move(buttons));
}

} // namespace workspace::github_shared
