#include "gfm_markdown_viewer/parsed_cache.h"

#include "gfm_markdown_viewer/parse.h"
#include "platform/hash/stable_hasher.h"

#include <algorithm>
#include <deque>
#include <mutex>

namespace gfm_markdown_viewer {
namespace {

constexpr std::size_t kMaxCachedTextBytes = 100'000;
// Larger texts up to the preview cap: only the last few, as a page shows one at a time
// and parsing it again costs far more than the frame that shows it.
constexpr std::size_t kLargeTexts = 2;

struct GuardedCache {
    std::mutex mutex;
    ParsedMarkdownCache cache;
    std::deque<std::pair<std::shared_ptr<const std::string>, ParsedDocument>> large; // most recent last
};

GuardedCache& parsed_markdown_cache()
{
    static GuardedCache instance;
    return instance;
}

std::optional<ParsedDocument> find_large(GuardedCache& shared, std::string_view text)
{
    auto found = std::find_if(
        shared.large.begin(), shared.large.end(), [&](const auto& entry) { return *entry.first == text; });
    if (found == shared.large.end())
        return std::nullopt;
    auto entry = std::move(*found);
    shared.large.erase(found);
    shared.large.push_back(entry);
    return entry.second;
}

ParsedDocument parse_large(std::string_view text)
{
    auto& shared = parsed_markdown_cache();
    {
        std::lock_guard lock(shared.mutex);
        if (auto hit = find_large(shared, text))
            return std::move(*hit);
    }
    auto document = parse_markdown(text);
    auto key = std::make_shared<const std::string>(text);
    std::lock_guard lock(shared.mutex);
    if (auto hit = find_large(shared, text))
        return std::move(*hit);
    shared.large.emplace_back(std::move(key), document);
    if (shared.large.size() > kLargeTexts)
        shared.large.pop_front();
    return document;
}

} // namespace

std::size_t ParsedMarkdownCache::TextHash::operator()(std::string_view text) const
{
    return static_cast<std::size_t>(platform::hash::hash_text(text));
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
    recency_.push_back(text);
    entries_.emplace(std::string_view(*text), Entry { std::move(document), std::prev(recency_.end()) });
    while (entries_.size() > kCapacity && !recency_.empty()) {
        entries_.erase(std::string_view(*recency_.front()));
        recency_.pop_front();
    }
}

ParsedDocument parse_markdown_for_render(std::string_view text)
{
    if (text.size() > kMaxPreviewedMarkdownBytes)
        return parse_markdown(text);
    if (text.size() > kMaxCachedTextBytes)
        return parse_large(text);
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

std::optional<ParsedDocument> parse_markdown_file_preview(std::string_view text)
{
    if (text.size() > kMaxPreviewedMarkdownBytes)
        return std::nullopt;
    return parse_markdown_for_render(text);
}

} // namespace gfm_markdown_viewer
