/*
 * Runs a shell on a pseudo-terminal and gives the UI a handle to poll, draw, resize, select from
 * and write to. Spawning joins a locked terminal model, the PTY and an event loop through one
 * sink: replies the terminal owes to the program go straight to the loop, and other events wait in
 * a channel until poll drains them. Grid access takes the terminal lock, but the title, exit
 * message, size and reflow flag are plain members of the session, so its methods must not run
 * concurrently with one another. Input and size changes reach the PTY as messages to the loop.
 */
#include "terminal/session.h"

#include <algorithm>

#include <fmt/format.h>

namespace terminal::session {

namespace {

// Atomic so that sessions spawned from different threads still get distinct ids; the first one
// gets 1.
std::atomic<std::uint64_t> NEXT_WINDOW_ID { 1 };

constexpr std::size_t kScrollbackLines = 20000;

// Merges several lambdas into one visitor for std::visit. The visitor must accept each alternative
// of the event variant, so a new event type without a handler in poll fails to compile.
template<typename... Handlers> struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// Reads a POSIX wait status: the low seven bits hold the signal and the next byte the exit code. A
// status of 256 gives code 1, and 9 takes the signal branch, which shows no number.
std::string exit_message_for(int status)
{
    if ((status & 0x7f) != 0)
        return "Shell exited."; // ended by a signal
    return fmt::format("Shell exited with code {}.", (status >> 8) & 0xff);
}

// Pasted text must not be able to end bracketed paste or smuggle control sequences.
std::string sanitize_bracketed_paste(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there,
        // compare below 0x20 and be dropped from the text.
        const auto byte = static_cast<unsigned char>(c);
        // Without its ESC byte a pasted ESC[201~ arrives as the plain text "[201~". Tab, carriage
        // return and line feed stay because they are ordinary parts of pasted text.
        if (byte < 0x20 && c != '\t' && c != '\r' && c != '\n')
            continue;
        out += c;
    }
    return out;
}

core::SelectionKind selection_kind(TerminalSelectionMode mode)
{
    switch (mode) {
    case TerminalSelectionMode::Character:
        return core::SelectionKind::Simple;
    case TerminalSelectionMode::Word:
        return core::SelectionKind::Semantic;
    case TerminalSelectionMode::Line:
        return core::SelectionKind::Lines;
    }
    // Reached only by a value outside the enumerators; it falls back to plain character selection.
    return core::SelectionKind::Simple;
}

// A viewport point clamped to the grid, as a grid point.
core::GridPoint to_grid(TerminalPoint point, const core::Term& term)
{
    // Needs a terminal with at least one row and one column, since 0 - 1 turned into size_t would
    // be a huge bound. Callers check this first, and hold the lock so that the size cannot change
    // in between.
    const auto row = std::min<std::size_t>(point.row, std::size_t(term.screen_lines() - 1));
    const auto column = std::min<std::size_t>(point.column, std::size_t(term.columns() - 1));
    return { int(row) - term.display_offset(), int(column) };
}

} // namespace

// Rows come first here, whereas the terminal's constructor and resize take columns first; take
// care when passing sizes around.
core::WindowSize window_size_of(TerminalSize size)
{
    return { size.rows, size.columns, size.cell_width, size.cell_height };
}

// The sender and the size live in shared slots, so copies of a listener see later updates. The
// sink in spawn relies on this: it captures its copy before the PTY sender exists.
TerminalListener::TerminalListener(EventSender events, core::WindowSize window_size)
    : events_(std::move(events))
    , pty_sender_(std::make_shared<PtySlot>())
    , window_size_(std::make_shared<SizeSlot>())
{
    window_size_->size = window_size;
}

