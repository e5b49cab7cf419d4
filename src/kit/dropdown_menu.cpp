/*
 * Shows a popup menu under a trigger, built on a popover. At layout `DropdownMenu::build` finds
 * the state kept for its place in the window and hands the popover its open flag and focus handle.
 * The popover reports changes through `on_open_change`, which fills or drops the menu, and
 * `render_menu` draws what is stored. Keyboard actions move the highlight in the same state, and
 * both a click and Confirm end in `choose`.
 */
#include "kit/dropdown_menu.h"

#include <memory>

#include "kit/actions.h"
#include "kit/build_at_layout.h"
#include "kit/icon.h"
#include "kit/popover.h"
#include "kit/theme.h"

namespace kit {
namespace {

// What a dropdown keeps between frames: the entries built on opening and the highlight.
struct MenuState {
    bool open = false;
    // Empty while closed; an index in `highlighted` refers to this menu's entries, so the two are
    // reset together.
    std::optional<PopupMenu> menu;
    std::optional<std::size_t> highlighted; // an entry index
    // Kept with the state so that the same handle serves every frame; a new one per frame would
    // lose the keyboard focus.
    gui::FocusHandle focus = gui::FocusHandle::create();
};

// The kind is tested first because labels and separators hold no `item` to dereference.
bool is_enabled_item(const PopupMenu::Entry& e)
{
    return e.kind == PopupMenu::Entry::Kind::Item && !e.item->is_disabled();
}

// The next enabled item from `from` in direction `dir` (±1), wrapping; from nothing, the
// first (or last) one.
std::optional<std::size_t> step(const PopupMenu& menu, std::optional<std::size_t> from, int dir)
{
    const auto& entries = menu.entries();
    const std::size_t n = entries.size();
    if (n == 0)
        return std::nullopt;
    const long count = long(n);
    // With no highlight the start lies just outside the list, so the first step lands on an end:
    // index 0 going down, or the last going up.
    const long start = from ? long(*from) : dir > 0 ? -1 : count;
    for (long k = 1; k <= count; ++k) {
        // The second `+ count` and `%` keep the index from going negative. With three entries,
        // going up from 0 gives -1, then -1 + 3 = 2. The last round comes back to the starting
        // entry, so a lone enabled item keeps its highlight.
        std::size_t i = std::size_t(((start + dir * k) % count + count) % count);
        if (is_enabled_item(entries[i]))
            return i;
    }
    return std::nullopt;
}

// Closes the menu (focus goes back first), then runs the item's callback.
void choose(const gui::WeakEntity<PopoverState>& popover, const MenuAction& action, gui::Window& window, gui::App& app)
{
    (void)popover.update(app, [&](PopoverState& s, gui::Context<PopoverState>& cx) { s.dismiss(window, cx); });
    // An item without a callback still closes the menu.
    if (action)
        action(window, app);
}

// `item_no` counts items only and goes into the element id, while the highlight uses the entry
// index. For a label, an item, a separator and an item, the ids are 0 and 1 though the indices are
// 1 and 3.
gui::AnyElement render_entry(const PopupMenu::Entry& entry, std::size_t item_no, bool highlighted,
    const gui::WeakEntity<PopoverState>& popover, gui::Window& window, gui::App& app)
{
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    using Kind = PopupMenu::Entry::Kind;
    if (entry.kind == Kind::Separator)
        return gui::div().h(gui::px(1)).m_y(gui::px(4)).bg(c.border);
    if (entry.kind == Kind::Label) {
        auto row = gui::h_flex()
                       .gap(gui::rems(0.5f))
                       .p_x(gui::rems(0.5f))
                       .p_y(gui::rems(0.375f))
                       .text_size(gui::rems(0.8125f))
                       .text_color(c.muted_foreground);
        if (entry.icon)
            row.child(icon(*entry.icon).size(gui::rems(0.875f)));
        return std::move(row).child(gui::div().truncate().child(entry.text));
    }
    const MenuItem& item = *entry.item;
    auto row = gui::h_flex()
                   .id(gui::ElementId("menu-item", std::int64_t(item_no)))
                   .state_enabled(!item.is_disabled())
                   .state_selected(highlighted)
                   .gap(gui::rems(0.5f))
                   .p_x(gui::rems(0.5f))
                   .p_y(gui::rems(0.375f))
                   .rounded(gui::px(std::max(0.f, theme.radius - 2)))
                   .text_size(gui::rems(0.875f))
                   .whitespace_nowrap();
    if (item.icon_name())
        row.child(icon(*item.icon_name()).size(gui::rems(1)));
    row.child(item.label_builder() ? item.label_builder()(window, app) : gui::AnyElement(item.label()));
    // Returns before the hover style and click handler are added, so a click on a disabled item
    // neither runs its action nor closes the menu.
    if (item.is_disabled())
        return std::move(row).opacity(0.5f).cursor(gui::CursorStyle::NotAllowed);
    if (highlighted)
        row.bg(c.accent);
    // Copied into the handler, since `entry` belongs to a menu that is dropped on closing.
    MenuAction action = item.action();
    return std::move(row)
        .cursor_pointer()
        .hover([accent = c.accent](gui::Style& s) { s.bg(accent); })
        .on_click([popover, action](
                      const gui::ClickEvent&, gui::Window& w, gui::App& app) { choose(popover, action, w, app); });
}

gui::AnyElement render_menu(const gui::Entity<MenuState>& state, const gui::WeakEntity<PopoverState>& popover,
    gui::Window& window, gui::App& app)
{
    const Theme& theme = Theme::of(app);
    const MenuState& m = state.read(app);
    // The handlers hold the state weakly, so a handler left over after the state is gone does
    // nothing.
    auto weak = state.downgrade();
    // Makes a handler for one direction; its `const auto&` parameter lets the same code serve both
    // SelectNext and SelectPrev.
    auto move = [weak](int dir) {
        return [weak, dir](const auto&, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](MenuState& m, gui::Context<MenuState>& cx) {
                if (!m.menu)
                    return;
                m.highlighted = step(*m.menu, m.highlighted, dir);
                cx.notify();
            });
        };
    };
    auto list = gui::v_flex()
                    .key_context("Menu")
                    .track_focus(m.focus)
                    .min_w(gui::rems(10))
                    .p(gui::px(4))
                    .bg(theme.colors.popover)
                    .text_color(theme.colors.popover_foreground)
                    .border()
                    .border_color(theme.colors.border)
                    .rounded(gui::px(theme.radius))
                    .shadow_md()
                    .on_action<SelectNext>(move(1))
                    .on_action<SelectPrev>(move(-1))
                    .on_action<Confirm>([weak, popover](const Confirm&, gui::Window& w, gui::App& app) {
                        auto state = weak.upgrade();
                        if (!state)
                            return;
                        const MenuState& m = state->read(app);
                        // A menu opens with no highlight, so Confirm does nothing until an arrow
                        // action has picked an item.
                        if (!m.menu || !m.highlighted || !is_enabled_item(m.menu->entries()[*m.highlighted]))
                            return;
                        // Copied out before `choose`: closing resets `m.menu`, and a reference
                        // into it would dangle by the time the action runs.
                        MenuAction action = m.menu->entries()[*m.highlighted].item->action();
                        choose(popover, action, w, app);
                    });
    if (!m.menu)
        return list;
    std::size_t item_no = 0;
    const auto& entries = m.menu->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // An empty `highlighted` compares unequal to every index, so no row is marked then.
        list.child(render_entry(entries[i], item_no, m.highlighted == i, popover, window, app));
        if (entries[i].kind == PopupMenu::Entry::Kind::Item)
            ++item_no;
    }
    return list;
}

} // namespace

