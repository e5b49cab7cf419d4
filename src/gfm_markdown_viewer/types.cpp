/*
 * Works on the document tree: gives list items their blocks, flattens inlines to plain text, joins
 * neighbouring texts and estimates heap use. The text and size walks are recursive, so their depth
 * is that of the tree. Plain text is gathered into one output string passed down, while sizes are
 * summed on the way back up. For sizes, each level counts its own array by capacity, and its
 * children add only what they own beyond their slot in it.
 */
#include "gfm_markdown_viewer/types.h"

#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <utility>

namespace gfm_markdown_viewer {

// Defined here, where `Block` is complete. Written out because some compilers recurse
// without end instantiating defaulted comparisons of these mutually recursive types.
bool Details::operator==(const Details& other) const
{
    return summary == other.summary && body == other.body && open == other.open;
}

// The item index must be in range, as it is not checked. The span points into item_blocks, so a
// later add_item can leave it dangling when the array grows.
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
    // The start index is the array's size before the insert, so the item is recorded first: after
    // items of 2 and 3 blocks, the next one starts at 5.
    items.push_back(ListItem { std::uint32_t(item_blocks.size()), std::uint32_t(blocks.size()), task });
    item_blocks.insert(
        item_blocks.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
}

namespace {

void append_plain_text(const Inlines& inlines, std::string& out);

void append_plain_text(const Inline& inline_node, std::string& out)
{
    // Boxed nodes are read through get(), which is null for a moved-from box, so a tree must not
    // be walked after its nodes were moved out. The last branch takes strong, emphasis and
    // strikethrough; a new kind without children would not compile there and needs a branch of its
    // own.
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
    // For the inlines a, b, emphasis, c the first text becomes ab, the emphasis moves from slot 2
    // to slot 1 and c to slot 2, giving a kept length of 3.
    for (std::size_t i = 0; i < inlines.size(); ++i) {
        auto* text = inlines[i].as<Inline::Text>();
        auto* previous = kept > 0 ? inlines[kept - 1].as<Inline::Text>() : nullptr;
        if (text && previous) {
            previous->text += text->text;
            continue;
        }
        // Skipped while nothing has been merged, since moving an element onto itself could empty
        // it.
        if (kept != i)
            inlines[kept] = std::move(inlines[i]);
        ++kept;
    }
    inlines.erase(inlines.begin() + std::ptrdiff_t(kept), inlines.end());
    return inlines;
}

namespace {

std::size_t blocks_bytes(std::span<const Block> blocks, std::size_t capacity);

// What a string keeps beyond its own object: nothing while it fits in place.
std::size_t string_bytes(const std::string& text)
{
    // An empty string's capacity is the size of the in-place buffer; a larger one means a heap
    // array, which also holds the terminating zero.
    return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

std::size_t string_bytes(const std::optional<std::string>& text)
{
    return text ? string_bytes(*text) : 0;
}

std::size_t inlines_bytes(const Inlines& inlines)
{
    // Unused slots count as well, since the vector has allocated them.
    std::size_t bytes = inlines.capacity() * sizeof(Inline);
    for (const Inline& node : inlines) {
        std::visit(
            [&bytes](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, Inline::Text> || std::is_same_v<Kind, Inline::Code>) {
                    bytes += string_bytes(kind.text);
                } else if constexpr (std::is_same_v<Kind, Boxed<Inline::Link>>) {
                    const Inline::Link& link = *kind.get();
                    // The box puts the link itself on the heap, so its own size is added here;
                    // strong and emphasis sit inside the variant and add only their children.
                    bytes += sizeof(Inline::Link) + string_bytes(link.url) + string_bytes(link.title)
                        + inlines_bytes(link.children);
                } else if constexpr (std::is_same_v<Kind, Boxed<Inline::Image>>) {
                    const Inline::Image& image = *kind.get();
                    bytes += sizeof(Inline::Image) + string_bytes(image.src) + string_bytes(image.alt)
                        + string_bytes(image.title) + string_bytes(image.width) + string_bytes(image.height)
                        + string_bytes(image.dark_src) + string_bytes(image.light_src);
                } else if constexpr (
                    std::is_same_v<Kind,
                        Inline::
                            Strong> || std::is_same_v<Kind, Inline::Emphasis> || std::is_same_v<Kind, Inline::Strikethrough>) {
                    bytes += inlines_bytes(kind.children);
                }
            },
            node.node);
    }
    return bytes;
}

std::size_t rows_bytes(const std::vector<TableRow>& rows)
{
    std::size_t bytes = rows.capacity() * sizeof(TableRow);
    for (const TableRow& row : rows) {
        // A cell is itself an inline vector: its object lies in the row's array, and its contents
        // are counted by inlines_bytes.
        bytes += row.capacity() * sizeof(TableCell);
        for (const TableCell& cell : row)
            bytes += inlines_bytes(cell);
    }
    return bytes;
}

std::size_t block_bytes(const Block& block)
{
    if (const auto* paragraph = block.as<Block::Paragraph>())
        return inlines_bytes(paragraph->inlines);
    if (const auto* heading = block.as<Block::Heading>())
        return inlines_bytes(heading->inlines);
    if (const auto* list = block.as<Block::List>())
        return sizeof(Block::List) + list->items.capacity() * sizeof(ListItem)
            + blocks_bytes(list->item_blocks, list->item_blocks.capacity());
    if (const auto* code = block.as<Block::CodeBlock>())
        return sizeof(Block::CodeBlock) + string_bytes(code->language) + string_bytes(code->code);
    // Not boxed, so the quote's own size is already in its parent's array.
    if (const auto* quote = block.as<Block::BlockQuote>())
        return blocks_bytes(quote->blocks, quote->blocks.capacity());
    if (const auto* table = block.as<Block::Table>()) {
        std::size_t bytes = sizeof(Block::Table) + table->header.capacity() * sizeof(TableCell);
        for (const TableCell& cell : table->header)
            bytes += inlines_bytes(cell);
        return bytes + rows_bytes(table->rows);
    }
    if (const auto* details = block.as<Block::Details>())
        return sizeof(Details) + inlines_bytes(details->summary)
            + blocks_bytes(details->body, details->body.capacity());
    if (const auto* group = block.as<Block::Container>())
        return blocks_bytes(group->blocks, group->blocks.capacity());
    // A thematic break owns nothing on the heap.
    return 0;
}

std::size_t blocks_bytes(std::span<const Block> blocks, std::size_t capacity)
{
    // The capacity is passed apart because a span knows only its size: 3 blocks in an array grown
    // to 4 count as 4 slots.
    std::size_t bytes = capacity * sizeof(Block);
    for (const Block& block : blocks)
        bytes += block_bytes(block);
    return bytes;
}

} // namespace

std::size_t document_bytes(const Blocks& blocks)
{
    return blocks_bytes(blocks, blocks.capacity());
}

} // namespace gfm_markdown_viewer
