#include "pages/interactive_rebase_todo_view/interactive_rebase_todo_view.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "ui/status_theme_ext.h"

#include <algorithm>
#include <utility>

namespace workspace::interactive_rebase_todo_view {
namespace {

using View = InteractiveRebaseTodoView;
using ViewContext = gui::Context<InteractiveRebaseTodoView>;
using git::interactive_rebase::EditBranchCommits;
using git::interactive_rebase::LastCommits;
using git::interactive_rebase::OntoBranch;

// The label serves as both value and shown text, and `action_from_label` turns it back into an
// action. Labels in `kActionOptions` must therefore stay distinct.
std::vector<kit::SelectItem> action_items()
{
    std::vector<kit::SelectItem> items;
    for (const auto& option : kActionOptions)
        items.push_back({ std::string(option.label), std::string(option.label) });
    return items;
}

std::string ascii_lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

gui::Hsla error_colour(const kit::Theme& theme)
{
    return ui::status_theme_ext::status_red(theme);
}

// A row's move button; `tint` colours its arrow where the row has a background of its
// own. A fixed slot keeps both kinds of button the same width.
gui::AnyElement arrow_button(std::string id, const char* icon, std::string tooltip, bool enabled,
    std::optional<gui::Hsla> tint, kit::ClickHandler on_click)
{
    kit::Button button = kit::button(std::move(id)).ghost().xsmall().tooltip(std::move(tooltip)).disabled(!enabled);
    if (tint)
        button.child(kit::icon(icon).size(gui::rems(0.75f)).color(*tint));
    else
        button.icon(icon);
    button.on_click(std::move(on_click));
    return gui::h_flex().flex_none().w(gui::px(24)).justify_center().child(std::move(button));
}

// Adapts a function on the view to a click handler. The view is captured weakly, so a button that
// is still around does not keep the view alive.
template<typename F> auto on_view(gui::WeakEntity<View> view, F f)
{
    return [view, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)view.update(app, [&](View& v, ViewContext& cx) { f(v, window, cx); });
    };
}

} // namespace

std::string_view action_label(InteractiveRebaseAction action)
{
    for (const auto& option : kActionOptions)
        if (option.action == action)
            return option.label;
    // Reached only for an action that has no entry in `kActionOptions`.
    return "pick";
}

std::optional<InteractiveRebaseAction> action_from_label(std::string_view label)
{
    for (const auto& option : kActionOptions)
        if (option.label == label)
            return option.action;
    return std::nullopt;
}

std::optional<std::string> validate_todo(const std::vector<InteractiveRebaseAction>& actions)
{
    // Leading drops are skipped, because squash and fixup need an earlier kept commit to join.
    // Drop, pick, squash passes; drop, squash, pick fails with `kFirstMustPick`. An empty list and
    // a list of drops only both end at `kAtLeastOneCommit`.
    auto first_kept
        = std::ranges::find_if(actions, [](InteractiveRebaseAction a) { return a != InteractiveRebaseAction::Drop; });
    if (first_kept == actions.end())
        return std::string(kAtLeastOneCommit);
    if (*first_kept != InteractiveRebaseAction::Pick)
        return std::string(kFirstMustPick);
    return std::nullopt;
}

std::string todo_title(const InteractiveRebaseTarget& target)
{
    if (const auto* onto = std::get_if<OntoBranch>(&target))
        return "Target: " + onto->branch.name;
    if (const auto* edit = std::get_if<EditBranchCommits>(&target))
        return "Edit commits since " + edit->branch.name;
    // The two branch kinds are ruled out above, so the target must be `LastCommits` here;
    // `std::get` throws for anything else. A count of 3 gives "Target: HEAD~3".
    return "Target: HEAD~" + std::to_string(std::get<LastCommits>(target).count);
}

// ---- construction ----

