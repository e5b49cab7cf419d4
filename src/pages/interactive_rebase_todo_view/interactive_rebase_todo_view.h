#pragma once

// The editor of an interactive rebase: one row per commit the rebase rewrites, each with
// an action (pick, squash, fixup, drop) and a place in the order. The owner (the Git
// page) creates it with the commits the git layer lists for the target, shows it, and
// gets the edited todo back through `on_submit`, or a Cancel through `on_cancel`. The
// view runs no git operation and never closes itself.
//
// Keys, while the rows list has the keyboard: p, s, f, d set the selected row's action;
// space toggles move mode, in which each step of the selection up or down carries the
// moving row along; escape leaves move mode.

#include "git/interactive_rebase.h"
#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_events.h"
#include "gui/subscription.h"
#include "gui/window.h"
#include "kit/list.h"
#include "kit/select.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {
struct Theme;
}

namespace workspace::interactive_rebase_todo_view {

using git::interactive_rebase::InteractiveRebaseAction;
using git::interactive_rebase::InteractiveRebaseCommit;
using git::interactive_rebase::InteractiveRebaseTarget;
using git::interactive_rebase::InteractiveRebaseTodoEntry;

inline constexpr std::string_view kAtLeastOneCommit = "At least one commit must stay in the interactive rebase todo.";
inline constexpr std::string_view kFirstMustPick = "The first non-dropped commit must use pick.";

// One option of a row's action select.
struct InteractiveRebaseActionOption {
    InteractiveRebaseAction action;
    std::string_view label;
};
inline constexpr std::array<InteractiveRebaseActionOption, 4> kActionOptions { {
    { InteractiveRebaseAction::Pick, "pick" },
    { InteractiveRebaseAction::Squash, "squash" },
    { InteractiveRebaseAction::Fixup, "fixup" },
    { InteractiveRebaseAction::Drop, "drop" },
} };

std::string_view action_label(InteractiveRebaseAction action);
std::optional<InteractiveRebaseAction> action_from_label(std::string_view label);

// Why the actions, in todo order, cannot be started; none when they can.
std::optional<std::string> validate_todo(const std::vector<InteractiveRebaseAction>& actions);

// The view's title for the target.
std::string todo_title(const InteractiveRebaseTarget& target);

struct InteractiveRebaseRow {
    InteractiveRebaseCommit commit;
    gui::Entity<kit::SelectState> action_select;
    InteractiveRebaseAction action = InteractiveRebaseAction::Pick;
};

// Returns none when the owner took the todo (it then closes the view), else the text the
// view shows.
using SubmitCallback = std::function<std::optional<std::string>(
    const InteractiveRebaseTarget&, std::vector<InteractiveRebaseTodoEntry>, gui::Window&, gui::App&)>;
using CancelCallback = std::function<void(gui::Window&, gui::App&)>;

class InteractiveRebaseTodoView {
public:
    // `commits` oldest first, as the git layer lists them: the first row is applied first.
    static gui::Entity<InteractiveRebaseTodoView> create(InteractiveRebaseTarget target,
        std::vector<InteractiveRebaseCommit> commits, SubmitCallback on_submit, CancelCallback on_cancel,
        gui::Window& window, gui::App& app);

    gui::AnyElement render(gui::Window& window, gui::Context<InteractiveRebaseTodoView>& cx);
    [[nodiscard]] const gui::FocusHandle& focus_handle() const { return focus_; }
    // Puts the keyboard on the rows, where the view's keys work.
    void focus_rows(gui::Window& window, gui::App& app) const;

