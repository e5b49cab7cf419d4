/*
 * Highlights code blocks on background tasks and keeps the results under a hash of language and
 * code. A caller asks for a stored result and, if there is none, schedules the work; the task
 * resolves the language, turns highlighter spans into gap-free runs, stores them and then clears
 * its pending mark. Results, pending keys and the new-results flag each have their own mutex, and
 * no two are held together, so there is no lock order to keep.
 */
#include "gfm_markdown_viewer/syntax_cache.h"

#include <algorithm>

#include "gfm_markdown_viewer/text_util.h"
#include "gui/task.h"
#include "platform/hash/stable_hasher.h"
#include "syntax/highlighter.h"
#include "syntax/languages.h"

namespace gfm_markdown_viewer {

// Uses new because make_shared cannot reach the private constructor. The object must be owned by a
// shared_ptr, since schedule_highlight calls shared_from_this.
std::shared_ptr<SyntaxHighlightCache> SyntaxHighlightCache::create()
{
    return std::shared_ptr<SyntaxHighlightCache>(new SyntaxHighlightCache());
}

std::uint64_t SyntaxHighlightCache::cache_key(const Block::CodeBlock& block)
{
    platform::hash::StableHasher hasher;
    // Presence is hashed first so that a block with no language and one with an empty language get
    // different input.
    hasher.write_u64(block.language ? 1 : 0);
    if (block.language)
        hasher.write_text(*block.language);
    hasher.write_text(block.code);
    return hasher.finish();
}

std::optional<HighlightedCode> SyntaxHighlightCache::get(const Block::CodeBlock& block) const
{
    std::uint64_t key = cache_key(block);
    std::lock_guard lock(results_mutex_);
    auto found = results_.find(key);
    if (found == results_.end())
        return std::nullopt;
    // Copied while the lock is held, so a task that replaces the entry later does not disturb the
    // caller; the text itself is shared.
    return found->second;
}

// The display text must not be null. Only pending keys are checked, not stored results, so call
// get first to avoid highlighting a finished block again.
void SyntaxHighlightCache::schedule_highlight(const Block::CodeBlock& block, SharedText display_text)
{
    std::uint64_t key = cache_key(block);
    {
        std::lock_guard lock(pending_mutex_);
        if (!pending_.insert(key).second)
            return;
    }
    // The pool bounds how many blocks highlight at once; a page gone meanwhile only
    // leaves a result nobody reads, freed with the cache.
    gui::spawn_background([self = shared_from_this(), key, language = block.language, text = std::move(display_text)] {
        // A block that cannot be highlighted is stored plain: left out, every frame would
        // schedule it again and the page would never stop polling.
        auto runs = highlight_code_now(code_block_language_config(language), *text);
        if (!runs)
            runs = std::vector<InlineSpan> { { 0, text->size(), nullptr, std::nullopt, { .code = true } } };
        // Store has to come before finish. The other way round, a poll in between would see
        // nothing pending and nothing new, and could stop before the result arrived.
        self->store(key, { text, std::move(*runs), {} });
        self->finish(key);
    }).detach();
}

void SyntaxHighlightCache::store(std::uint64_t key, HighlightedCode code)
{
    {
        std::lock_guard lock(results_mutex_);
        results_.insert_or_assign(key, std::move(code));
    }
    // Raised only after the result is in the map, so whoever takes the flag can already find it.
    std::lock_guard lock(flag_mutex_);
    new_results_ = true;
}

void SyntaxHighlightCache::finish(std::uint64_t key)
{
    std::lock_guard lock(pending_mutex_);
    pending_.erase(key);
}

bool SyntaxHighlightCache::has_pending() const
{
    std::lock_guard lock(pending_mutex_);
    return !pending_.empty();
}

bool SyntaxHighlightCache::take_new_highlights()
{
    std::lock_guard lock(flag_mutex_);
    // Reads and clears in one locked step, so a result arriving meanwhile either counts now or
    // raises the flag again.
    return std::exchange(new_results_, false);
}

// The result is a view, so the language string must outlive it. Braces go before dots because the
// dot in "{.rust}" reaches the front only once the brace is gone.
std::string_view code_block_language_name(const std::optional<std::string>& language)
{
    if (!language)
        return {};
    std::string_view name = trim_unicode(*language);
    while (!name.empty() && (name.front() == '{' || name.front() == '}'))
        name.remove_prefix(1);
    while (!name.empty() && (name.back() == '{' || name.back() == '}'))
        name.remove_suffix(1);
    while (!name.empty() && name.front() == '.')
        name.remove_prefix(1);
    return name;
}

const syntax::SyntaxLanguageConfig* code_block_language_config(const std::optional<std::string>& language)
{
    std::string_view name = code_block_language_name(language);
    if (name.empty())
        return nullptr;
    const syntax::SyntaxLanguageConfig* config = syntax::languages::language_config_for_name(name);
    if (!config)
        config = syntax::languages::detect_language_config(name);
    // A language without a grammar counts as unknown, so its blocks end up as one plain run.
    return config && config->has_grammar() ? config : nullptr;
}

std::vector<InlineSpan> syntax_highlight_spans_for_code(std::string_view text, std::vector<syntax::HighlightSpan> spans)
{
    std::vector<InlineSpan> runs;
    if (text.empty())
        return runs;
    SpanStyle code;
    code.code = true;
    // Limits an offset to the text, then steps back to the start of a character: an offset between
    // the two bytes of "é" moves to its first byte. A span can become empty this way and is
    // dropped below.
    auto boundary = [&](std::uint64_t at) {
        std::size_t pos = std::min<std::uint64_t>(at, text.size());
        while (pos > 0 && !is_char_boundary(text, pos))
            --pos;
        return pos;
    };
    struct Clamped {
        std::size_t start, end;
        std::uint8_t kind;
    };
    std::vector<Clamped> clamped;
    clamped.reserve(spans.size());
    for (const auto& span : spans) {
        std::size_t start = boundary(span.start), end = boundary(span.end);
        if (end > start)
            clamped.push_back({ start, end, std::uint8_t(span.kind) });
    }
    // For equal starts the shorter span comes first and the longer one fills what remains.
    // Identical ranges keep the highlighter's order, so the first one wins.
    std::stable_sort(clamped.begin(), clamped.end(),
        [](const Clamped& a, const Clamped& b) { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    // Bytes before the cursor are already covered. In a text of 10 bytes, spans [0,5) and [3,8)
    // give [0,5), [5,8) and a plain [8,10); a span lying wholly before the cursor is skipped.
    std::size_t cursor = 0;
    for (const auto& span : clamped) {
        std::size_t start = std::max(span.start, cursor);
        if (start >= span.end)
            continue;
        if (cursor < span.start)
            runs.push_back({ cursor, span.start, nullptr, std::nullopt, code });
        runs.push_back({ start, span.end, nullptr, span.kind, code });
        cursor = span.end;
    }
    if (cursor < text.size())
        runs.push_back({ cursor, text.size(), nullptr, std::nullopt, code });
    return runs;
}

// A highlighter that succeeds but finds no spans still yields one plain run over the text, not
// none.
std::optional<std::vector<InlineSpan>> highlight_code_now(
    const syntax::SyntaxLanguageConfig* language, std::string_view text)
{
    if (!language || text.empty())
        return std::nullopt;
    syntax::SyntaxHighlighter highlighter(*language);
    auto spans = highlighter.highlight_text(text);
    if (!spans)
        return std::nullopt;
    auto runs = syntax_highlight_spans_for_code(text, std::move(*spans));
    if (runs.empty())
        return std::nullopt;
    return runs;
}

} // namespace gfm_markdown_viewer
