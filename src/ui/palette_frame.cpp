/*
 * Builds the frame around a palette's list and the dialog that holds it, with colours and corner
 * radius taken from the theme.
 */
#include "ui/palette_frame.h"

#include "kit/theme.h"

namespace ui {

gui::AnyElement palette_list(
    gui::ElementId id, const gui::Entity<kit::ListState>& state, std::size_t rows, std::string search_placeholder)
{
    const kit::Theme& theme = kit::Theme::of(gui::App::current());
    return kit::list(state)
        .id(std::move(id))
        .search_placeholder(std::move(search_placeholder))
        .w_full()
        .h(gui::px(kPaletteRowHeight * float(rows) + kPaletteListChrome))
        .flex_shrink()
        .min_h(gui::px(0))
        .border()
        .border_color(theme.colors.border)
        .rounded(gui::px(theme.radius))
        .overflow_hidden();
}

void open_palette_dialog(gui::Window& window, gui::App& app, kit::ElementBuilder content, gui::Length width)
{
    kit::Dialog dialog;
    // The builder is moved into the closure because the dialog calls it after this function has
    // returned.
    dialog.content = [content = std::move(content)](
                         gui::Window& w, gui::App& a) { return gui::div().p(gui::rems(0.5f)).child(content(w, a)); };
    dialog.width = width;
    dialog.padding = false;
    dialog.close_button = false;
    kit::open_dialog(window, app, std::move(dialog));
}

} // namespace ui
