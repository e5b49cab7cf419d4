#pragma once

// The terminal state: parses the shell's output (VT sequences through libvterm's state
// layer, OSC strings and extra modes here) into a grid of cells with history, and answers
// what a renderer and a selection need. Not thread-safe: share it behind `LockedTerm`.

#include "terminal/core/color.h"
#include "terminal/core/escape_scanner.h"
#include "terminal/core/event.h"
#include "terminal/core/grid.h"
#include "terminal/mode.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

struct VTerm;
struct VTermState;

namespace terminal::core {

struct Config {
    std::size_t scrollback_lines = 10000;
    // Link addresses kept at once, across the screen and the history; further links show
    // as plain text.
    std::size_t hyperlink_bytes = 16u << 20;
    // Runs of printable ASCII are written straight into the grid where the parser would
    // put them one by one; off only to check that path against the parser.
    bool direct_text = true;
};

// A point of the grid: `line` as in `Grid` (negative = history), `column` from 0.
struct GridPoint {
    int line = 0;
    int column = 0;

    bool operator==(const GridPoint&) const = default;
    auto operator<=>(const GridPoint&) const = default;
};

struct GridRange {
    GridPoint start;
    GridPoint end;

    bool operator==(const GridRange&) const = default;
};

// Simple: cell by cell; Semantic: whole words; Lines: whole (wrapped) lines.
enum class SelectionKind { Simple, Semantic, Lines };

enum class CursorShape { Block, Underline, Beam, HollowBlock, Hidden };

struct RenderCursor {
    GridPoint point;
    CursorShape shape = CursorShape::Block;
};

class Term {
public:
    // Parameters the parser can hold in one control sequence; longer ones are dropped.
    static constexpr int kMaxCsiParameters = 16;
    // Longer link addresses are dropped: real ones are far shorter.
    static constexpr std::size_t kMaxHyperlinkLength = 4096;

    // A grid of at least one column and one row.
    Term(const Config& config, int columns, int rows, EventSink sink);
    ~Term();
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    // Parses output of the program.
    void feed(std::string_view bytes);
    // The cells written, moved or erased since the last call: what the output parsed
    // since then cost, whatever its length in bytes.
    std::size_t take_work() { return std::exchange(work_, 0); }

    int columns() const { return grid_.columns(); }
    int screen_lines() const { return grid_.screen_lines(); }
    int display_offset() const { return grid_.display_offset(); }
    int history_size() const { return grid_.history_size(); }
    // History lines that a width change left to be wrapped anew; `continue_reflow` wraps
    // the newest of them, about `budget` cells at a time.
    bool reflow_pending() const { return grid_.reflow_pending(); }
    void continue_reflow(std::size_t budget) { grid_.continue_reflow(budget); }
    const Grid& grid() const { return grid_; }

    // Moves the display offset (positive = into history), clamped to the history.
    void scroll_display(int delta) { grid_.scroll_display(delta); }
    void resize(int columns, int rows);

    TermMode mode() const { return mode_; }
    RenderCursor cursor() const;
    const ColorOverrides& colors() const { return colors_; }

    // The text of the cells from `a` to `b` (ordered, both included); lines end with "\n"
    // unless they wrap, trailing blanks of a line are dropped.
    std::string text_between(GridPoint a, GridPoint b) const;

    // The range a selection of `kind` from `anchor` (its left side) to `head` (its right
    // side) covers; absent on an empty grid.
    std::optional<GridRange> selection_range(SelectionKind kind, GridPoint anchor, GridPoint head) const;

private:
    class Callbacks;
    struct Pen {
        CellColor foreground = NamedColor::Foreground;
        CellColor background = NamedColor::Background;
        CellFlags flags = 0; // from the parser's pen
        CellFlags extra_flags = 0; // dim and hidden, which the parser does not track
        std::optional<CellColor> underline_color;
        std::shared_ptr<const std::string> hyperlink;
        const CellExtra* extra = nullptr;
    };
    struct WrapCandidate {
        int line = 0;
        int end_column = 0;
    };
    struct VTermDeleter {
        void operator()(VTerm* vt) const;
    };

    // What decides whether printable ASCII may skip the parser: the parser would place
    // each character in the next cell as itself, unless one of these is in effect.
    struct PrintState {
        bool g0_ascii = true; // G0 holds ASCII
        int shift = 0; // the set in GL (0 = G0); −1 when unknown
        bool insert = false; // insert mode shifts cells right
        bool margins = false; // left and right margins may be set
        bool line_sizes = false; // double-width lines may exist
        bool encoding = false; // the character encoding may have been switched

        bool plain() const { return g0_ascii && shift == 0 && !insert && !margins && !line_sizes && !encoding; }
    };

    Cell blank_cell() const;
    void parse(std::string_view bytes);
    void write_text(std::string_view text);
    std::size_t write_direct(std::string_view run);
    void note_sequence(std::string_view sequence);
    void note_csi(std::string_view body, char final);
    void restore_print_state();
    void put_glyph(char32_t character, int width, int row, int column);
    void mark_wrap(int row, int column, int width);
    void clear_wide_neighbours(Row& row, int column, int width);
    void update_extra();
    const CellExtra* intern_extra(CellExtra extra);
    void collect_extras();

