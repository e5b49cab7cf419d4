#pragma once

// The text of one editor with its syntax highlighting. The document owns the text buffer
// and one highlight slot per line, filled by background passes: a viewport pass over the
// lines around the visible ones, and a whole-document pass (small documents only) that
// streams finished lines back in batches. Generation counters drop the results of passes
// that have been overtaken. Every member function runs on the UI thread; the slot list,
// the changed-line list and the revision are also read by the editor's element, each
// under its own reader-writer lock (taken in the order slots, changed lines, revision).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buffer/text_buffer.h"
#include "editor/highlight_executor.h"
#include "syntax/highlight_kind.h"
#include "syntax/language_config.h"

namespace editor {

using SpanList = std::shared_ptr<const std::vector<syntax::HighlightSpan>>;

// A line's slot: nothing known, or spans (line-relative bytes) from one kind of pass.
struct LineHighlight {
    enum class Origin { None, Viewport, WholeDocument };
    Origin origin = Origin::None;
    SpanList spans;
};

// Finished lines of a whole-document pass on their way to the UI thread.
struct HighlightBatch {
    std::uint64_t start_line = 0;
    std::vector<SpanList> lines; // at most kHighlightBatchLines
};

// A line range [first, second).
using LineRange = std::pair<std::uint64_t, std::uint64_t>;

inline constexpr std::uint64_t kSmallDocumentLines = 30000;
inline constexpr std::uint64_t kSmallDocumentChars = 2000000;
inline constexpr std::uint64_t kViewportMargin = 100;
inline constexpr std::size_t kHighlightBatchLines = 200;
inline constexpr std::chrono::milliseconds kRecomputeDelay { 150 };
inline constexpr std::chrono::milliseconds kBatchPollInterval { 16 };

// Shared between the document, its passes and the readers of its colours.
struct HighlightSlots {
    mutable std::shared_mutex slots_mutex;
    std::vector<LineHighlight> slots;
    mutable std::shared_mutex dirty_mutex;
    std::vector<std::uint64_t> dirty_lines;
    mutable std::shared_mutex revision_mutex;
    std::uint64_t revision = 0;
    std::atomic<std::uint64_t> recompute_generation { 0 };
    std::atomic<std::uint64_t> viewport_generation { 0 };
};

class Document {
public:
    // `language` is a name as detect_language_name_for_path gives it, or none. Starts
    // highlighting at once when the language is known and has a grammar.
    Document(
        std::string_view text, std::optional<std::string_view> language, std::shared_ptr<HighlightExecutor> executor);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const buffer::TextBuffer& buffer() const;
    bool has_highlighter() const;

    // Replaces the whole text, dropping all undo history and every highlight.
    void replace_all(std::string_view text);
    std::string slice_to_string(std::uint64_t start, std::uint64_t end) const;
    std::uint64_t len() const;
    std::uint64_t len_lines() const;

    // Names the text as it is now: it changes with every change of the text, and no two
    // texts of the process share one, so a reader keyed by it copies nothing while the
    // text stays as it is.
    std::uint64_t text_version() const;
    // The version the text had when it was last put in whole (at construction or by
    // `replace_all`): texts of one origin are edits of one another.
    std::uint64_t text_origin() const;

    // One edit by the user: replaces [start, end) with `text` as one buffer transaction,
    // recolours the edited lines around `visible` (document lines, taken before the
    // edit) and, for a small document, the whole text. Returns the transaction id.
    std::uint64_t edit(std::uint64_t start, std::uint64_t end, std::string_view text, LineRange visible);
    // Undo and redo recolour the whole document when they changed anything.
    std::optional<std::uint64_t> undo();
    std::optional<std::uint64_t> redo();

    // Lines whose slot changed since the last call, in order of change.
    std::vector<std::uint64_t> drain_dirty_highlight_lines();
    LineHighlight line_highlight(std::uint64_t line) const;
    std::uint64_t highlight_revision() const;
    const std::shared_ptr<HighlightSlots>& slots() const;

    void schedule_viewport_highlights(
        std::uint64_t first_line, std::uint64_t end_line, std::optional<LineRange> edited_lines, std::uint64_t margin);
    void schedule_recompute_highlights();

    // Called after every change that readers should see (edits, applied colours).
    void observe(std::function<void()> observer);

    struct Core;

private:
    void start_by_size();
    bool is_small() const;

    std::shared_ptr<Core> core_;
};

} // namespace editor