gui::Entity<View> View::create(InteractiveRebaseTarget target, std::vector<InteractiveRebaseCommit> commits,
    SubmitCallback on_submit, CancelCallback on_cancel, gui::Window& window, gui::App& app)
{
    // Built inside the entity's own constructor callback because the list delegate needs a weak
    // handle to the view before the view value exists.
    auto entity = app.new_entity<View>([&](ViewContext& cx) {
        auto list = kit::ListState::create(window, app, InteractiveRebaseTodoListDelegate(cx.weak_entity()));
        list.update(app, [](kit::ListState& s, kit::ListContext&) { s.set_searchable(false); });
        View view(std::move(target), std::move(list), std::move(on_submit), std::move(on_cancel));
        // Kept because the list's subscription gets no window in its callback and has to look it
        // up by this id.
        view.window_id_ = window.id();
        for (auto& commit : commits) {
            auto select = app.new_entity<kit::SelectState>(kit::SelectState(action_items()));
            select.update(app, [](kit::SelectState& s, gui::Context<kit::SelectState>& scx) {
                // The select starts on the same action that the row is given below. The two are
                // separate copies, and nothing else lines them up at the start.
                s.set_selected_value(std::string(action_label(InteractiveRebaseAction::Pick)), scx);
            });
            // Lives as long as the select, which the row owns.
            cx.subscribe(select,
                  [](View& v, const gui::Entity<kit::SelectState>& select, const kit::SelectConfirm& confirm,
                      ViewContext& cx) {
                      // A confirm without a value, or with a label that matches no action, leaves
                      // the row's action as it was.
                      if (!confirm.value)
                          return;
                      if (auto action = action_from_label(*confirm.value))
                          v.on_select_confirm(select, *action, cx);
                  })
                .detach();
            view.rows_.push_back({ std::move(commit), std::move(select), InteractiveRebaseAction::Pick });
        }
        return view;
    });
    entity.update(app, [&](View& view, ViewContext& cx) {
        if (!view.rows_.empty()) {
            // The first row is selected before the view listens to the list, so `selected_row_` is
            // set by hand. Without it the first arrow step in move mode would find no previous row
            // to compare with and would not swap.
            view.select_list_row(0, window, app);
            view.selected_row_ = 0;
        }
        view.subscriptions_.push_back(cx.subscribe(view.list_state_,
            [](View& v, const gui::Entity<kit::ListState>&, const kit::ListSelect& select, ViewContext& cx) {
                // The window may have closed by the time the event arrives; the selection is then
                // ignored.
                if (gui::Window* window = cx.app().window(v.window_id_))
                    v.on_rows_list_select(select.index.row, *window, cx);
            }));
    });
    return entity;
}

void View::focus_rows(gui::Window& window, gui::App& app) const
{
    list_state_.read(app).focus(window, app);
}

// ---- state ----

std::optional<std::string> View::validation() const
{
    // Worked out afresh from the rows on each call, so there is no stored result to refresh after
    // an edit.
    std::vector<InteractiveRebaseAction> actions;
    actions.reserve(rows_.size());
    for (const auto& row : rows_)
        actions.push_back(row.action);
    return validate_todo(actions);
}

std::optional<std::string> View::message() const
{
    // A stored error hides the validation text until the next edit clears it, so a refusal from
    // the submit callback stays readable.
    return error_ ? error_ : validation();
}

std::vector<InteractiveRebaseTodoEntry> View::todo_entries() const
{
    // Entries follow the order on screen. Dropped commits are included with their action rather
    // than left out.
    std::vector<InteractiveRebaseTodoEntry> entries;
    entries.reserve(rows_.size());
    for (const auto& row : rows_)
        entries.push_back({ row.commit.id, row.action });
    return entries;
}

void View::select_list_row(std::size_t row, gui::Window& window, gui::App& app)
{
    list_state_.update(app, [&](kit::ListState& s, kit::ListContext& lcx) {
        // The rows form a single section, hence the fixed 0.
        s.set_selected_index(kit::IndexPath { 0, row }, window, lcx);
        lcx.notify();
    });
}

