#pragma once

// The terminal as a UI entity: owns one shell session for a working directory, keeps the
// screen copy that is drawn, turns keys, mouse and wheel into bytes for the shell or into
// a local selection, moves text between the selection, the shell and the clipboard, and
// polls the session while it has something to show: at once when the shell's thread
// reports an event, then every 16 ms until a poll finds nothing. UI thread only.
//
// A host creates one view with `TerminalView::create`, embeds it with `gui::view(entity)`
// wherever it wants the terminal (it takes the whole space it is given), and passes the
// current working directory on every render through `set_working_directory`: a shell is
// started, replaced or stopped only when that directory changes.

#include "gui/app.h"
#include "gui/element.h"
#include "gui/focus.h"
#include "gui/input_events.h"
#include "gui/task.h"
#include "terminal/colors.h"
#include "terminal/session.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gui {
class Window;
}

namespace terminal::terminal_element {
class RowCache;
}

namespace terminal::terminal_view {

using session::ScreenSnapshot;
using session::TerminalPoint;
using session::TerminalSelectionMode;
using session::TerminalSelectionRange;
using session::TerminalSession;
using session::TerminalSize;

// The button state of the last mouse report sent to the shell.
enum class ReportedButton { None, Motion, Left, Right, Middle, NavigateBack, NavigateForward };

// How long the view waits between polls of its session while it prints. A poll copies at
// most one screen, however much the program printed since the last one, so flooding output
// never keeps a frame from being drawn or input from being handled.
inline constexpr auto kPollInterval = std::chrono::milliseconds(16);

// The actions whose keys stay the app's while the terminal has focus, even where the
// shell reads the key as a control character (a global the workspace installs: the
// terminal's own toggle). Every other Ctrl+letter goes to the shell, whatever is bound.
struct ActionsKeptFromShell {
    std::vector<std::string> names;
};

// Whether the shell reads `keystroke` as a control character: Ctrl with a letter or one of
// @ [ \ ] ^ _, and no other modifier.
bool is_shell_control_key(const gui::Keystroke& keystroke);

class TerminalView {
public:
    // Creates the view and, when a directory is given, starts its shell at once.
    static gui::Entity<TerminalView> create(gui::App& app, std::optional<std::filesystem::path> working_directory);

    // Cheap when nothing changed; directories are compared component by component.
    void set_working_directory(std::optional<std::filesystem::path> working_directory, gui::Context<TerminalView>& cx);
    gui::AnyElement render(gui::Window& window, gui::Context<TerminalView>& cx);
    gui::FocusHandle focus_handle() const { return focus_; }
    void on_key_down(const gui::KeyDownEvent& event, gui::Window& window, gui::Context<TerminalView>& cx);
    // The grid size the element measured; resizes the session when it changed.
    void sync_bounds(TerminalSize size, gui::Context<TerminalView>& cx);
    // Applies what the session reported; true when anything was.
    bool poll_session(gui::Context<TerminalView>& cx);
    // Whether a poll is due: false while the shell is quiet (or there is none).
    bool polling() const { return polling_; }

    // Pointer input, from the element; points are viewport cells.
    void handle_mouse_down(gui::MouseButton button, TerminalPoint point, int click_count, gui::Modifiers modifiers,
        gui::Context<TerminalView>& cx);
    bool should_handle_mouse_move(bool hovered, std::optional<gui::MouseButton> button, gui::Modifiers modifiers) const;
    void handle_mouse_move(TerminalPoint point, std::optional<gui::MouseButton> button, gui::Modifiers modifiers,
        gui::Context<TerminalView>& cx);
    void handle_mouse_up(
        gui::MouseButton button, TerminalPoint point, gui::Modifiers modifiers, gui::Context<TerminalView>& cx);
    void update_hovered_hyperlink(std::optional<TerminalPoint> point, gui::Context<TerminalView>& cx);
    void handle_scroll(const gui::ScrollWheelEvent& event, TerminalPoint point, gui::Context<TerminalView>& cx);
    // Whether the element forwards a release of `button` (see the element).
    bool should_forward_mouse_up(gui::MouseButton button, gui::Modifiers modifiers) const;

