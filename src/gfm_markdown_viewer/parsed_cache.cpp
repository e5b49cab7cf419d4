#include "gfm_markdown_viewer/parsed_cache.h"

#include "gfm_markdown_viewer/parse.h"

#include <functional>
#include <mutex>

namespace gfm_markdown_viewer {
namespace {

struct GuardedCache {
    std::mutex mutex;
    ParsedMarkdownCache cache;
};

GuardedCache& parsed_markdown_cache()
{
    static GuardedCache instance;
    return instance;
}

} // namespace

// Looked up at every frame that shows the text: the library's hash is several times
// faster than a stable one on a body of megabytes, and this map never leaves the process.
std::size_t ParsedMarkdownCache::TextHash::operator()(std::string_view text) const
{
    return std::hash<std::string_view> {}(text);
}

void ParsedMarkdownCache::touch(Entry& entry)
{
    recency_.splice(recency_.end(), recency_, entry.recency);
}

std::optional<ParsedDocument> ParsedMarkdownCache::get(std::string_view text)
{
    if (entries_.empty())
        return std::nullopt;
    const auto it = entries_.find(text);
    if (it == entries_.end())
        return std::nullopt;
    touch(it->second);
    return it->second.document;
}

void ParsedMarkdownCache::insert(std::shared_ptr<const std::string> text, ParsedDocument document)
{
    if (const auto it = entries_.find(std::string_view(*text)); it != entries_.end()) {
        touch(it->second);
        return;
    }
    const std::size_t bytes = text->size() + (document ? document_bytes(*document) : 0);
    recency_.push_back(text);
    entries_.emplace(std::string_view(*text), Entry { std::move(document), std::prev(recency_.end()), bytes });
    bytes_ += bytes;
    evict(*text);
}

void ParsedMarkdownCache::evict(std::string_view kept)
{
    for (auto it = recency_.begin(); it != recency_.end() && (entries_.size() > kCapacity || bytes_ > budget_bytes_);) {
        const auto entry = entries_.find(std::string_view(**it));
        // Held elsewhere when its count is above the one this entry has.
        const bool held = entry->second.document && entry->second.document.use_count() > 1;
        if (entry->first == kept || (held && entries_.size() <= kCapacity)) {
            ++it;
            continue;
        }
        bytes_ -= entry->second.bytes;
        entries_.erase(entry);
        it = recency_.erase(it);
    }
}

ParsedDocument parse_markdown_for_render(std::string_view text)
{
    auto& shared = parsed_markdown_cache();
    {
        std::lock_guard lock(shared.mutex);
        if (auto hit = shared.cache.get(text))
            return std::move(*hit);
    }
    auto document = parse_markdown(text);
    auto key = std::make_shared<const std::string>(text);
    std::lock_guard lock(shared.mutex);
    // Another caller may have stored the same text meanwhile; the first stored wins so
    // that every caller shares one document.
    if (auto hit = shared.cache.get(text))
        return std::move(*hit);
    shared.cache.insert(std::move(key), document);
    return document;
}

std::optional<ParsedDocument> find_parsed_markdown(std::string_view text)
{
    auto& shared = parsed_markdown_cache();
    std::lock_guard lock(shared.mutex);
    return shared.cache.get(text);
}

} // namespace gfm_markdown_viewer