void View::set_row_action(std::size_t row, InteractiveRebaseAction action, ViewContext& cx)
{
    // The index may come from a selection that no longer matches a row, so it is checked before
    // use.
    if (row >= rows_.size())
        return;
    rows_[row].action = action;
    // A shortcut changes the action without going through the select, so the select is told as
    // well; otherwise it would go on showing the old label.
    rows_[row].action_select.update(cx.app(), [&](kit::SelectState& s, gui::Context<kit::SelectState>& scx) {
        s.set_selected_value(std::string(action_label(action)), scx);
    });
    error_.reset();
    cx.notify();
}

void View::on_select_confirm(
    const gui::Entity<kit::SelectState>& select, InteractiveRebaseAction action, ViewContext& cx)
{
    // The row is found by its select and not by an index, because the subscription was made when
    // the view was built and rows have been swapped since. The select already shows the new value
    // and is not written back.
    auto row = std::ranges::find_if(rows_, [&](const InteractiveRebaseRow& r) { return r.action_select == select; });
    if (row == rows_.end())
        return;
    row->action = action;
    error_.reset();
    cx.notify();
}

void View::swap_rows(std::size_t upper, ViewContext& cx)
{
    // Needs `upper + 1` to be a valid row; the callers check this. The action and the select
    // travel with their commit, being parts of the same row.
    std::swap(rows_[upper], rows_[upper + 1]);
    // The mark follows its commit: with row 2 moving, a swap of rows 1 and 2 leaves the mark on 1.
    // The second test must stay an `else`, or it would undo the first. With no moving row neither
    // test matches.
    if (moving_row_ == upper)
        moving_row_ = upper + 1;
    else if (moving_row_ == upper + 1)
        moving_row_ = upper;
    error_.reset();
    cx.notify();
}

std::size_t View::move_row_down(std::size_t row, ViewContext& cx)
{
    // The last row and any index past the end stay put, and the returned index tells the caller
    // where the row is now.
    if (rows_.empty() || row + 1 >= rows_.size())
        return row;
    swap_rows(row, cx);
    return row + 1;
}

void View::move_row_up(std::size_t row, ViewContext& cx)
{
    // Row 0 is refused before the subtraction, which would wrap to a huge index.
    if (row > 0 && row < rows_.size())
        swap_rows(row - 1, cx);
}

// ---- input ----

bool View::on_key_down(const gui::KeyDownEvent& event, gui::Window& window, ViewContext& cx)
{
    const gui::Modifiers& modifiers = event.keystroke.modifiers;
    // Shift is not in this test, and the key is lowered below, so "P" works like "p". Combinations
    // with the other modifiers are left to whoever else handles them.
    if (modifiers.control || modifiers.alt || modifiers.platform || modifiers.function)
        return false;
    const std::string key = ascii_lower(event.keystroke.key);
    std::optional<InteractiveRebaseAction> action;
    if (key == "p")
        action = InteractiveRebaseAction::Pick;
    else if (key == "s")
        action = InteractiveRebaseAction::Squash;
    else if (key == "f")
        action = InteractiveRebaseAction::Fixup;
    else if (key == "d")
        action = InteractiveRebaseAction::Drop;
    const bool toggle = key == "space" || key == " ";
    const bool leave = key == "escape";
    if (!action && !toggle && !leave)
        return false;
    const kit::ListState& list = list_state_.read(cx);
    // The shortcuts apply only while the focus is within the list, so space on a focused footer
    // button still reaches that button.
    if (!list.focus_handle().contains_focused(window))
        return false;

    std::optional<std::size_t> selected;
    if (auto index = list.selected_index())
        selected = index->row;
    if (action) {
        if (selected && *selected < rows_.size())
            set_row_action(*selected, *action, cx);
    } else if (toggle) {
        // Turns move mode off when it is on; otherwise the selected row becomes the moving one.
        // With nothing selected the mode stays off.
        moving_row_ = moving_row_ ? std::nullopt : selected;
        cx.notify();
    } else if (moving_row_) {
        moving_row_.reset();
        cx.notify();
    }
    // The key counts as handled even when it changed nothing, such as escape outside move mode or
    // a letter with no row selected. The caller then stops it from going further.
    return true;
}