PopupMenu& PopupMenu::label(std::string text, std::optional<std::string> icon)
{
    entries_.push_back({ Entry::Kind::Label, std::move(text), std::move(icon), std::nullopt });
    return *this;
}

PopupMenu& PopupMenu::separator()
{
    entries_.push_back({ Entry::Kind::Separator, {}, std::nullopt, std::nullopt });
    return *this;
}

PopupMenu& PopupMenu::item(MenuItem item)
{
    entries_.push_back({ Entry::Kind::Item, {}, std::nullopt, std::move(item) });
    return *this;
}

gui::AnyElement DropdownMenu::into_element() &&
{
    if (disabled_)
        return std::move(trigger_);
    // The builder is a temporary, but the layout callback runs later, so its contents move to the
    // heap. The shared pointer also keeps the lambda copyable, as `std::function` requires.
    auto self = std::make_shared<DropdownMenu>(std::move(*this));
    return BuildAtLayout([self](gui::Window& window, gui::App& app) { return self->build(window, app); });
}

// Moves the trigger out, so it can give a complete result only once for each DropdownMenu.
gui::AnyElement DropdownMenu::build(gui::Window& window, gui::App& app)
{
    // The key joins the element's place in the tree with a suffix, so equal ids in different
    // places keep separate menus.
    auto state = window.use_keyed_state<MenuState>(
        window.global_id(&id_) + "#menu", [](gui::Context<MenuState>&) { return MenuState {}; });
    const MenuState& m = state.read(app);
    auto weak = state.downgrade();
    // Copied because the open handler is kept beyond this call.
    MenuBuilder build = build_;
    return popover(id_)
        .anchor(anchor_)
        .trigger(std::move(trigger_))
        .appearance(false)
        .open(m.open)
        .track_focus(m.focus)
        .on_open_change([weak, build](bool open, gui::Window& w, gui::App& app) {
            (void)weak.update(app, [&](MenuState& m, gui::Context<MenuState>& cx) {
                // A repeated report of the same state must not rebuild the menu or clear the
                // highlight.
                if (m.open == open)
                    return;
                m.open = open;
                m.highlighted.reset();
                m.menu.reset();
                if (open) {
                    // Built afresh on each opening, so entries reflect the app at that moment and
                    // stay fixed while the menu is open. Without a builder the menu is present but
                    // has no entries.
                    PopupMenu menu;
                    if (build)
                        build(menu, w, cx);
                    m.menu = std::move(menu);
                }
                cx.notify();
            });
        })
        .content([state](PopoverState&, gui::Window& w, gui::Context<PopoverState>& cx) {
            return render_menu(state, cx.weak_entity(), w, cx);
        });
}

} // namespace kit
