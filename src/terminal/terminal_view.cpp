/*
 * Runs a shell behind a view: key, pointer and wheel input becomes bytes for the shell or a local
 * selection, link or scroll action, and the shell's screen is shown through the copy in snapshot_.
 * An event from the session wakes the view on the UI thread; it polls, then keeps polling on a
 * timer until a poll finds nothing new. Link lookup and the check that a selection still holds
 * read snapshot_, not the session, so code that changes the screen refreshes the copy before it
 * notifies. A pointer press is tried as a Ctrl-click on a link, then as a report to a program in
 * mouse mode, then as a selection; Shift goes straight to the selection.
 */
#include "terminal/terminal_view.h"

#include "gui/clipboard.h"
#include "gui/div.h"
#include "gui/window.h"
#include "kit/theme.h"
#include "kit/tooltip.h"
#include "terminal/core/utf8.h"
#include "terminal/input.h"
#include "terminal/terminal_element.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace terminal::terminal_view {

namespace {

// Filled by position, so the order here must follow the fields of input::Modifiers.
input::Modifiers to_input(gui::Modifiers modifiers)
{
    return { modifiers.control, modifiers.alt, modifiers.shift, modifiers.platform, modifiers.function };
}

// The copy and paste chord: Ctrl is a control key in the terminal, so both take Shift too.
bool is_clipboard_chord(const gui::Modifiers& modifiers)
{
    return modifiers.control && modifiers.shift && !modifiers.alt;
}

// The link chord: Ctrl held without Shift.
bool is_link_chord(const gui::Modifiers& modifiers)
{
    return modifiers.control && !modifiers.shift;
}

// The button's code in a mouse report; without one, callers send nothing.
std::optional<std::uint8_t> press_code(gui::MouseButton button)
{
    switch (button) {
    case gui::MouseButton::Left:
        return input::kButtonLeft;
    case gui::MouseButton::Middle:
        return input::kButtonMiddle;
    case gui::MouseButton::Right:
        return input::kButtonRight;
    default:
        return std::nullopt; // navigation buttons are never reported
    }
}

// The value kept in last_reported_button_. No button becomes Motion, not None, so that a reported
// bare move differs from nothing reported.
ReportedButton reported(std::optional<gui::MouseButton> button)
{
    if (!button)
        return ReportedButton::Motion;
    switch (*button) {
    case gui::MouseButton::Left:
        return ReportedButton::Left;
    case gui::MouseButton::Right:
        return ReportedButton::Right;
    case gui::MouseButton::Middle:
        return ReportedButton::Middle;
    case gui::MouseButton::NavigateBack:
        return ReportedButton::NavigateBack;
    case gui::MouseButton::NavigateForward:
        return ReportedButton::NavigateForward;
    }
    return ReportedButton::None;
}

ScreenSnapshot empty_snapshot()
{
    return ScreenSnapshot {};
}

// Compares the spelling only, without asking the file system: "a/../b" and "b" differ, and so do a
// link and its target. Two unset paths are the same.
bool same_directory(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b)
{
    if (!a || !b)
        return !a && !b;
    // Component by component: "a/b/" and "a//b" name "a/b".
    auto components = [](const std::filesystem::path& path) {
        // Iterating "a/b/" ends with an empty part for the trailing slash; dropping it leaves a
        // and b.
        std::vector<std::filesystem::path> parts;
        for (const auto& part : path)
            if (!part.empty())
                parts.push_back(part);
        return parts;
    };
    return components(*a) == components(*b);
}

colors::Hsla from_gui(gui::Hsla color)
{
    return { color.h, color.s, color.l, color.a };
}

// Whether a binding of a kept action matches `keystroke` where the terminal is.
bool kept_by_app(const gui::Keystroke& keystroke, gui::Window& window, gui::App& app)
{
    // Without the global, or with no names in it, no key is kept and every control key goes to the
    // shell.
    const auto* kept = app.try_global<ActionsKeptFromShell>();
    if (!kept || kept->names.empty())
        return false;
    const auto stack = window.context_stack();
    for (const gui::KeyBinding* binding : app.keymap().matching(keystroke, stack))
        if (std::ranges::find(kept->names, binding->action->name()) != kept->names.end())
            return true;
    return false;
}

} // namespace