    // What the element draws and tests read.
    const ScreenSnapshot& snapshot() const { return *snapshot_; }
    // The same copy, shared: a frame keeps it without copying the screen again.
    std::shared_ptr<const ScreenSnapshot> shared_snapshot() const { return snapshot_; }
    const std::optional<TerminalSelectionRange>& selection_range() const { return selection_range_; }
    const std::optional<std::string>& hovered_hyperlink() const { return hovered_hyperlink_; }
    const std::optional<std::string>& pressed_hyperlink() const { return pressed_hyperlink_; }
    bool selecting() const { return selecting_; }
    ReportedButton last_reported_button() const { return last_reported_button_; }
    float scroll_remainder() const { return scroll_remainder_; }
    TerminalSize size() const { return size_; }
    bool has_session() const { return session_ != nullptr; }
    TerminalSession* session() { return session_.get(); }
    const std::optional<std::string>& start_error() const { return start_error_; }
    const std::optional<std::filesystem::path>& working_directory() const { return working_directory_; }

private:
    explicit TerminalView(gui::FocusHandle focus)
        : focus_(std::move(focus))
    {
    }

    // Polls after kPollInterval, and again while polls find something; nothing when a
    // poll is already due.
    void schedule_poll(gui::Context<TerminalView>& cx);
    void on_session_event(gui::Context<TerminalView>& cx);
    void watch_session(gui::Context<TerminalView>& cx);
    void refresh_snapshot();
    void clear_selection();
    void drop_hyperlinks();
    std::optional<TerminalSelectionRange> range_for(
        TerminalPoint anchor, TerminalPoint head, TerminalSelectionMode mode);
    bool in_mouse_mode() const;
    std::optional<std::string> hyperlink_at(TerminalPoint point) const;
    void open_link(const std::string& uri, gui::App& app) const;

    gui::FocusHandle focus_;
    std::unique_ptr<TerminalSession> session_;
    std::shared_ptr<const ScreenSnapshot> snapshot_ = std::make_shared<const ScreenSnapshot>();
    // The rows the element set in the frames before, kept across renders.
    std::shared_ptr<terminal_element::RowCache> row_cache_;
    std::optional<std::filesystem::path> working_directory_;
    std::optional<std::string> start_error_;
    gui::Task<void> poll_task_;
    bool polling_ = false;
    TerminalSize size_ { 120, 32, 8, 16 };
    std::optional<TerminalPoint> selection_anchor_;
    std::optional<TerminalPoint> selection_head_;
    std::optional<TerminalSelectionRange> selection_range_;
    TerminalSelectionMode selection_mode_ = TerminalSelectionMode::Character;
    bool selecting_ = false;
    std::optional<std::string> hovered_hyperlink_;
    std::optional<std::string> pressed_hyperlink_;
    TerminalPoint last_reported_point_;
    ReportedButton last_reported_button_ = ReportedButton::None;
    float scroll_remainder_ = 0;
};

// The text of `range` on `snapshot`: rows joined by "\n", blanks and hidden cells as
// spaces, nothing trimmed; absent on an empty snapshot.
std::optional<std::string> selection_text_from_screen(const ScreenSnapshot& snapshot, TerminalSelectionRange range);

// The selection of a Character gesture from `anchor` to `head`: absent when both are the
// same cell; otherwise from the earlier point to the later one.
std::optional<TerminalSelectionRange> character_range(TerminalPoint anchor, TerminalPoint head);

// Whether a link of program output may be opened: http, https and mailto only.
bool is_openable_link(std::string_view uri);

// The palette the view paints with: the built-in one with the theme's foreground,
// background (the sidebar colour), cursor (primary) and selection colours.
colors::TerminalPalette palette_for_theme(gui::App& app);

} // namespace terminal::terminal_view
