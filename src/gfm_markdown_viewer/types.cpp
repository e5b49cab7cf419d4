#include "gfm_markdown_viewer/types.h"

#include <iterator>
#include <limits>
#include <utility>

namespace gfm_markdown_viewer {

// Defined here, where `Block` is complete. Written out because some compilers recurse
// without end instantiating defaulted comparisons of these mutually recursive types.
bool Details::operator==(const Details& other) const
{
    return summary == other.summary && body == other.body && open == other.open;
}

std::span<const Block> Block::List::blocks_of(std::size_t item) const
{
    const ListItem& it = items[item];
    return std::span<const Block>(item_blocks).subspan(it.first, it.count);
}

std::span<Block> Block::List::blocks_of(std::size_t item)
{
    const ListItem& it = items[item];
    return std::span<Block>(item_blocks).subspan(it.first, it.count);
}

void Block::List::add_item(std::vector<Block> blocks, std::optional<bool> task)
{
    // Indices are 32 bits: a document that could overflow them is far past every
    // input limit, and such an item is kept without its blocks rather than wrongly.
    constexpr std::size_t kMax = std::numeric_limits<std::uint32_t>::max();
    if (item_blocks.size() + blocks.size() > kMax)
        blocks.clear();
    items.push_back(ListItem { std::uint32_t(item_blocks.size()), std::uint32_t(blocks.size()), task });
    item_blocks.insert(
        item_blocks.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
}

namespace {

void append_plain_text(const Inlines& inlines, std::string& out);

void append_plain_text(const Inline& inline_node, std::string& out)
{
    std::visit(
        [&out](const auto& node) {
            using Kind = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Kind, Inline::Text> || std::is_same_v<Kind, Inline::Code>)
                out += node.text;
            else if constexpr (std::is_same_v<Kind, Boxed<Inline::Image>>)
                out += node.get()->alt;
            else if constexpr (std::is_same_v<Kind, Boxed<Inline::Link>>)
                append_plain_text(node.get()->children, out);
            else if constexpr (std::is_same_v<Kind, Inline::SoftBreak>)
                out += ' ';
            else if constexpr (std::is_same_v<Kind, Inline::LineBreak>)
                out += '\n';
            else
                append_plain_text(node.children, out);
        },
        inline_node.node);
}

void append_plain_text(const Inlines& inlines, std::string& out)
{
    for (const auto& inline_node : inlines)
        append_plain_text(inline_node, out);
}

} // namespace

std::string inline_to_plain_text(const Inlines& inlines)
{
    std::string out;
    append_plain_text(inlines, out);
    return out;
}

Inlines merge_adjacent_text(Inlines inlines)
{
    // Compacts in place: `kept` is the length of the merged prefix.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < inlines.size(); ++i) {
        auto* text = inlines[i].as<Inline::Text>();
        auto* previous = kept > 0 ? inlines[kept - 1].as<Inline::Text>() : nullptr;
        if (text && previous) {
            previous->text += text->text;
            continue;
        }
        if (kept != i)
            inlines[kept] = std::move(inlines[i]);
        ++kept;
    }
    inlines.erase(inlines.begin() + std::ptrdiff_t(kept), inlines.end());
    return inlines;
}

} // namespace gfm_markdown_viewer