void View::on_rows_list_select(std::size_t row, gui::Window& window, ViewContext& cx)
{
    // Recorded outside move mode too, so that the first step after switching it on has a row to
    // compare with.
    std::optional<std::size_t> previous = std::exchange(selected_row_, row);
    if (!moving_row_)
        return;
    if (!previous) {
        moving_row_ = row;
        cx.notify();
        return;
    }
    // The same row again is no step. This also ends the round if the list reports the selection
    // that is set at the end of this function.
    if (row == *previous)
        return;
    const std::size_t moving = *moving_row_;
    // The direction comes from the old and new selection, but the row that moves is `moving_row_`,
    // which the arrow buttons may have shifted apart from the selection. The test adds to `row`
    // because `*previous - 1` would wrap at 0.
    if (row + 1 == *previous) {
        if (moving > 0 && moving < rows_.size())
            swap_rows(moving - 1, cx);
    } else if (row == *previous + 1) {
        // Example: row 2 is selected and moving, and the down key makes the list select 3. Rows 2
        // and 3 swap, the mark goes to 3, and the selection is set to 3 below.
        move_row_down(moving, cx);
    } else {
        // A jump (a click further away): the clicked row becomes the moving one.
        moving_row_ = row;
        cx.notify();
        return;
    }
    // The selection stays on the moving row, also when it could not move.
    selected_row_ = moving_row_;
    // The list has already moved its own selection, so it is put back on the moving row.
    // `selected_row_` is updated first, so that a report of this change reads as the same row.
    select_list_row(*moving_row_, window, cx.app());
    cx.notify();
}

void View::submit(gui::Window& window, ViewContext& cx)
{
    // Checked here as well as for the button, whose disabled state dates from the last render.
    if (auto invalid = validation()) {
        error_ = std::move(invalid);
        cx.notify();
        return;
    }
    if (!on_submit_)
        return;
    // A copy: the owner may drop the view from inside the callback.
    SubmitCallback on_submit = on_submit_;
    // Copied for the same reason as the callback: a reference into the view would dangle if the
    // view went away during the call.
    InteractiveRebaseTarget target = target_;
    // A returned text means refusal and is shown as the error. After an accepted submit no member
    // is touched, since the view may no longer exist.
    if (auto refused = on_submit(target, todo_entries(), window, cx.app())) {
        error_ = std::move(refused);
        cx.notify();
    }
}

// ---- rendering ----

gui::AnyElement View::render(gui::Window& window, ViewContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // The keys work on the rows: arriving on the view puts the keyboard there.
    if (focus_.is_focused(window)) {
        auto list = list_state_;
        window.on_next_frame([list](gui::Window& w, gui::App& app) { list.read(app).focus(w, app); });
    }
    auto weak = cx.weak_entity();
    auto list = list_state_;
    auto root
        = gui::v_flex()
              .id("interactive-rebase-todo-view")
              .size_full()
              .track_focus(focus_)
              .bg(theme.colors.background)
              .text_color(theme.colors.foreground)
              // Before the list's own bindings, so escape leaves move mode without
              // clearing the list's selection.
              .capture_key_down([weak](const gui::KeyDownEvent& event, gui::Window& window, gui::App& app) {
                  // Filled in while `update` runs, and left false if the view is not reached. Only
                  // handled keys are stopped: up and down pass on to the list, whose selection
                  // event then performs the move.
                  bool handled = false;
                  (void)weak.update(app, [&](View& v, ViewContext& cx) { handled = v.on_key_down(event, window, cx); });
                  if (handled)
                      window.stop_propagation();
              });
    root.child(render_header(theme));
    root.child(
        gui::v_flex()
            .id("interactive-rebase-rows")
            .flex_1()
            .min_h(gui::px(0))
            .p_x(gui::rems(0.5f))
            .p_y(gui::rems(0.5f))
            .on_mouse_down(gui::MouseButton::Left,
                [list](const gui::MouseDownEvent&, gui::Window& w, gui::App& app) { list.read(app).focus(w, app); })
            .child(kit::list(list_state_).size_full()));
    if (auto text = message())
        root.child(gui::div()
                       .id("interactive-rebase-message")
                       .flex_none()
                       .p_x(gui::rems(1))
                       .p_y(gui::rems(0.5f))
                       .text_size(gui::rems(0.875f))
                       .text_color(error_colour(theme))
                       .child(*text));
    root.child(render_footer(cx));
    return root;
}

