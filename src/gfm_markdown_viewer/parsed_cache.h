#pragma once

// The process-wide cache of parsed documents, so that a text rendered every frame (and
// measured for its height) is parsed once.

#include "gfm_markdown_viewer/types.h"

#include <cstddef>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gfm_markdown_viewer {

// The parsed document of `text`, shared with every other caller that asked for the same
// bytes. Documents stay in the process-wide `ParsedMarkdownCache` whatever their size, so
// a text rendered every frame is parsed once per change. Any thread; the cache's lock is
// never held while parsing. Never fails.
[[nodiscard]] ParsedDocument parse_markdown_for_render(std::string_view text);

// The document `parse_markdown_for_render` stored for exactly these bytes, if any; never
// parses. Any thread.
[[nodiscard]] std::optional<ParsedDocument> find_parsed_markdown(std::string_view text);

// The largest markdown file rendered as a preview; larger files are shown as text
// instead. A parse holds up to 100 bytes per byte of its text while it runs (parse.h).
inline constexpr std::size_t kMaxPreviewedMarkdownBytes = std::size_t { 1 } << 20;

// A least-recently-used map from exact source text to parsed document. After each
// insertion the least recently used entries go while it holds more than `kCapacity`
// entries or its budget of bytes (an entry counts its text and the bytes its document holds),
// except the entry just inserted and documents that someone else still holds: dropping
// those frees nothing, and a page showing one would parse it again. Not thread-safe on
// its own; the process-wide instance is guarded by a mutex.
class ParsedMarkdownCache {
public:
    static constexpr std::size_t kCapacity = 512;
    static constexpr std::size_t kBudgetBytes = std::size_t { 256 } << 20;

    explicit ParsedMarkdownCache(std::size_t budget_bytes = kBudgetBytes)
        : budget_bytes_(budget_bytes)
    {
    }
    // The map refers into the recency list, so a copy would point into its source.
    ParsedMarkdownCache(const ParsedMarkdownCache&) = delete;
    ParsedMarkdownCache& operator=(const ParsedMarkdownCache&) = delete;

    // The stored document for exactly these bytes, marking the text most recently used.
    [[nodiscard]] std::optional<ParsedDocument> get(std::string_view text);

    // Stores the pair unless the text is already present (then only its recency is
    // refreshed and `document` is dropped), then evicts as above. Evicted documents stay
    // valid for whoever holds them.
    void insert(std::shared_ptr<const std::string> text, ParsedDocument document);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    // What the entries count against the budget.
    [[nodiscard]] std::size_t bytes() const { return bytes_; }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const;
    };
    struct Entry {
        ParsedDocument document;
        std::list<std::shared_ptr<const std::string>>::iterator recency;
        std::size_t bytes = 0;
    };

    void touch(Entry& entry);
    void evict(std::string_view kept);

    // Least recently used at the front. Map keys view the texts these entries own.
    std::list<std::shared_ptr<const std::string>> recency_;
    std::unordered_map<std::string_view, Entry, TextHash, std::equal_to<>> entries_;
    std::size_t budget_bytes_ = kBudgetBytes;
    std::size_t bytes_ = 0;
};

} // namespace gfm_markdown_viewer
