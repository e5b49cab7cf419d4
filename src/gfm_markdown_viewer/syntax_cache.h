#pragma once

// Code blocks are highlighted outside the frame, on the UI framework's background pool,
// into a page's `SyntaxHighlightCache`. The page polls it each render: new results ask
// for a new render, pending work for another frame.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gfm_markdown_viewer/spans.h"
#include "gfm_markdown_viewer/types.h"
#include "syntax/highlight_kind.h"
#include "syntax/language_config.h"

namespace gfm_markdown_viewer {

// A code text ready to draw: runs cover it from first to last byte; links stay empty.
struct HighlightedCode {
    SharedText text;
    std::vector<InlineSpan> runs;
    std::vector<LinkRange> links;
};

class SyntaxHighlightCache : public std::enable_shared_from_this<SyntaxHighlightCache> {
public:
    static std::shared_ptr<SyntaxHighlightCache> create();

    // The stored result for the block (by key), or none. Main thread.
    [[nodiscard]] std::optional<HighlightedCode> get(const Block::CodeBlock& block) const;
    // Highlights `display_text` in the background unless the block's key is pending.
    // Needs a running UI framework (its background pool). Main thread.
    void schedule_highlight(const Block::CodeBlock& block, SharedText display_text);
    [[nodiscard]] bool has_pending() const;
    // Whether results arrived since the last call; clears the flag.
    [[nodiscard]] bool take_new_highlights();

    // SipHash-1-3 of the language's presence, the language and the code, as parsed.
    [[nodiscard]] static std::uint64_t cache_key(const Block::CodeBlock& block);

private:
    SyntaxHighlightCache() = default;
    void store(std::uint64_t key, HighlightedCode code);
    void finish(std::uint64_t key);

    mutable std::mutex results_mutex_;
    std::unordered_map<std::uint64_t, HighlightedCode> results_;
    mutable std::mutex pending_mutex_;
    std::unordered_set<std::uint64_t> pending_;
    mutable std::mutex flag_mutex_;
    bool new_results_ = false;
};

// A fence's language name without surrounding white space, braces and leading dots
// ("{.rust}" names rust); empty for none.
[[nodiscard]] std::string_view code_block_language_name(const std::optional<std::string>& language);

// The language an info string names: trimmed, braces and leading dots removed, looked up
// as a name, else detected as a file name or extension; none when nothing matches.
[[nodiscard]] const syntax::SyntaxLanguageConfig* code_block_language_config(
    const std::optional<std::string>& language);

// Runs over the whole text from highlighter spans: clamped to the text and to character
// boundaries; where spans overlap the one starting first wins; gaps get plain runs. Every
// run has the code flag.
[[nodiscard]] std::vector<InlineSpan> syntax_highlight_spans_for_code(
    std::string_view text, std::vector<syntax::HighlightSpan> spans);

// Highlights `text` in `language` now: its runs, or none when the language is unknown,
// highlighting fails or gives nothing.
[[nodiscard]] std::optional<std::vector<InlineSpan>> highlight_code_now(
    const syntax::SyntaxLanguageConfig* language, std::string_view text);

} // namespace gfm_markdown_viewer