// Answers the terminal's own requests at once, without waiting for the UI to poll. If no sender is
// set yet or the send fails, the event goes into the channel and poll sends the reply.
void TerminalListener::send_event(core::Event event) const
{
    if (auto* write = std::get_if<core::PtyWriteEvent>(&event)) {
        // The text is copied and not moved, because the event must still be whole if the write
        // fails and it is forwarded below.
        if (write_to_pty(write->text))
            return;
    } else if (auto* request = std::get_if<core::TextAreaSizeRequestEvent>(&event)) {
        core::WindowSize size;
        {
            // The size is copied under the lock, and the reply is formatted and sent after the
            // lock is released.
            std::lock_guard lock(window_size_->mutex);
            size = window_size_->size;
        }
        if (write_to_pty(request->format(size)))
            return;
    }
    events_.send(std::move(event)); // dropped when the session is gone
}

bool TerminalListener::write_to_pty(std::string bytes) const
{
    std::optional<core::LoopSender> sender;
    {
        std::lock_guard lock(pty_sender_->mutex);
        // Copying the sender out keeps the mutex free during the send, so a slow send does not
        // hold up set_pty_sender or other writers.
        sender = pty_sender_->sender;
    }
    if (!sender)
        return false;
    return sender->send(core::InputMessage { std::move(bytes) });
}

void TerminalListener::set_pty_sender(core::LoopSender sender) const
{
    std::lock_guard lock(pty_sender_->mutex);
    pty_sender_->sender = std::move(sender);
}

void TerminalListener::set_window_size(core::WindowSize size) const
{
    std::lock_guard lock(window_size_->mutex);
    window_size_->size = size;
}

// Builds the session from the inside out: channel, listener, terminal, PTY, then event loop. An
// early return leaves no loop running, as the loop is started only after every step that can fail.
Result<TerminalSession> TerminalSession::spawn(std::filesystem::path working_directory, TerminalSize size)
{
    std::error_code error;
    // The overload with an error code does not throw for file system errors; a path that cannot be
    // examined counts as missing.
    if (!std::filesystem::exists(working_directory, error))
        return platform::fail(fmt::format("Working directory does not exist: {}", working_directory.string()));

    const core::Config config { .scrollback_lines = kScrollbackLines };
    auto [event_sender, event_receiver] = Channel<core::Event>::make();
    TerminalListener listener(event_sender, window_size_of(size));
    // Captures the listener by value, so the sink stays usable after spawn returns and the local
    // listener has been moved away.
    auto sink = [listener](core::Event event) { listener.send_event(std::move(event)); };
    auto terminal = std::make_shared<core::LockedTerm>(config, size.columns, size.rows, sink);

    const std::uint64_t window_id = NEXT_WINDOW_ID.fetch_add(1);
    core::SpawnOptions options;
    options.working_directory = working_directory;
    // Programs look up key sequences and colours by TERM, so the name must match the xterm
    // conventions that the input encoders follow.
    options.env = { { "TERM", "xterm-256color" }, { "COLORTERM", "truecolor" }, { "TERM_PROGRAM", "Norla" } };
    auto pty = core::Pty::spawn(options, window_size_of(size), window_id);
    if (!pty) {
        return std::unexpected(
            std::move(pty).error().context(fmt::format("Failed to create PTY in {}", working_directory.string())));
    }

    auto loop = core::EventLoop::create(terminal, sink, std::move(*pty));
    if (!loop)
        return std::unexpected(std::move(loop).error().context("Failed to create terminal event loop"));
    auto loop_sender = loop->channel();
    // Set before the loop starts, so that replies to the shell's first queries can go directly to
    // the PTY.
    listener.set_pty_sender(loop_sender);
    std::move(*loop).spawn();

    return TerminalSession(std::move(event_receiver), std::move(loop_sender), std::move(listener),
        std::move(working_directory), std::move(terminal), size);
}

