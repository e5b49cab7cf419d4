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
// bytes. Of the texts over 100,000 bytes only the two used last are stored, and none over
// `kMaxPreviewedMarkdownBytes`. Any thread; the cache's lock is never held while parsing.
// Never fails.
[[nodiscard]] ParsedDocument parse_markdown_for_render(std::string_view text);

// The largest markdown file rendered as a preview. Parsing line-heavy text takes up to
// about 200 bytes of memory per byte of input while it runs; larger files are shown as
// text instead.
inline constexpr std::size_t kMaxPreviewedMarkdownBytes = std::size_t { 1 } << 20;

// The rendered preview of a markdown file's text (as `parse_markdown_for_render`), or none
// when the text is over `kMaxPreviewedMarkdownBytes`.
[[nodiscard]] std::optional<ParsedDocument> parse_markdown_file_preview(std::string_view text);

// A least-recently-used map from exact source text to parsed document, holding at most
// `kCapacity` entries after each insertion. Not thread-safe on its own; the process-wide
// instance is guarded by a mutex.
class ParsedMarkdownCache {
public:
    static constexpr std::size_t kCapacity = 512;

    ParsedMarkdownCache() = default;
    // The map refers into the recency list, so a copy would point into its source.
    ParsedMarkdownCache(const ParsedMarkdownCache&) = delete;
    ParsedMarkdownCache& operator=(const ParsedMarkdownCache&) = delete;

    // The stored document for exactly these bytes, marking the text most recently used.
    [[nodiscard]] std::optional<ParsedDocument> get(std::string_view text);

    // Stores the pair unless the text is already present (then only its recency is
    // refreshed and `document` is dropped), then evicts the least recently used entries
    // beyond the capacity. Evicted documents stay valid for whoever holds them.
    void insert(std::shared_ptr<const std::string> text, ParsedDocument document);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const;
    };
    struct Entry {
        ParsedDocument document;
        std::list<std::shared_ptr<const std::string>>::iterator recency;
    };

    void touch(Entry& entry);

    // Least recently used at the front. Map keys view the texts these entries own.
    std::list<std::shared_ptr<const std::string>> recency_;
    std::unordered_map<std::string_view, Entry, TextHash, std::equal_to<>> entries_;
};

} // namespace gfm_markdown_viewer
