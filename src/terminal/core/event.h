#pragma once

// What the terminal state and its event loop report to the owner of a terminal.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

namespace terminal::core {

// The size of the pseudo-terminal's window: rows and columns in cells, cells in pixels.
struct WindowSize {
    std::uint16_t num_lines = 0;
    std::uint16_t num_cols = 0;
    std::uint16_t cell_width = 0;
    std::uint16_t cell_height = 0;

    bool operator==(const WindowSize&) const = default;
};

enum class ClipboardKind { Clipboard, Selection };

struct TitleEvent {
    std::string title;
};
struct ResetTitleEvent { };
// A program stored text in the clipboard (OSC 52).
struct ClipboardStoreEvent {
    ClipboardKind kind = ClipboardKind::Clipboard;
    std::string text;
};
// Bytes the terminal answers the program with (device reports and the like).
struct PtyWriteEvent {
    std::string text;
};
// The program asked for the text area's size in pixels; the reply needs the window size.
struct TextAreaSizeRequestEvent {
    std::function<std::string(WindowSize)> format;
};
// New output was parsed.
struct WakeupEvent { };
// The event loop stopped for a reason other than the child's exit.
struct ExitEvent { };
// The child process ended; `status` is the wait status.
struct ChildExitEvent {
    int status = 0;
};

using Event = std::variant<TitleEvent, ResetTitleEvent, ClipboardStoreEvent, PtyWriteEvent, TextAreaSizeRequestEvent,
    WakeupEvent, ExitEvent, ChildExitEvent>;

// Receives events on whichever thread raises them, often while the terminal lock is held:
// it must not take that lock.
using EventSink = std::function<void(Event)>;

} // namespace terminal::core