gui::AnyElement View::render_header(const kit::Theme& theme) const
{
    auto line = [&](std::string text) {
        return gui::div()
            .text_size(gui::rems(0.8125f))
            .text_color(theme.colors.muted_foreground)
            .child(std::move(text));
    };
    return gui::v_flex()
        .id("interactive-rebase-header")
        .flex_none()
        .gap(gui::rems(0.25f))
        .p_x(gui::rems(1))
        .p_y(gui::rems(0.75f))
        .border_b()
        .border_color(theme.colors.border)
        .child(gui::div()
                   .id("interactive-rebase-title")
                   .text_size(gui::rems(1))
                   .font_weight(gui::FontWeight::Semibold)
                   .child(todo_title(target_)))
        .child(line("Choose action/order for each commit before starting interactive rebase."))
        .child(
            line("Shortcuts: p pick, s squash, f fixup, d drop, space toggle move mode (use up/down while moving)."));
}

gui::AnyElement View::render_footer(ViewContext& cx) const
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    return gui::h_flex()
        .id("interactive-rebase-footer")
        .flex_none()
        .justify_end()
        .gap(gui::rems(0.5f))
        .p_x(gui::rems(1))
        .p_y(gui::rems(0.75f))
        .border_t()
        .border_color(theme.colors.border)
        .child(kit::button("interactive-rebase-cancel")
                   .label("Cancel")
                   .small()
                   .on_click(on_view(weak,
                       [](View& v, gui::Window& window, ViewContext& cx) {
                           if (!v.on_cancel_)
                               return;
                           // Copied before the call, as in `submit`, because cancelling may drop
                           // the view that holds the callback.
                           CancelCallback on_cancel = v.on_cancel_;
                           on_cancel(window, cx.app());
                       })))
        .child(
            kit::button("interactive-rebase-submit")
                .label("Start interactive rebase")
                .primary()
                .small()
                .disabled(validation().has_value())
                .on_click(on_view(weak, [](View& v, gui::Window& window, ViewContext& cx) { v.submit(window, cx); })));
}

// ---- the rows list ----

std::size_t InteractiveRebaseTodoListDelegate::row_count(gui::App& app) const
{
    // The view owns the list and the list owns this delegate, so a strong handle here would form a
    // cycle. Once the view is gone the list counts as empty.
    auto view = view_.upgrade();
    return view ? view->read(app).rows().size() : 0;
}

std::size_t InteractiveRebaseTodoListDelegate::items_count(std::size_t, gui::App& app) const
{
    return row_count(app);
}

gui::AnyElement InteractiveRebaseTodoListDelegate::render_item(kit::IndexPath index, gui::Window&, kit::ListContext& cx)
{
    auto view = view_.upgrade();
    if (!view)
        return {};
    const View& v = view->read(cx);
    // Guards against an index that is past the current rows; nothing is drawn for it.
    if (index.row >= v.rows().size())
        return {};
    const InteractiveRebaseRow& row = v.rows()[index.row];
    // Taken from the list itself and not from the view's `selected_row_`, so the highlight matches
    // the list's own state.
    auto selected = cx.entity().read(cx).selected_index();
    return InteractiveRebaseTodoListItem {
        .short_id = row.commit.short_id,
        .summary = row.commit.summary,
        .action_select = row.action_select,
        .view = view_,
        .index = index.row,
        .row_count = v.rows().size(),
        .selected = selected && selected->row == index.row,
        .moving = v.moving_row() == index.row,
        .action = row.action,
    }
        .into_element();
}