TerminalSession::TerminalSession(Channel<core::Event>::Receiver events, core::LoopSender loop_sender,
    TerminalListener listener, std::filesystem::path working_directory, std::shared_ptr<core::LockedTerm> terminal,
    TerminalSize size)
    : events_(std::move(events))
    , loop_sender_(std::move(loop_sender))
    , listener_(std::move(listener))
    , working_directory_(std::move(working_directory))
    , terminal_(std::move(terminal))
    , size_(size)
{
}

TerminalSession::~TerminalSession()
{
    loop_sender_.send(core::ShutdownMessage {});
}

// Handles all waiting events and then does one bounded slice of reflow work. It has to be called
// again while a reflow is pending, even if no new event arrives.
SessionPollResult TerminalSession::poll()
{
    SessionPollResult result;
    while (auto event = events_.try_receive()) {
        std::visit(Overloaded {
                       [&](core::TitleEvent& e) {
                           title_ = std::move(e.title);
                           result.needs_redraw = true;
                       },
                       [&](core::ResetTitleEvent&) {
                           title_.reset();
                           result.needs_redraw = true;
                       },
                       [&](core::ClipboardStoreEvent& e) { result.clipboard_stores.push_back(std::move(e.text)); },
                       [&](core::PtyWriteEvent& e) { send_text(std::move(e.text)); },
                       [&](core::TextAreaSizeRequestEvent& e) { send_text(e.format(window_size_of(size_))); },
                       [&](core::WakeupEvent&) { result.needs_redraw = true; },
                       [&](core::ExitEvent&) {
                           exit_message_ = "Terminal shutdown requested.";
                           result.needs_redraw = true;
                       },
                       [&](core::ChildExitEvent& e) {
                           exit_message_ = exit_message_for(e.status);
                           result.needs_redraw = true;
                       },
                   },
            *event);
    }
    if (reflow_pending_) {
        auto term = terminal_->lock();
        // The budget limits how long one poll holds the terminal lock, so reflowing a long
        // scrollback is spread over several polls.
        term->continue_reflow(kReflowCellsPerPoll);
        reflow_pending_ = term->reflow_pending();
        // Set after each slice, including the last, because the reflow may have moved visible
        // lines.
        result.needs_redraw = true;
    }
    return result;
}

void TerminalSession::set_on_event(std::function<void()> notify)
{
    events_.set_on_first_value(std::move(notify));
}

// Copies all that is needed for drawing, so the caller can render without the lock. The lock is
// held from the first cell to the mode flags, which makes cells, cursor, colours and mode belong
// to the same moment.
ScreenSnapshot TerminalSession::snapshot() const
{
    ScreenSnapshot snapshot;
    snapshot.title = title_;
    snapshot.exit_message = exit_message_;

    auto term = terminal_->lock();
    const auto& grid = term->grid();
    const int rows = term->screen_lines();
    const int columns = term->columns();
    const int offset = term->display_offset();
    snapshot.cells.reserve(std::size_t(rows) * std::size_t(columns));
    for (int row = 0; row < rows; ++row) {
        const int line = row - offset;
        for (int column = 0; column < columns; ++column) {
            const core::Cell& cell = grid.cell(line, column);
            // The second half of a wide character, and the filler before one that wrapped, get no
            // entry. The list can therefore be shorter than rows times columns, and a cell's place
            // must be read from its row and column and not from its index.
            if (core::has_flag(cell.flags, core::CellFlag::WideCharSpacer)
                || core::has_flag(cell.flags, core::CellFlag::LeadingWideCharSpacer))
                continue;
            TerminalCellSnapshot& copy = snapshot.cells.emplace_back();
            copy.row = std::size_t(row);
            copy.column = std::size_t(column);
            copy.character = cell.character == U'\t' ? U' ' : cell.character;
            copy.foreground = cell.foreground;
            copy.background = cell.background;
            copy.flags = cell.flags;
            if (cell.extra) {
                copy.underline_color = cell.extra->underline_color;
                copy.hyperlink = cell.extra->hyperlink;
            }
        }
    }

    const auto cursor = term->cursor();
    snapshot.cursor_row = cursor.point.line + offset;
    snapshot.cursor_column = std::size_t(cursor.point.column);
    if (snapshot.cursor_row >= 0)
        snapshot.cursor_shape = cursor.shape;
    snapshot.rows = std::size_t(rows);
    snapshot.columns = std::size_t(columns);
    snapshot.display_offset = std::size_t(offset);
    snapshot.colors = term->colors();
    snapshot.mode = term->mode();
    return snapshot;
}