    void handle_osc(std::string_view payload);
    void handle_csi(std::string_view body, char final, std::string_view raw);
    void handle_full_reset();
    void set_private_modes(std::string_view parameters, bool on);
    void apply_sgr(std::string_view parameters);
    void apply_plain_sgr(int code);
    void reset_pen_extras();
    void set_colors(std::string_view parameters);
    void reset_colors(std::string_view parameters, std::size_t first_slot);
    void store_clipboard(std::string_view parameters);
    void set_hyperlink(std::string_view parameters);

    GridPoint word_start(GridPoint point) const;
    GridPoint word_end(GridPoint point) const;
    bool wraps(int line) const;

    EventSink sink_;
    Grid grid_;
    std::unique_ptr<VTerm, VTermDeleter> vt_;
    VTermState* state_ = nullptr;
    std::unique_ptr<Callbacks> callbacks_;
    static constexpr int kMaxSgrArguments = 12;
    static constexpr std::size_t kRefusalsPerCollection = 256;
    EscapeScanner scanner_;
    Pen pen_;
    // The cell that printing writes, made from the pen when it changed.
    Cell pen_cell_;
    bool pen_cell_valid_ = false;
    bool direct_text_;
    PrintState print_;
    // What the parser saved with the cursor (charsets), as far as it is known.
    PrintState saved_print_;
    // A single shift waits for the character it applies to.
    bool single_shift_ = false;
    // The start of a UTF-8 character whose rest has not arrived.
    std::string held_text_;
    // Bytes the parser's UTF-8 decoder waits for (−1: not known).
    int utf8_pending_ = 0;
    TermMode mode_ = TermMode::Default;
    ColorOverrides colors_ {};
    bool cursor_visible_ = true;
    CursorShape cursor_shape_ = CursorShape::Block;
    std::optional<WrapCandidate> wrap_candidate_;
    // Cell extras by content (the key's text is the extra's own link); unused ones are
    // dropped when the pool outgrows its limit.
    struct ExtraKey {
        std::string_view uri;
        std::optional<CellColor> underline_color;

        bool operator==(const ExtraKey&) const = default;
    };
    struct ExtraKeyHash {
        std::size_t operator()(const ExtraKey& key) const;
    };
    std::unordered_map<ExtraKey, std::unique_ptr<const CellExtra>, ExtraKeyHash> extras_;
    std::size_t extras_limit_ = 4096;
    std::size_t extras_uri_bytes_ = 0;
    std::size_t extras_uri_budget_;
    std::size_t refused_links_ = 0;
    // The width of the last glyph the parser printed, which a repeat request repeats.
    int last_glyph_width_ = 0;
    std::size_t work_ = 0;
    std::string sgr_out_;
};

// The terminal state shared between its event loop and its owner. The owner (the UI) goes
// first: the event loop parses in short steps and, between them, lets a waiting owner in,
// so the owner never waits for more than one step whatever the program prints.
class LockedTerm {
public:
    // Output is parsed under the lock in steps of at most this many bytes...
    static constexpr std::size_t kParseStep = 4096;
    // ...and a step that costs more than this many cells makes the next ones shorter, so
    // that a few bytes filling or erasing the whole screen again and again never hold
    // the owner up for long.
    static constexpr std::size_t kStepWork = 65536;
    static constexpr std::size_t kMinParseStep = 16;

    // The length of the step after one of `step` bytes that cost `work` cells.
    [[nodiscard]] static constexpr std::size_t next_parse_step(std::size_t step, std::size_t work)
    {
        if (work <= kStepWork)
            return std::min(kParseStep, step * 2);
        return std::max(kMinParseStep, step * kStepWork / work);
    }

    LockedTerm(const Config& config, int columns, int rows, EventSink sink)
        : term_(config, columns, rows, std::move(sink))
    {
    }

    class Guard {
    public:
        Term* operator->() const { return &term_; }
        Term& operator*() const { return term_; }

    private:
        friend class LockedTerm;
        explicit Guard(LockedTerm& owner)
            : lock_(owner.mutex_)
            , term_(owner.term_)
        {
        }

        std::unique_lock<std::mutex> lock_;
        Term& term_;
    };

    // The owner's lock: taken ahead of the event loop's next step.
    Guard lock()
    {
        owner_waiting_.fetch_add(1, std::memory_order_acq_rel);
        Guard guard(*this);
        owner_waiting_.fetch_sub(1, std::memory_order_acq_rel);
        return guard;
    }

    // Parses `bytes` in steps, releasing the lock between them. The event loop's thread.
    void feed(std::string_view bytes)
    {
        while (!bytes.empty()) {
            while (owner_waiting_.load(std::memory_order_acquire) > 0)
                std::this_thread::yield();
            Guard guard(*this);
            const auto step = bytes.substr(0, step_);
            guard->feed(step);
            bytes.remove_prefix(step.size());
            step_ = next_parse_step(step_, guard->take_work());
        }
    }
    // The length of the next step.
    [[nodiscard]] std::size_t parse_step() const { return step_; }

private:
    std::mutex mutex_;
    std::atomic<int> owner_waiting_ { 0 };
    std::size_t step_ = kParseStep;
    Term term_;
};

} // namespace terminal::core