bool is_shell_control_key(const gui::Keystroke& keystroke)
{
    const auto& m = keystroke.modifiers;
    if (!m.control || m.alt || m.shift || m.platform || m.function || keystroke.key.size() != 1)
        return false;
    const char c = keystroke.key[0];
    return (c >= 'a' && c <= 'z') || std::string_view("@[\\]^_").find(c) != std::string_view::npos;
}

bool is_openable_link(std::string_view uri)
{
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme(uri.substr(0, colon));
    // The parameter is unsigned because std::tolower is undefined for negative values, which a
    // plain char above 127 can have.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Replaces four colours of the default palette and leaves the others. The background must be the
// colour that render() gives the surrounding boxes, because cells with the default background are
// not painted and show the box behind them.
colors::TerminalPalette palette_for_theme(gui::App& app)
{
    const auto& theme = kit::Theme::of(app);
    auto palette = colors::TerminalPalette::default_palette();
    palette.foreground = from_gui(theme.colors.foreground);
    palette.background = from_gui(theme.colors.sidebar);
    palette.cursor = from_gui(theme.colors.primary);
    // See-through, so that cell backgrounds painted before the selection still show.
    palette.selection = from_gui(theme.colors.selection.opacity(0.6f));
    return palette;
}

// Both ends are included and put in reading order: anchor (2, 5) and head (1, 3) give (1, 3) to
// (2, 5). Equal points give no range, so a plain click selects nothing.
std::optional<TerminalSelectionRange> character_range(TerminalPoint anchor, TerminalPoint head)
{
    if (anchor == head)
        return std::nullopt;
    return TerminalSelectionRange { std::min(anchor, head), std::max(anchor, head) };
}

// Writes the cells into a full grid of blanks, then reads the range out row by row. Blanks at a
// row's end are kept, and a column without a cell reads as a space. Points outside the screen are
// moved to its last row or column.
std::optional<std::string> selection_text_from_screen(const ScreenSnapshot& snapshot, TerminalSelectionRange range)
{
    if (snapshot.rows == 0 || snapshot.columns == 0)
        return std::nullopt;
    // The subtractions cannot wrap, as a screen with no rows or columns has already returned.
    auto clamp = [&](TerminalPoint point) {
        return TerminalPoint { std::min(point.row, snapshot.rows - 1), std::min(point.column, snapshot.columns - 1) };
    };
    TerminalPoint start = clamp(range.start);
    TerminalPoint end = clamp(range.end);
    if (end < start)
        std::swap(start, end);
    std::vector<char32_t> table(snapshot.rows * snapshot.columns, U' ');
    for (const auto& cell : snapshot.cells) {
        // A column past the end would otherwise be written into the next row, and a row past the
        // end outside the table.
        if (cell.row >= snapshot.rows || cell.column >= snapshot.columns)
            continue;
        table[cell.row * snapshot.columns + cell.column]
            = core::has_flag(cell.flags, core::CellFlag::Hidden) ? U' ' : cell.character;
    }
    std::u32string text;
    for (std::size_t row = start.row; row <= end.row; ++row) {
        // From (1, 3) to (3, 2) on ten columns: row 1 gives columns 3 to 9, row 2 gives 0 to 9 and
        // row 3 gives 0 to 2, with a line break between rows.
        const std::size_t first = row == start.row ? start.column : 0;
        const std::size_t last = row == end.row ? end.column : snapshot.columns - 1;
        for (std::size_t column = first; column <= last; ++column)
            text += table[row * snapshot.columns + column];
        if (row != end.row)
            text += U'\n';
    }
    std::string out;
    core::append_utf8(out, text);
    return out;
}

gui::Entity<TerminalView> TerminalView::create(gui::App& app, std::optional<std::filesystem::path> working_directory)
{
    auto entity = app.new_entity<TerminalView>([&](gui::Context<TerminalView>& cx) {
        TerminalView view(cx.focus_handle());
        // Set here because snapshot_ is read without a null check, and set_working_directory
        // returns early, before any refresh, when no directory is given.
        view.snapshot_ = std::make_shared<const ScreenSnapshot>(empty_snapshot());
        return view;
    });
    // The shell starts in a second step, once the entity exists, because the watch and the poll
    // timer need a weak handle to it.
    entity.update(app, [&](TerminalView& view, gui::Context<TerminalView>& cx) {
        view.set_working_directory(std::move(working_directory), cx);
    });
    return entity;
}

// Keeps at most one timer waiting: polling_ is set here and cleared when the timer fires.
void TerminalView::schedule_poll(gui::Context<TerminalView>& cx)
{
    if (polling_ || !session_)
        return;
    polling_ = true;
    poll_task_
        = gui::timer(kPollInterval).then(cx.weak_entity(), [](TerminalView& view, gui::Context<TerminalView>& cx) {
              // Cleared before anything else, or the schedule_poll below would take the timer for
              // still waiting and the chain would stop.
              view.polling_ = false;
              // A history still being wrapped keeps the polls coming even if the shell prints
              // nothing. When neither holds, the chain ends and the next event starts it again.
              const bool busy = view.poll_session(cx) || (view.session_ && view.session_->reflow_pending());
              if (busy)
                  view.schedule_poll(cx);
          });
}

// The first event after a quiet spell is shown at once; what follows it comes with the
// polls every kPollInterval, one screen copy each, until the shell is quiet again.
void TerminalView::on_session_event(gui::Context<TerminalView>& cx)
{
    // The timer already waiting will pick this event up.
    if (polling_)
        return;
    if (poll_session(cx))
        schedule_poll(cx);
}

// The session's thread posts a wake-up to the UI thread when an event arrives while none
// waits: the view sleeps while the shell is quiet instead of polling it.
void TerminalView::watch_session(gui::Context<TerminalView>& cx)
{
    if (!session_)
        return;
    // Shared, so the session's thread copies only a pointer; the weak handle and the app inside
    // are used when the posted call runs on the UI thread.
    auto wake = std::make_shared<const std::function<void()>>([weak = cx.weak_entity(), &app = cx.app()] {
        (void)weak.update(app, [](TerminalView& view, gui::Context<TerminalView>& cx) { view.on_session_event(cx); });
    });
    session_->set_on_event(
        [dispatcher = &cx.app().dispatcher(), wake] { dispatcher->post_foreground([wake] { (*wake)(); }); });
    // Whatever arrived before the watch was set raised no wake-up.
    schedule_poll(cx);
}

// Naming the same directory again leaves the running shell alone. Any other value replaces the
// shell, and an unset one ends with no session and an empty screen.
void TerminalView::set_working_directory(
    std::optional<std::filesystem::path> working_directory, gui::Context<TerminalView>& cx)
{
    if (same_directory(working_directory_, working_directory))
        return;
    working_directory_ = std::move(working_directory);
    start_error_.reset();
    clear_selection();
    drop_hyperlinks();
    last_reported_button_ = ReportedButton::None;
    scroll_remainder_ = 0;

    std::unique_ptr<TerminalSession> started;
    if (working_directory_) {
        // Starts at the last size sync_bounds stored. On failure session_ ends up null and the
        // message stays in start_error_.
        auto spawned = TerminalSession::spawn(*working_directory_, size_);
        if (spawned)
            started = std::make_unique<TerminalSession>(std::move(*spawned));
        else
            start_error_ = spawned.error().to_string();
    }
    // The new shell starts before the old one is told to end.
    session_ = std::move(started);
    // If polling_ stayed true from the old shell's timer, the schedule_poll inside watch_session
    // would do nothing for the new one.
    poll_task_ = {};
    polling_ = false;
    watch_session(cx);
    // Needed even without a new session, as it replaces the old shell's last screen with an empty
    // one.
    refresh_snapshot();
    cx.notify();
}

// Puts a new copy in place instead of editing the old one, so a holder of the earlier pointer
// keeps reading an unchanged screen.
void TerminalView::refresh_snapshot()
{
    snapshot_ = std::make_shared<const ScreenSnapshot>(session_ ? session_->snapshot() : empty_snapshot());
}

// Changes state only; callers notify. The anchor goes too, so a later Shift-click has nothing to
// extend.
void TerminalView::clear_selection()
{
    selection_anchor_.reset();
    selection_head_.reset();
    selection_range_.reset();
    selecting_ = false;
    selection_mode_ = TerminalSelectionMode::Character;
}

void TerminalView::drop_hyperlinks()
{
    hovered_hyperlink_.reset();
    pressed_hyperlink_.reset();
}

// Character mode needs only the two points. Word and line ends depend on the screen's text, so
// those modes ask the session and give nothing without one.
std::optional<TerminalSelectionRange> TerminalView::range_for(
    TerminalPoint anchor, TerminalPoint head, TerminalSelectionMode mode)
{
    if (mode == TerminalSelectionMode::Character)
        return character_range(anchor, head);
    if (!session_)
        return std::nullopt;
    return session_->selection_range_for_mode(anchor, head, mode);
}

// Takes what the session has gathered and returns whether there was anything, which callers use to
// decide whether to poll again. The selected text is read before the copy is replaced and compared
// with what the same place holds afterwards.
bool TerminalView::poll_session(gui::Context<TerminalView>& cx)
{
    if (!session_)
        return false;
    auto result = session_->poll();
    if (result.clipboard_stores.empty() && !result.needs_redraw)
        return false;
    for (const auto& text : result.clipboard_stores)
        cx.app().clipboard().write_text(text);
    // Clipboard text alone leaves the screen as it was, so the copy and the selection stay.
    if (!result.needs_redraw)
        return true;

    drop_hyperlinks();
    // A selection survives new output only while the characters under it stay the same.
    std::optional<std::string> kept_text;
    // Must run before refresh_snapshot, while snapshot_ still holds the characters the user
    // selected.
    if (selection_range_ && selection_anchor_ && selection_head_) {
        kept_text = selection_text_from_screen(*snapshot_, *selection_range_);
        if (kept_text && kept_text->empty())
            kept_text.reset();
    }
    const auto anchor = selection_anchor_;
    const auto head = selection_head_;
    const auto mode = selection_mode_;
    const bool selecting = selecting_;
    refresh_snapshot();
    if (!kept_text) {
        // A press that has not moved yet has an anchor but no range. It is left alone, so output
        // arriving between the press and the first move does not end the drag.
        if (selection_range_)
            clear_selection();
        cx.notify();
        return true;
    }
    // The clamp below subtracts 1 from both sizes, which would wrap at zero.
    if (snapshot_->rows == 0 || snapshot_->columns == 0) {
        clear_selection();
        cx.notify();
        return true;
    }
    auto clamp = [&](TerminalPoint point) {
        return TerminalPoint { std::min(point.row, snapshot_->rows - 1),
            std::min(point.column, snapshot_->columns - 1) };
    };
    selection_anchor_ = clamp(*anchor);
    selection_head_ = clamp(*head);
    selection_mode_ = mode;
    selecting_ = selecting;
    // Worked out again rather than reused, since new output can move the ends of a word or line.
    selection_range_ = range_for(*selection_anchor_, *selection_head_, mode);
    // If "foo" was selected in row 3 and the output scrolled by one line, row 3 now reads
    // something else and the selection goes.
    if (!selection_range_ || selection_text_from_screen(*snapshot_, *selection_range_) != kept_text)
        clear_selection();
    cx.notify();
    return true;
}

// Tries copy, then paste, then the shell. A key nobody here uses is left to propagate, so the
// app's own bindings can still take it.
void TerminalView::on_key_down(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<TerminalView>& cx)
{
    window.focus(focus_);
    const auto& keystroke = event.keystroke;
    // Without a selection the chord is not a copy and goes on to be encoded like any other key.
    if (is_clipboard_chord(keystroke.modifiers) && keystroke.key == "c" && selection_range_) {
        std::optional<std::string> text;
        // The session's own text comes first; the screen copy stands in when there is no session
        // or it returns nothing.
        if (session_)
            text = session_->selection_text(*selection_range_);
        if (!text || text->empty())
            text = selection_text_from_screen(*snapshot_, *selection_range_);
        if (text && !text->empty()) {
            cx.app().clipboard().write_text(*text);
            window.stop_propagation();
            return;
        }
    }
    if (is_clipboard_chord(keystroke.modifiers) && keystroke.key == "v") {
        if (auto text = cx.app().clipboard().read_text()) {
            clear_selection();
            if (session_) {
                session_->paste(*text);
                refresh_snapshot();
            }
            cx.notify();
        }
        // The chord is used up even when the clipboard holds no text, so it does not reach the
        // shell as a key.
        window.stop_propagation();
        return;
    }
    if (!session_)
        return;
    const input::Keystroke stroke { keystroke.key, keystroke.key_char, to_input(keystroke.modifiers) };
    // The encoder gets the mode as it is at this press, since the running program can change it at
    // any time.
    auto bytes = input::encode_key_down(stroke, session_->mode());
    if (!bytes)
        return;
    session_->send_text(std::move(*bytes));
    clear_selection();
    refresh_snapshot();
    cx.notify();
    window.stop_propagation();
}

// Takes the grid size measured by the element. The early return matters: a notify for an unchanged
// size would ask for another render, which measures again.
void TerminalView::sync_bounds(TerminalSize size, gui::Context<TerminalView>& cx)
{
    if (size == size_)
        return;
    // Stored even without a session, so that the next shell starts at this size.
    size_ = size;
    drop_hyperlinks();
    scroll_remainder_ = 0;
    if (!session_)
        return;
    session_->resize(size);
    // The selection's points are cells of the old grid and would cover other text in the new one.
    clear_selection();
    last_reported_button_ = ReportedButton::None;
    refresh_snapshot();
    // The history wraps anew over the next polls.
    if (session_->reflow_pending())
        schedule_poll(cx);
    cx.notify();
}

bool TerminalView::in_mouse_mode() const
{
    return session_ && has_any(session_->mode(), TermMode::MouseMode);
}

// Finds the cell by binary search in row and column order and returns a copy of its link, so the
// result outlives the next screen copy.
std::optional<std::string> TerminalView::hyperlink_at(TerminalPoint point) const
{
    if (point.row >= snapshot_->rows || point.column >= snapshot_->columns)
        return std::nullopt;
    // Cells are row by row, left to right, spacers of wide characters left out.
    const auto found = std::lower_bound(snapshot_->cells.begin(), snapshot_->cells.end(), point,
        [](const session::TerminalCellSnapshot& cell, TerminalPoint p) {
            return TerminalPoint { cell.row, cell.column } < p;
        });
    // The search gives the first cell at or after the point, so it must be checked: with a wide
    // character at column 2, asking for column 3 finds the cell at 4, and the answer is no link.
    if (found == snapshot_->cells.end() || found->row != point.row || found->column != point.column
        || !found->hyperlink)
        return std::nullopt;
    return *found->hyperlink;
}

// Starts one of three gestures: arming a link, a report to the program, or a selection. What it
// records decides how the following moves and the release are treated.
void TerminalView::handle_mouse_down(gui::MouseButton button, TerminalPoint point, int click_count,
    gui::Modifiers modifiers, gui::Context<TerminalView>& cx)
{
    pressed_hyperlink_.reset();
    // The link is only armed here; handle_mouse_up opens it if the release is still on it. Ctrl
    // pressed away from a link goes on to the program or the selection.
    if (button == gui::MouseButton::Left && is_link_chord(modifiers)) {
        if (auto link = hyperlink_at(point)) {
            last_reported_button_ = ReportedButton::None;
            pressed_hyperlink_ = std::move(link);
            cx.notify();
            return;
        }
    }
    // Holding Shift skips this block, which keeps selecting possible while a program has the
    // mouse.
    if (!modifiers.shift) {
        if (!session_) {
            clear_selection();
            last_reported_button_ = ReportedButton::None;
            return;
        }
        if (in_mouse_mode()) {
            clear_selection();
            const auto code = press_code(button);
            if (!code) {
                last_reported_button_ = ReportedButton::None;
                return;
            }
            auto bytes = input::encode_mouse_report(
                *code, true, point.row, point.column, to_input(modifiers), session_->mode());
            // Nothing was sent, so nothing is recorded, and the release will not be forwarded
            // either.
            if (!bytes) {
                last_reported_button_ = ReportedButton::None;
                return;
            }
            session_->send_text(std::move(*bytes));
            // The point and button let handle_mouse_move drop moves inside the same cell.
            last_reported_point_ = point;
            last_reported_button_ = reported(button);
            cx.notify();
            return;
        }
    }
    if (button != gui::MouseButton::Left)
        return;
    last_reported_button_ = ReportedButton::None;
    if (click_count >= 2) {
        // Two clicks select a word, three or more a line.
        const auto mode = click_count == 2 ? TerminalSelectionMode::Word : TerminalSelectionMode::Line;
        selection_anchor_ = point;
        selection_head_ = point;
        selection_mode_ = mode;
        selecting_ = true;
        // Both ends are the clicked cell, so the word or line under it is selected at once, before
        // any move.
        selection_range_ = range_for(point, point, mode);
    } else if (modifiers.shift && selection_anchor_) {
        // Shift extends from the anchor already set, and by characters even if that selection was
        // made by word or line.
        selection_head_ = point;
        selection_mode_ = TerminalSelectionMode::Character;
        selecting_ = true;
        selection_range_ = character_range(*selection_anchor_, point);
    } else {
        selection_anchor_ = point;
        selection_head_ = point;
        selection_mode_ = TerminalSelectionMode::Character;
        selecting_ = true;
        // No range yet: it appears when the pointer reaches another cell.
        selection_range_.reset();
    }
    cx.notify();
}

// Tells from the current state whether a move matters to handle_mouse_move. A selection drag
// counts whether or not the pointer is over the terminal, so it goes on outside; reports to a
// program are stricter.
bool TerminalView::should_handle_mouse_move(
    bool hovered, std::optional<gui::MouseButton> button, gui::Modifiers modifiers) const
{
    if (pressed_hyperlink_)
        return button == gui::MouseButton::Left;
    if (modifiers.shift)
        return selecting_;
    if (session_ && !in_mouse_mode())
        return selecting_;
    if (!session_)
        return false;
    const TermMode mode = session_->mode();
    const bool motion_reports = has_any(mode, TermMode::MouseDrag | TermMode::MouseMotion);
    const bool reportable = button && press_code(*button);
    if (hovered) {
        if (!motion_reports)
            return false;
        // Moves without a button are wanted only in MouseMotion mode; MouseDrag asks for moves
        // with one held.
        if (!button)
            return has_any(mode, TermMode::MouseMotion);
        return reportable;
    }
    // Away from the terminal only a drag whose press was reported goes on. A button pressed
    // elsewhere does not match last_reported_button_, so the program does not hear of it.
    return reportable && reported(button) == last_reported_button_ && motion_reports;
}

void TerminalView::handle_mouse_move(TerminalPoint point, std::optional<gui::MouseButton> button,
    gui::Modifiers modifiers, gui::Context<TerminalView>& cx)
{
    // Leaving the link, or moving without the left button, disarms it for good: coming back before
    // the release does not open it.
    if (pressed_hyperlink_) {
        if (button == gui::MouseButton::Left && hyperlink_at(point) == pressed_hyperlink_)
            return;
        pressed_hyperlink_.reset();
        cx.notify();
    }
    if (!modifiers.shift && (!session_ || in_mouse_mode())) {
        if (last_reported_button_ != ReportedButton::None && point == last_reported_point_
            && reported(button) == last_reported_button_)
            return; // the same cell with the same buttons: nothing new to report
        if (!session_)
            return;
        const TermMode mode = session_->mode();
        if (!has_any(mode, TermMode::MouseDrag | TermMode::MouseMotion))
            return;
        std::uint8_t code = 0;
        if (!button) {
            if (!has_any(mode, TermMode::MouseMotion))
                return;
            // 32 marks a move, as in the sum below, and 3 means no button: 32 + 3.
            code = 35;
        } else if (const auto pressed = press_code(*button)) {
            code = std::uint8_t(32 + *pressed);
        } else {
            return;
        }
        auto bytes = input::encode_mouse_report(code, true, point.row, point.column, to_input(modifiers), mode);
        // The last point is left as it was, so the next move in this cell tries again.
        if (!bytes)
            return;
        session_->send_text(std::move(*bytes));
        last_reported_point_ = point;
        last_reported_button_ = reported(button);
        cx.notify();
        return;
    }
    if (!selecting_)
        return;
    selection_head_ = point;
    // In word and line mode the range grows by whole words or lines. Back on the anchor in
    // character mode the range is empty again, yet the drag continues.
    selection_range_ = selection_anchor_ ? range_for(*selection_anchor_, point, selection_mode_) : std::nullopt;
    cx.notify();
}

// Ends the gesture the press began. The last reported button is cleared on every path, so
// should_forward_mouse_up has to be asked before this runs.
void TerminalView::handle_mouse_up(
    gui::MouseButton button, TerminalPoint point, gui::Modifiers modifiers, gui::Context<TerminalView>& cx)
{
    last_reported_button_ = ReportedButton::None;
    // The exchange disarms the link whatever happens next. It opens only if the left button is
    // released over the same link with Ctrl still held and no Shift; otherwise the release is
    // dropped, not reported.
    if (auto armed = std::exchange(pressed_hyperlink_, std::nullopt)) {
        if (button == gui::MouseButton::Left && is_link_chord(modifiers) && hyperlink_at(point) == armed)
            open_link(*armed, cx.app());
        return;
    }
    if (!modifiers.shift) {
        if (!session_)
            return;
        if (in_mouse_mode()) {
            const auto code = press_code(button);
            if (!code)
                return;
            auto bytes = input::encode_mouse_report(
                *code, false, point.row, point.column, to_input(modifiers), session_->mode());
            if (bytes) {
                session_->send_text(std::move(*bytes));
                cx.notify();
            }
            return;
        }
    }
    if (button != gui::MouseButton::Left || !selecting_)
        return;
    selection_head_ = point;
    // Only the drag ends; the range stays, ready to be copied.
    selecting_ = false;
    selection_range_ = selection_anchor_ ? range_for(*selection_anchor_, point, selection_mode_) : std::nullopt;
    // A click without a move leaves no range, and its anchor is dropped too, so a later
    // Shift-click starts afresh there instead of extending from it.
    if (!selection_range_)
        clear_selection();
    cx.notify();
}

// Lets a release through only when its press was taken here: by a link, a selection or a report.
bool TerminalView::should_forward_mouse_up(gui::MouseButton button, gui::Modifiers modifiers) const
{
    if (pressed_hyperlink_)
        return button == gui::MouseButton::Left;
    if (modifiers.shift || (session_ && !in_mouse_mode()))
        return button == gui::MouseButton::Left && selecting_;
    // After a reported bare move the last button is Motion, which no real button maps to, so a
    // release then is not forwarded.
    return last_reported_button_ != ReportedButton::None && reported(button) == last_reported_button_;
}

void TerminalView::open_link(const std::string& uri, gui::App& app) const
{
    // Program output can name any scheme, the program's own sign-in callback included.
    if (!is_openable_link(uri))
        return;
    app.open_url(uri);
}

// An empty point means no link is under the pointer. Links are compared by their text, so moving
// along one link asks for no new render.
void TerminalView::update_hovered_hyperlink(std::optional<TerminalPoint> point, gui::Context<TerminalView>& cx)
{
    auto link = point ? hyperlink_at(*point) : std::nullopt;
    if (link == hovered_hyperlink_)
        return;
    hovered_hyperlink_ = std::move(link);
    cx.notify();
}

// Adds wheel movement up to whole lines and carries the rest over to the next event. The lines go
// to the program if the encoder gives bytes for them; otherwise the view scrolls its own history.
void TerminalView::handle_scroll(
    const gui::ScrollWheelEvent& event, TerminalPoint point, gui::Context<TerminalView>& cx)
{
    if (event.touch_phase == gui::TouchPhase::Started) {
        scroll_remainder_ = 0;
        return;
    }
    if (event.touch_phase == gui::TouchPhase::Ended)
        return;
    // At least 1, because the sums below divide by it.
    const float line_height = std::max<float>(1, size_.cell_height);
    float delta = event.delta.delta.y;
    if (event.delta.unit == gui::ScrollDelta::Unit::Lines)
        delta *= line_height;
    // With lines of 16 and two moves of 10, the first sum is 10, giving no line and a rest of 10;
    // the second is 20, giving one line and a rest of 4.
    const float sum = delta + scroll_remainder_;
    const float whole = std::trunc(sum / line_height);
    std::int32_t lines = 0;
    if (!std::isnan(whole)) {
        // Converting a float outside the integer's range is undefined, so huge values are capped
        // before the cast.
        lines = whole >= float(std::numeric_limits<std::int32_t>::max()) ? std::numeric_limits<std::int32_t>::max()
            : whole <= float(std::numeric_limits<std::int32_t>::min())   ? std::numeric_limits<std::int32_t>::min()
                                                                         : std::int32_t(whole);
    }
    // Like trunc, fmod works towards zero: a sum of -20 gives -1 line and a rest of -4, so both
    // directions behave alike.
    scroll_remainder_ = std::isnan(sum) ? 0 : std::fmod(sum, line_height);
    // The rest is already stored, so moves too small for a line still add up.
    if (lines == 0 || !session_)
        return;
    if (auto bytes
        = input::encode_scroll(lines, point.row, point.column, to_input(event.modifiers), session_->mode())) {
        session_->send_text(std::move(*bytes));
    } else {
        session_->scroll_display(lines);
        refresh_snapshot();
    }
    // The selection is kept in screen cells, and other text may now lie under them.
    clear_selection();
    hovered_hyperlink_.reset();
    cx.notify();
}

gui::AnyElement TerminalView::render(gui::Window& window, gui::Context<TerminalView>& cx)
{
    const auto& theme = kit::Theme::of(cx.app());
    const bool focused = window.focused() == std::optional(focus_.id());
    // Made once and handed to each new element: the element lives for one render, while the rows
    // already set have to last from frame to frame.
    if (!row_cache_)
        row_cache_ = std::make_shared<terminal_element::RowCache>();
    // The key handlers keep only this weak handle, so they do not hold the view alive.
    auto weak = cx.weak_entity();
    auto screen = gui::div()
                      .id("terminal-screen")
                      .size_full()
                      .overflow_hidden()
                      .bg(theme.colors.sidebar)
                      .child(gui::div()
                                 .size_full()
                                 .overflow_hidden()
                                 .font_family(theme.mono_font_family)
                                 .text_size(gui::rems(0.875f))
                                 .text_color(theme.colors.foreground)
                                 .child(terminal_element::TerminalElement(
                                     cx.entity(), palette_for_theme(cx.app()), focused, row_cache_)));
    // Shows the link's real target, which the program may have put under different text.
    if (hovered_hyperlink_)
        screen.tooltip(kit::tooltip(*hovered_hyperlink_));
    return gui::div()
        .id("terminal-scaffold")
        .size_full()
        .bg(theme.colors.sidebar)
        .track_focus(focus_)
        .on_mouse_down(gui::MouseButton::Left,
            [focus = focus_](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.focus(focus); })
        // Before the app's bindings: the shell's line editing (Ctrl+Y, Ctrl+U, Ctrl+R, …)
        // must not run the app's commands bound to the same keys.
        .capture_key_down([weak](const gui::KeyDownEvent& event, gui::Window& window, gui::App& app) {
            // Kept keys and keys that are not shell control keys return here without being
            // stopped, so they go on to the bindings and then to the handler below.
            if (!is_shell_control_key(event.keystroke) || kept_by_app(event.keystroke, window, app))
                return;
            (void)weak.update(
                app, [&](TerminalView& view, gui::Context<TerminalView>& cx) { view.on_key_down(event, window, cx); });
            // Stopped even if on_key_down did nothing, as it does without a session; otherwise the
            // key would go on to the app's bindings and reach on_key_down a second time.
            window.stop_propagation();
        })
        .on_key_down([weak](const gui::KeyDownEvent& event, gui::Window& window, gui::App& app) {
            (void)weak.update(
                app, [&](TerminalView& view, gui::Context<TerminalView>& cx) { view.on_key_down(event, window, cx); });
        })
        .child(std::move(screen));
}

} // namespace terminal::terminal_view