// Updates the session, the listener's shared size, the PTY through the loop and finally the grid.
// An unchanged size returns early, which spares the program a resize and the grid a reflow.
void TerminalSession::resize(TerminalSize size)
{
    if (size == size_)
        return;
    size_ = size;
    listener_.set_window_size(window_size_of(size));
    loop_sender_.send(core::ResizeMessage { window_size_of(size) });
    auto term = terminal_->lock();
    term->resize(size.columns, size.rows);
    // The terminal may leave part of the reflow undone; this flag makes poll carry on with it.
    reflow_pending_ = term->reflow_pending();
}

void TerminalSession::scroll_display(std::int32_t delta)
{
    if (delta == 0)
        return;
    terminal_->lock()->scroll_display(delta);
}

std::optional<std::string> TerminalSession::selection_text(TerminalSelectionRange range) const
{
    auto term = terminal_->lock();
    // to_grid subtracts one from both dimensions, so an empty grid has to be turned away first.
    if (term->columns() == 0 || term->screen_lines() == 0)
        return std::nullopt;
    // A selection dragged backwards has its end before its start; both points are put in order
    // before the text is read.
    const TerminalPoint first = std::min(range.start, range.end);
    const TerminalPoint second = std::max(range.start, range.end);
    return term->text_between(to_grid(first, *term), to_grid(second, *term));
}

// Extends the two points to whole words or lines as the mode asks, and turns the result back into
// viewport points. The terminal may also report no range.
std::optional<TerminalSelectionRange> TerminalSession::selection_range_for_mode(
    TerminalPoint anchor, TerminalPoint head, TerminalSelectionMode mode) const
{
    auto term = terminal_->lock();
    if (term->columns() == 0 || term->screen_lines() == 0)
        return std::nullopt;
    const auto range = term->selection_range(selection_kind(mode), to_grid(anchor, *term), to_grid(head, *term));
    if (!range)
        return std::nullopt;
    const int offset = term->display_offset();
    const int start_row = range->start.line + offset;
    const int end_row = range->end.line + offset;
    // Extending to a word or line can reach into history above the view. Such a row is negative
    // and has no viewport point, so no range is returned.
    if (start_row < 0 || end_row < 0)
        return std::nullopt;
    auto clamp = [&](int row, int column) {
        return TerminalPoint { std::min<std::size_t>(std::size_t(row), std::size_t(term->screen_lines() - 1)),
            std::min<std::size_t>(std::size_t(column), std::size_t(term->columns() - 1)) };
    };
    const TerminalPoint start = clamp(start_row, range->start.column);
    const TerminalPoint end = clamp(end_row, range->end.column);
    return TerminalSelectionRange { std::min(start, end), std::max(start, end) };
}

TermMode TerminalSession::mode() const
{
    return terminal_->lock()->mode();
}

void TerminalSession::paste(std::string_view text)
{
    // mode() releases the terminal lock before it returns, so nothing is locked while the text is
    // copied and sent.
    if (has_any(mode(), TermMode::BracketedPaste)) {
        send_text("\x1b[200~" + sanitize_bracketed_paste(text) + "\x1b[201~");
        return;
    }
    send_text(std::string(text));
}

void TerminalSession::send_text(std::string bytes)
{
    // An empty string sends no message, so callers need not check for it.
    if (bytes.empty())
        return;
    loop_sender_.send(core::InputMessage { std::move(bytes) });
}

} // namespace terminal::session
