#pragma once

// A login shell on a pseudo-terminal and the emulated screen of that shell: start it in a
// directory, poll what happened, copy the visible screen, send input, paste, resize,
// scroll back, and read or expand selections. All calls on the UI thread; none blocks on
// the shell (the shell's output is parsed on a thread of the session's own).

#include "platform/base/error.h"
#include "terminal/channel.h"
#include "terminal/core/cell.h"
#include "terminal/core/event.h"
#include "terminal/core/event_loop.h"
#include "terminal/core/term.h"
#include "terminal/mode.h"

#include <atomic>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace terminal::session {

// Grid size in cells and cell size in pixels.
struct TerminalSize {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    std::uint16_t cell_width = 0;
    std::uint16_t cell_height = 0;

    bool operator==(const TerminalSize&) const = default;
};

// A cell of the visible screen: row 0 is the top visible row.
struct TerminalPoint {
    std::size_t row = 0;
    std::size_t column = 0;

    bool operator==(const TerminalPoint&) const = default;
    auto operator<=>(const TerminalPoint&) const = default; // by row, then column
};

// Both ends included; `start` is not after `end`.
struct TerminalSelectionRange {
    TerminalPoint start;
    TerminalPoint end;

    bool operator==(const TerminalSelectionRange&) const = default;
};

enum class TerminalSelectionMode { Character = 0, Word = 1, Line = 2 };

struct SessionPollResult {
    std::vector<std::string> clipboard_stores; // texts programs put on the clipboard, in order
    bool needs_redraw = false;
};

struct TerminalCellSnapshot {
    std::size_t row = 0;
    std::size_t column = 0;
    char32_t character = U' ';
    core::CellColor foreground = core::NamedColor::Foreground;
    core::CellColor background = core::NamedColor::Background;
    std::optional<core::CellColor> underline_color;
    core::CellFlags flags = 0;
    std::shared_ptr<const std::string> hyperlink; // the link's URI

    bool operator==(const TerminalCellSnapshot&) const = default;
};

// One frame's copy of the visible screen. Spacer cells of wide characters are left out.
struct ScreenSnapshot {
    std::vector<TerminalCellSnapshot> cells; // row by row, left to right
    std::optional<std::string> title;
    std::optional<std::string> exit_message;
    std::int32_t cursor_row = 0; // viewport row; at or past `rows` when scrolled back
    std::size_t cursor_column = 0;
    std::optional<core::CursorShape> cursor_shape; // absent when the cursor row is negative
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t display_offset = 0;
    core::ColorOverrides colors {};
    TermMode mode = TermMode::Default;
};

using EventSender = Channel<core::Event>::Sender;

// Receives the terminal's events on whichever thread raises them. Answers to the program
// go straight to the event loop once it exists; everything else goes to the session's
// channel. Copies share the loop slot and the window size.
class TerminalListener {
public:
    TerminalListener(EventSender events, core::WindowSize window_size);

    void send_event(core::Event event) const;
    // True when the bytes were handed to the event loop.
    bool write_to_pty(std::string bytes) const;

    void set_pty_sender(core::LoopSender sender) const;
    void set_window_size(core::WindowSize size) const;

private:
    struct PtySlot {
        std::mutex mutex;
        std::optional<core::LoopSender> sender;
    };
    struct SizeSlot {
        std::mutex mutex;
        core::WindowSize size;
    };

    EventSender events_;
    std::shared_ptr<PtySlot> pty_sender_;
    std::shared_ptr<SizeSlot> window_size_;
};

class TerminalSession {
public:
    // Starts the user's login shell in `working_directory` with TERM=xterm-256color,
    // COLORTERM=truecolor and TERM_PROGRAM=Norla. Errors (the first message is the one to
    // show): "Working directory does not exist: {path}", "Failed to create PTY in {path}",
    // "Failed to create terminal event loop", each followed by its cause.
    static Result<TerminalSession> spawn(std::filesystem::path working_directory, TerminalSize size);

    TerminalSession(TerminalSession&&) noexcept = default;
    TerminalSession& operator=(TerminalSession&&) noexcept = default;
    // Tells the event loop to hang up on the shell; does not wait for it.
    ~TerminalSession();

    // History cells wrapped anew at each poll after a width change (bench/terminal
    // resize_bench measures a frame of a drag with a full history).
    static constexpr std::size_t kReflowCellsPerPoll = 100'000;

    // Applies what the terminal reported since the last poll, and wraps some of the
    // history anew after a width change (then it asks for a redraw). Never blocks on the
    // shell.
    SessionPollResult poll();
    // Called on the terminal's own thread when something happens that a poll would apply
    // (output, a title, the shell's exit) after a poll left nothing waiting; it must only
    // post work to the UI thread. Replaces the previous one.
    void set_on_event(std::function<void()> notify);
    // A width change still leaves history to wrap: polls have work without any event.
    bool reflow_pending() const { return reflow_pending_; }
    ScreenSnapshot snapshot() const;
    // Does nothing when `size` is the current size.
    void resize(TerminalSize size);
    // Positive scrolls up into history, negative back toward the live screen; clamped.
    void scroll_display(std::int32_t delta);
    // The text from one point to the other (in either order), clamped to the screen;
    // absent on an empty grid.
    std::optional<std::string> selection_text(TerminalSelectionRange range) const;
    // The range a word or line selection from `anchor` to `head` covers.
    std::optional<TerminalSelectionRange> selection_range_for_mode(
        TerminalPoint anchor, TerminalPoint head, TerminalSelectionMode mode) const;
    TermMode mode() const;
    // Sends pasted text; in bracketed paste mode wrapped in the paste markers and stripped of
    // ESC and control characters other than tab, CR and LF, so it cannot end the paste early.
    void paste(std::string_view text);
    // Sends bytes to the shell; empty input and input after the loop stopped are dropped.
    void send_text(std::string bytes);

    const std::filesystem::path& working_directory() const { return working_directory_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& exit_message() const { return exit_message_; }
    TerminalSize size() const { return size_; }

private:
    TerminalSession(Channel<core::Event>::Receiver events, core::LoopSender loop_sender, TerminalListener listener,
        std::filesystem::path working_directory, std::shared_ptr<core::LockedTerm> terminal, TerminalSize size);

    Channel<core::Event>::Receiver events_;
    core::LoopSender loop_sender_;
    TerminalListener listener_;
    std::filesystem::path working_directory_;
    std::optional<std::string> title_;
    std::optional<std::string> exit_message_;
    std::shared_ptr<core::LockedTerm> terminal_;
    TerminalSize size_;
    // A width change left history lines to wrap anew: each poll wraps some.
    bool reflow_pending_ = false;
};

// The window size the pseudo-terminal is told for a terminal size.
core::WindowSize window_size_of(TerminalSize size);

} // namespace terminal::session