    // Whether the key was the view's (it then goes no further), also when it changed nothing.
    bool on_key_down(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<InteractiveRebaseTodoView>& cx);
    // The rows list moved its selection to `row` (keys or a click).
    void on_rows_list_select(std::size_t row, gui::Window& window, gui::Context<InteractiveRebaseTodoView>& cx);
    // The row's new index.
    std::size_t move_row_down(std::size_t row, gui::Context<InteractiveRebaseTodoView>& cx);
    void move_row_up(std::size_t row, gui::Context<InteractiveRebaseTodoView>& cx);
    void set_row_action(std::size_t row, InteractiveRebaseAction action, gui::Context<InteractiveRebaseTodoView>& cx);
    // The Start button: validates and hands the todo to the owner.
    void submit(gui::Window& window, gui::Context<InteractiveRebaseTodoView>& cx);

    [[nodiscard]] const std::vector<InteractiveRebaseRow>& rows() const { return rows_; }
    [[nodiscard]] std::optional<std::size_t> moving_row() const { return moving_row_; }
    [[nodiscard]] std::optional<std::size_t> selected_row() const { return selected_row_; }
    [[nodiscard]] const InteractiveRebaseTarget& target() const { return target_; }
    [[nodiscard]] const std::optional<std::string>& error() const { return error_; }
    [[nodiscard]] const gui::Entity<kit::ListState>& list_state() const { return list_state_; }
    [[nodiscard]] std::optional<std::string> validation() const;
    // What the message line shows: the last refusal, else the validation's text.
    [[nodiscard]] std::optional<std::string> message() const;
    [[nodiscard]] std::vector<InteractiveRebaseTodoEntry> todo_entries() const;

private:
    InteractiveRebaseTodoView(InteractiveRebaseTarget target, gui::Entity<kit::ListState> list_state,
        SubmitCallback on_submit, CancelCallback on_cancel)
        : target_(std::move(target))
        , list_state_(std::move(list_state))
        , on_submit_(std::move(on_submit))
        , on_cancel_(std::move(on_cancel))
    {
    }

    void on_select_confirm(const gui::Entity<kit::SelectState>& select, InteractiveRebaseAction action,
        gui::Context<InteractiveRebaseTodoView>& cx);
    void swap_rows(std::size_t upper, gui::Context<InteractiveRebaseTodoView>& cx);
    void select_list_row(std::size_t row, gui::Window& window, gui::App& app);
    gui::AnyElement render_header(const kit::Theme& theme) const;
    gui::AnyElement render_footer(gui::Context<InteractiveRebaseTodoView>& cx) const;

    std::optional<std::size_t> moving_row_;
    std::optional<std::size_t> selected_row_;
    InteractiveRebaseTarget target_;
    std::optional<std::string> error_;
    std::vector<InteractiveRebaseRow> rows_;
    std::vector<gui::Subscription> subscriptions_;
    gui::FocusHandle focus_ = gui::FocusHandle::create();
    gui::Entity<kit::ListState> list_state_;
    SubmitCallback on_submit_;
    CancelCallback on_cancel_;
    gui::WindowId window_id_ = 0;
};

// The rows list's delegate: reads everything from the view at the moment it is asked.
class InteractiveRebaseTodoListDelegate : public kit::ListDelegate {
public:
    explicit InteractiveRebaseTodoListDelegate(gui::WeakEntity<InteractiveRebaseTodoView> view)
        : view_(std::move(view))
    {
    }
    std::size_t row_count(gui::App& app) const;
    std::size_t items_count(std::size_t section, gui::App& app) const override;
    gui::AnyElement render_item(kit::IndexPath index, gui::Window& window, kit::ListContext& cx) override;
    gui::AnyElement render_empty(gui::Window& window, kit::ListContext& cx) override;

private:
    gui::WeakEntity<InteractiveRebaseTodoView> view_;
};

// One drawn row.
struct InteractiveRebaseTodoListItem {
    std::string short_id;
    std::string summary;
    gui::Entity<kit::SelectState> action_select;
    gui::WeakEntity<InteractiveRebaseTodoView> view;
    std::size_t index = 0;
    std::size_t row_count = 0;
    bool selected = false;
    bool moving = false;
    InteractiveRebaseAction action = InteractiveRebaseAction::Pick;

    gui::AnyElement into_element() &&;
};

} // namespace workspace::interactive_rebase_todo_view
