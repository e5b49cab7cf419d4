#pragma once

// Turns a text in one language into highlight spans: byte ranges, each with one kind.
// Nested captures resolve as "innermost wins"; on one node the earliest pattern wins;
// injected languages (resolved by name through the language table) nest inside their
// host. A highlighter is used by one thread at a time, which may hand parts of a call's
// query work to helpers (QuerySplit); configurations are shared.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/error.h"
#include "syntax/highlight_kind.h"
#include "syntax/language_config.h"

namespace syntax {

enum class StreamControl { Continue, Stop };

// Finds the configuration of an injected language by the name a query asks for.
using InjectionResolver = std::function<const SyntaxLanguageConfig*(std::string_view name)>;

// Texts above this size are shown without colours: parsing them costs too much.
inline constexpr std::size_t kMaxHighlightBytes = 8 * 1024 * 1024;
// Parsing and querying of one call stop after this long, so a pathological text (a few
// kilobytes of operators can keep the parser busy for minutes) gives up instead of
// holding its thread; a 50,000-line file takes about a second in a debug build.
inline constexpr std::chrono::milliseconds kHighlightTimeLimit { 3000 };

// What one call may spend before it gives up; the text from where it stopped on is then
// left plain (see SyntaxHighlighter::given_up_at).
struct HighlightBudget {
    std::chrono::milliseconds time = kHighlightTimeLimit;
    // Set from any thread to give up at once, as when the text changed again; none: never.
    std::shared_ptr<const std::atomic<bool>> cancelled;
};

// Hands a job to another thread, as a pool's post does. The job may run late or never:
// what no helper has started by then, the highlighting thread does itself.
using HelperPost = std::function<void(std::function<void()>)>;

// How the query work on a large text is shared with helper threads: the text is cut into
// byte ranges that the highlighting thread and the helpers take in turn. Spans are the
// same as from one pass over the whole text.
struct QuerySplit {
    HelperPost post; // none: one pass on the highlighting thread
    unsigned parts = 16; // small parts keep the last one from holding up the rest
    std::size_t min_part_bytes = 32 * 1024; // a text with less per part is not split
};

struct HighlighterState;

class SyntaxHighlighter {
public:
    // Injected languages are resolved with languages::language_config_for_name.
    explicit SyntaxHighlighter(const SyntaxLanguageConfig& config);
    SyntaxHighlighter(const SyntaxLanguageConfig& config, InjectionResolver resolver);
    ~SyntaxHighlighter();
    SyntaxHighlighter(const SyntaxHighlighter&) = delete;
    SyntaxHighlighter& operator=(const SyntaxHighlighter&) = delete;

    const SyntaxLanguageConfig& config() const { return *config_; }

    // Later calls share their query work as `split` says.
    void set_query_split(QuerySplit split);
    // Later calls spend at most `budget` each.
    void set_budget(HighlightBudget budget);

    // All spans of `text`, in source order, never overlapping and never merged. A call
    // that runs out of its budget still succeeds: its spans end where it gave up, and the
    // rest of the text has none. Errors read "Highlight failed: …" (the grammar cannot be
    // used).
    Result<std::vector<HighlightSpan>> highlight_text(std::string_view text);

    // The same walk, delivering each span as soon as it is known and, after it, the end
    // offset of every source range (also of ranges without a span). Either callback may
    // answer Stop, which ends the walk with success.
    Result<void> highlight_text_stream(std::string_view text,
        const std::function<StreamControl(const HighlightSpan&)>& on_span,
        const std::function<StreamControl(std::uint64_t)>& on_source_end);

    // Where the last call ran out of its budget (or was cancelled): its spans all end by
    // this byte offset and the text from it on is plain. None when it did not run out.
    std::optional<std::uint64_t> given_up_at() const { return given_up_at_; }

private:
    friend Result<std::vector<std::vector<HighlightSpan>>> highlight_text_to_line_spans(
        SyntaxHighlighter& highlighter, std::string_view text);

    // Parses `text` and records its highlights, ready for a walk; false when the text is
    // not highlighted at all. The trees stay until the spans are out.
    Result<bool> find_highlights(std::string_view text);

    const SyntaxLanguageConfig* config_;
    InjectionResolver resolver_;
    QuerySplit split_;
    HighlightBudget budget_;
    std::optional<std::uint64_t> given_up_at_;
    std::unique_ptr<HighlighterState> state_;
};

// One span list per line of `text` (lines as compute_line_bounds gives them), in offsets
// relative to each line's start.
Result<std::vector<std::vector<HighlightSpan>>> highlight_text_to_line_spans(
    SyntaxHighlighter& highlighter, std::string_view text);

} // namespace syntax