gui::AnyElement InteractiveRebaseTodoListDelegate::render_empty(gui::Window&, kit::ListContext& cx)
{
    return gui::h_flex()
        .id("interactive-rebase-rows-empty")
        .size_full()
        .items_center()
        .justify_center()
        .text_size(gui::rems(0.875f))
        .text_color(kit::Theme::of(cx).colors.muted_foreground)
        .child("No commits available");
}

gui::AnyElement InteractiveRebaseTodoListItem::into_element() &&
{
    gui::App& app = gui::App::current();
    const kit::Theme& theme = kit::Theme::of(app);
    // Element ids follow the position, not the commit: after a swap the same ids belong to the
    // other commit's row.
    const std::string n = std::to_string(index);
    // The border is there from the start, fully transparent, so that colouring it for the selected
    // row does not shift the content.
    auto row = gui::h_flex()
                   .id("interactive-rebase-row-" + n)
                   .w_full()
                   .items_center()
                   .gap(gui::rems(0.5f))
                   .p_x(gui::rems(0.5f))
                   .p_y(gui::rems(0.25f))
                   .border()
                   .border_color(gui::hsla(0, 0, 0, 0))
                   .rounded(gui::px(theme.radius));
    std::optional<gui::Hsla> ink;
    // Tested before `selected`, because the moving row is normally the selected one too and should
    // show the move colour.
    if (moving) {
        ink = gui::hsla(0, 0, 1, 1);
        row.bg(ui::status_theme_ext::status_blue(theme));
    } else if (selected) {
        // White in both modes; the border marks it in light mode, where the page is
        // white too, and the text stays dark on it in dark mode.
        ink = gui::hsla(0, 0, 0.1f, 1);
        row.bg(gui::hsla(0, 0, 1, 1)).border_color(theme.colors.ring);
    }
    // Without an ink the row inherits the text colour of the view and the arrows keep the button's
    // own.
    if (ink)
        row.text_color(*ink);
    auto select = kit::select(action_select)
                      .id("interactive-rebase-row-action-" + n)
                      .w(gui::px(130))
                      .size(kit::ControlSize::Small);
    if (action == InteractiveRebaseAction::Drop)
        select.tone(ui::status_theme_ext::status_red(theme));
    // The buttons move the row only; the click goes no further, so the list's selection
    // stays where it was.
    auto mover = [view = view](std::size_t from, bool up) {
        // `from` is the position at the time of drawing. Should the rows have changed before the
        // click, the move functions still check it against the current rows.
        return [view, from, up](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
            window.stop_propagation();
            (void)view.update(app, [&](InteractiveRebaseTodoView& v, ViewContext& cx) {
                if (up)
                    v.move_row_up(from, cx);
                else
                    v.move_row_down(from, cx);
            });
        };
    };
    // The arrows are disabled at the two ends but keep their slots, so the summaries line up
    // across rows. The summary is the one part that shrinks and is cut when the row is narrow.
    return std::move(row)
        .child(gui::div().flex_none().w(gui::px(130)).child(std::move(select)))
        .child(
            arrow_button("interactive-rebase-row-up-" + n, "arrow-up", "Move up", index > 0, ink, mover(index, true)))
        .child(arrow_button("interactive-rebase-row-down-" + n, "arrow-down", "Move down", index + 1 < row_count, ink,
            mover(index, false)))
        .child(gui::div()
                   .id("interactive-rebase-row-summary-" + n)
                   .flex_1()
                   .min_w(gui::px(0))
                   .truncate()
                   .text_size(gui::rems(0.875f))
                   .child(short_id + "  " + summary));
}

} // namespace workspace::interactive_rebase_todo_view
