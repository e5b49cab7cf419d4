#include "gfm_markdown_viewer/parse_budget.h"

#include "gfm_markdown_viewer/cmark_arena.h"
#include "gfm_markdown_viewer/parse_cmark.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gfm_markdown_viewer/types.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace gfm_markdown_viewer {

thread_local ParseBudget* current_budget = nullptr;

namespace {

// Raw HTML whose body is parsed as markdown again (details blocks, centred groups), so
// that its blocks count against the same budget when they are made.
bool reparsed_html(std::string_view html)
{
    const auto trimmed = trim_unicode_start(html);
    return starts_with_ignoring_ascii_case(trimmed, "<details") || starts_with_ignoring_ascii_case(trimmed, "<div");
}

// At most what the blocks converted from the tree under `root` hold: each node becomes
// an inline or a block and its slot in a vector (which may be twice what it holds while
// it grows), its text is copied, and boxes hold links, images and the wider blocks. Other
// raw HTML turns into whatever it holds, counted high.
std::size_t estimated_model_bytes(cmark_node* root)
{
    std::size_t bytes = 0;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter.get())) {
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter.get());
        const auto type = cmark_node_get_type(node);
        bytes += 2 * sizeof(Block) + 32;
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK)
            bytes += 2 * literal(node).size() + 32;
        else if (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK)
            bytes += reparsed_html(literal(node)) ? 512 : 4 * literal(node).size() + 512;
        else if (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE)
            bytes += sizeof(Inline::Image) + 2 * c_text(cmark_node_get_url(node)).size()
                + c_text(cmark_node_get_title(node)).size() + 64;
        else if (type == CMARK_NODE_LIST || type == CMARK_NODE_ITEM || type == CMARK_NODE_TABLE)
            bytes += sizeof(Block::List) + 2 * sizeof(ListItem) + 32;
    }
    return bytes;
}

} // namespace

std::string byte_size_text(std::size_t bytes)
{
    char out[32];
    if (bytes < (std::size_t { 1 } << 20))
        std::snprintf(out, sizeof out, "%zu KB", std::max<std::size_t>(1, (bytes + 512) >> 10));
    else
        std::snprintf(out, sizeof out, "%.1f MB", double(bytes) / double(std::size_t { 1 } << 20));
    return out;
}

std::size_t scaled(std::size_t bytes, std::size_t room, std::size_t cost)
{
    return std::size_t(double(bytes) * double(room) / double(cost) * 0.9);
}

std::size_t line_prefix(std::string_view text, std::size_t bytes)
{
    bytes = std::min(bytes, text.size());
    const std::size_t feed = text.substr(0, bytes).rfind('\n');
    if (feed != std::string_view::npos)
        return feed + 1;
    while (bytes > 0 && !is_char_boundary(text, bytes))
        --bytes;
    return bytes;
}

std::size_t room_left(const ParseBudget& budget)
{
    return budget.limit > budget.model ? budget.limit - budget.model : 0;
}

std::optional<std::size_t> estimate_model_within(cmark_node* document, std::size_t room)
{
    struct Estimate {
        cmark_node* document;
        std::size_t bytes = 0;
    } estimate { document };
    const bool estimated = run_within_arena_limit(
        room,
        [](void* context) {
            auto& estimate = *static_cast<Estimate*>(context);
            estimate.bytes = estimated_model_bytes(estimate.document);
        },
        &estimate);
    return estimated ? std::optional(estimate.bytes) : std::nullopt;
}

} // namespace gfm_markdown_viewer
