#include "kit/tabs.h"

#include "kit/theme.h"

namespace kit {

gui::AnyElement TabBar::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    auto bar = gui::h_flex().id(id_).gap(gui::px(2)).border_b().border_color(c.border);
    auto f = on_click_;
    for (std::size_t i = 0; i < tabs_.size(); ++i) {
        bool selected = selected_ == i;
        auto tab = gui::h_flex()
                       .id(gui::ElementId("tab", std::int64_t(i)))
                       .state_selected(selected)
                       .gap(gui::rems(0.375f))
                       .p_x(gui::rems(0.75f))
                       .h(gui::px(theme.font_size * 2))
                       .border_b(gui::px(2))
                       .border_color(selected ? c.foreground : gui::transparent_black())
                       .text_color(selected ? c.foreground : c.muted_foreground)
                       .text_size(gui::rems(0.875f))
                       .font_weight(gui::FontWeight::Medium)
                       .whitespace_nowrap()
                       .cursor_pointer()
                       .hover([fg = c.foreground](gui::Style& s) { s.text_color(fg); })
                       .child(std::move(tabs_[i]));
        if (f)
            tab.on_click([f, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) { f(i, w, app); });
        bar.child(std::move(tab));
    }
    return bar;
}

} // namespace kit
