/*
 * Draws a drop-down choice as a trigger in a popover, with the items, selection, highlight and
 * open flag kept in a `SelectState`. The popover reports opening and closing to `set_open`, which
 * puts the highlight on the selected item and asks for it to be scrolled into view. Keys move the
 * highlight; the confirm action and a click on a row both go through `choose`, which dismisses the
 * popover before `confirm` stores the value and emits `SelectConfirm`. The selection is held as a
 * value and the highlight as an index, so they behave differently when the items change.
 */
#include "kit/select.h"

#include "kit/actions.h"
#include "kit/focus_ring.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/theme.h"

namespace kit {
namespace {

constexpr float kListPadding = 4;
// Parsed once during static initialization and dereferenced without a check, so the literal has to
// be a valid context.
const gui::KeyContext kButton = *gui::KeyContext::parse("Button");

} // namespace

std::vector<SelectItem> select_items(std::vector<std::string> texts)
{
    std::vector<SelectItem> items;
    items.reserve(texts.size());
    // Each text becomes both the value and the title, so what the user sees is also what
    // `SelectConfirm` carries.
    for (auto& text : texts)
        items.push_back({ text, text });
    return items;
}

void SelectState::set_items(std::vector<SelectItem> items, gui::Context<SelectState>& cx)
{
    items_ = std::move(items);
    // A shorter list can leave the highlight past its end; it then goes to the selected item, or
    // to none if the new items lack that value. A highlight still in range keeps its index,
    // whatever item is there now.
    if (highlighted_ && *highlighted_ >= items_.size())
        highlighted_ = selected_index();
    cx.notify();
}

void SelectState::set_selected_value(std::optional<std::string> value, gui::Context<SelectState>& cx)
{
    // The value isn't checked against the items, so it may be set before the items that contain
    // it; until then `selected_index` finds nothing and the placeholder shows. Unlike `confirm`,
    // this emits no event.
    selected_ = std::move(value);
    cx.notify();
}

std::optional<std::size_t> SelectState::selected_index() const
{
    if (!selected_)
        return std::nullopt;
    // The first match wins where values repeat: with values a, b, b and b selected, the result is
    // 1.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].value == *selected_)
            return i;
    return std::nullopt;
}

void SelectState::set_placeholder(std::string text, gui::Context<SelectState>& cx)
{
    placeholder_ = std::move(text);
    cx.notify();
}

void SelectState::confirm(std::size_t index, gui::Context<SelectState>& cx)
{
    open_ = false;
    // The index was taken when a row was built or highlighted, and the items may have been
    // replaced since, so one past the end selects nothing and emits nothing.
    if (index >= items_.size())
        return;
    selected_ = items_[index].value;
    // Emitted even if this value was selected already, so a listener can't take the event as proof
    // of a change.
    cx.emit(SelectConfirm { selected_ });
    cx.notify();
}

void SelectState::set_open(bool open, gui::Context<SelectState>& cx)
{
    // A repeated report of the same state stops here; otherwise it would throw away a highlight
    // the keys have moved since the list opened.
    if (open_ == open)
        return;
    open_ = open;
    highlighted_ = open ? selected_index() : std::nullopt;
    reveal_on_open_ = open;
    cx.notify();
}

void SelectState::move_highlight(int dir, gui::Context<SelectState>& cx)
{
    if (items_.empty())
        return;
    // The empty list has returned above, so the unsigned subtraction can't wrap around.
    const std::size_t last = items_.size() - 1;
    // Without a highlight, down starts at the first item and up at the last. At either end the
    // highlight stays put: in three items, going down gives 0, 1, 2, 2.
    if (!highlighted_)
        highlighted_ = dir > 0 ? 0 : last;
    else if (dir > 0)
        highlighted_ = *highlighted_ < last ? *highlighted_ + 1 : last;
    else
        highlighted_ = *highlighted_ > 0 ? *highlighted_ - 1 : 0;
    reveal_highlight();
    cx.notify();
}

// Scrolls by the least that brings the highlighted row fully into view, and not at all if it is
// there already. It works from the list's last layout and does nothing while the frame has no
// height, so a newly opened list must be laid out first.
void SelectState::reveal_highlight()
{
    const gui::Bounds frame = scroll_.bounds();
    if (!highlighted_ || items_.empty() || frame.size.height <= 0)
        return;
    // The list's content box holds the rows between its padding and border.
    const float inset = kListPadding + 1;
    // Row height is an average, which places rows correctly only while they are equally high. For
    // 10 rows in 310 px of content it is (310 - 10) / 10 = 30, so row 8 spans 245 to 275.
    const float row = (scroll_.content_size().height - 2 * inset) / float(items_.size());
    const float top = inset + row * float(*highlighted_);
    const float shown_top = -scroll_.offset().y + inset;
    const float shown_bottom = -scroll_.offset().y + frame.size.height - inset;
    // In a 200 px frame at offset 0, rows show from 5 to 195. Row 8, ending at 275, needs 275 -
    // 200 + 5 = 80 px of scroll; from there row 1, at 35, lies above the shown top of 85 and takes
    // it back to 30.
    if (top < shown_top)
        scroll_.set_offset({ 0, -(top - inset) });
    else if (top + row > shown_bottom)
        scroll_.set_offset({ 0, -(top + row - frame.size.height + inset) });
}

namespace {

// Closes the list (focus goes back first), then selects the item.
void choose(const gui::WeakEntity<PopoverState>& popover, const gui::WeakEntity<SelectState>& state, std::size_t index,
    gui::Window& window, gui::App& app)
{
    (void)popover.update(app, [&](PopoverState& s, gui::Context<PopoverState>& cx) { s.dismiss(window, cx); });
    (void)state.update(app, [&](SelectState& s, gui::Context<SelectState>& cx) { s.confirm(index, cx); });
}

} // namespace

gui::AnyElement Select::into_element() &&
{
    auto& app = gui::App::current();
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    const SelectState& s = state_.read(app);
    // The handlers hold the state weakly, so none of them keeps it alive by itself. The content
    // callback below takes a strong handle instead, because it reads the state directly.
    auto weak = state_.downgrade();
    const gui::Length text_size = text_size_.value_or(gui::rems(control_text_rem(size_)));

    auto selected = s.selected_index();
    auto trigger = gui::h_flex()
                       .id(id_)
                       .state_selected(s.is_open())
                       .w_full()
                       .h(gui::px(control_height(size_, theme.font_size)))
                       .gap(gui::rems(0.5f))
                       .p_x(gui::rems(0.75f))
                       .bg(c.background)
                       .border()
                       .border_color(s.is_open() ? c.ring : tone_.value_or(c.input))
                       .rounded(gui::px(theme.radius))
                       .text_size(text_size)
                       .cursor_pointer()
                       // The popover around it opens on Enter or Space.
                       .key_context(kButton)
                       .tab_stop()
                       .focus_visible(show_ring(focus_ring(theme)))
                       .child(gui::div()
                                  .flex_1()
                                  .min_w(gui::px(0))
                                  .truncate()
                                  .text_color(tone_.value_or(selected ? c.foreground : c.muted_foreground))
                                  .child(selected ? s.items()[*selected].title : s.placeholder()))
                       .child(icon("chevron-down").size(gui::rems(0.875f)).color(c.muted_foreground));

    // A fractional or automatic width gives the list no length of its own to start from, so it
    // gets at least 10 rem. Any other width is also the list's minimum: a 200 px select opens a
    // list at least 200 px wide.
    const gui::Length min_width
        = width_.unit == gui::Length::Unit::Fraction || width_.unit == gui::Length::Unit::Auto ? gui::rems(10) : width_;
    gui::Entity<SelectState> state = state_;
    return popover(gui::ElementId("select-popover:" + id_.text))
        .w(width_)
        .anchor(anchor_)
        .appearance(false)
        .open(s.is_open())
        .track_focus(s.focus_handle())
        .trigger(std::move(trigger))
        .on_open_change([weak](bool open, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](SelectState& s, gui::Context<SelectState>& cx) { s.set_open(open, cx); });
        })
        .content([state, min_width, text_size](
                     PopoverState&, gui::Window& window, gui::Context<PopoverState>& cx) -> gui::AnyElement {
            const Theme& theme = Theme::of(cx);
            const auto& c = theme.colors;
            const SelectState& s = state.read(cx);
            auto weak = state.downgrade();
            // While this builds, a newly opened list has no layout to measure, so the reveal waits
            // for the next frame.
            if (s.reveal_on_open_)
                window.on_next_frame([weak](gui::Window&, gui::App& app) {
                    (void)weak.update(app, [](SelectState& s, gui::Context<SelectState>& cx) {
                        // The list may be built more than once before a callback runs, each build
                        // queuing its own. Clearing the flag lets the first one scroll and turns
                        // the rest away, so they can't undo scrolling done in between.
                        if (!std::exchange(s.reveal_on_open_, false))
                            return;
                        s.reveal_highlight();
                        cx.notify();
                    });
                });
            auto popover = cx.weak_entity();
            auto move = [weak](int dir) {
                // The generic action parameter lets one function serve both `SelectNext` and
                // `SelectPrev`; only `dir` differs.
                return [weak, dir](const auto&, gui::Window&, gui::App& app) {
                    (void)weak.update(
                        app, [&](SelectState& s, gui::Context<SelectState>& cx) { s.move_highlight(dir, cx); });
                };
            };
            // The padding and border set here are the inset that `reveal_highlight` allows for,
            // and `scroll_` is the handle it measures and moves. Change them together.
            auto list = gui::v_flex()
                            .id("select-list")
                            .key_context("Menu")
                            .track_focus(s.focus_handle())
                            .track_scroll(s.scroll_)
                            .min_w(min_width)
                            .max_h(gui::rems(20))
                            .overflow_y_scroll()
                            .p(gui::px(kListPadding))
                            .bg(c.popover)
                            .text_color(c.popover_foreground)
                            .text_size(text_size)
                            .border()
                            .border_color(c.border)
                            .rounded(gui::px(theme.radius))
                            .shadow_md()
                            .on_action<SelectNext>(move(1))
                            .on_action<SelectPrev>(move(-1))
                            .on_action<Confirm>([weak, popover](const Confirm&, gui::Window& w, gui::App& app) {
                                auto state = weak.upgrade();
                                // The highlight is read when the key arrives, not when the list
                                // was built. With none, the action does nothing and the list stays
                                // open.
                                auto highlighted = state ? state->read(app).highlighted_index() : std::nullopt;
                                if (highlighted)
                                    choose(popover, weak, *highlighted, w, app);
                            });
            if (s.items().empty())
                list.child(gui::div()
                               .p_x(gui::rems(0.5f))
                               .p_y(gui::rems(0.375f))
                               .text_color(c.muted_foreground)
                               .child("No options"));
            const auto selected = s.selected_index();
            for (std::size_t i = 0; i < s.items().size(); ++i) {
                // An empty optional equals no index, so without a highlight or a selection no row
                // is marked.
                const bool highlighted = s.highlighted_index() == i;
                // Every row ends in a 1 rem box, filled only for the selected one, so that titles
                // get the same width with or without the check mark.
                auto row
                    = gui::h_flex()
                          .id(gui::ElementId("select-item", std::int64_t(i)))
                          .state_selected(selected == i)
                          .gap(gui::rems(0.5f))
                          .p_x(gui::rems(0.5f))
                          .p_y(gui::rems(0.375f))
                          .rounded(gui::px(std::max(0.f, theme.radius - 2)))
                          .cursor_pointer()
                          .hover([accent = c.accent](gui::Style& st) { st.bg(accent); })
                          .on_click([popover, weak, i](const gui::ClickEvent&, gui::Window& w, gui::App& app) {
                              choose(popover, weak, i, w, app);
                          })
                          .child(gui::div().flex_1().min_w(gui::px(0)).truncate().child(s.items()[i].title))
                          .child(
                              gui::div().size(gui::rems(1)).child_if(selected == i, icon("check").size(gui::rems(1))));
                // Hovering paints the same colour but leaves the stored highlight alone, so the
                // confirm action takes the row the keys reached, not the one under the pointer.
                if (highlighted)
                    row.bg(c.accent);
                list.child(std::move(row));
            }
            return list;
        });
}

} // namespace kit
