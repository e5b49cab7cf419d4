#include "gfm_markdown_viewer/parse.h"

#include "gfm_markdown_viewer/cmark_arena.h"
#include "gfm_markdown_viewer/nesting_limit.h"
#include "gfm_markdown_viewer/parse_budget.h"
#include "gfm_markdown_viewer/parse_cmark.h"
#include "gfm_markdown_viewer/parse_details.h"
#include "gfm_markdown_viewer/parse_html.h"
#include "gfm_markdown_viewer/parse_pieces.h"
#include "gfm_markdown_viewer/parse_table_bound.h"
#include "gfm_markdown_viewer/parse_tree.h"
#include "gfm_markdown_viewer/text_util.h"

#include <cmark-gfm-core-extensions.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

bool is_block_type(cmark_node_type type)
{
    return (type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

bool is_tasklist_item(cmark_node* node)
{
    return c_text(cmark_node_get_type_string(node)) == "tasklist";
}

// The readable text of a whole subtree, collected without recursion: what content past
// the nesting limits turns into.
std::string subtree_plain_text(cmark_node* root)
{
    std::string out;
    std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
    for (auto event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        const auto type = cmark_node_get_type(node);
        if (event == CMARK_EVENT_EXIT) {
            if (is_block_type(type) && !out.empty() && out.back() != '\n')
                out.push_back('\n');
            continue;
        }
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE || type == CMARK_NODE_CODE_BLOCK)
            out += literal(node);
        else if (type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK)
            out += strip_html_tags(literal(node));
        else if (type == CMARK_NODE_SOFTBREAK)
            out.push_back(' ');
        else if (type == CMARK_NODE_LINEBREAK)
            out.push_back('\n');
    }
    return out;
}

Block plain_text_paragraph(std::string_view text)
{
    return Block { Block::Paragraph { { Inline { Inline::Text { std::string(text) } } } } };
}

// ---- forward declarations of the mutually recursive conversions ----

// The text a parser tree was made from, to read what the tree does not keep.
class Source {
public:
    explicit Source(std::string_view text)
        : text_(text)
    {
    }

    // Line `number` (counted from 1 as the parser does) without its line ending; empty past
    // the end.
    std::string_view line(int number) const;

private:
    std::string_view text_;
    mutable std::vector<std::size_t> line_starts_; // filled on first use
};

Blocks parse_gfm_at(std::string_view text, std::size_t depth, const std::optional<PieceRule>& pieces = std::nullopt);
void append_blocks_from_node(Blocks& out, cmark_node* node, std::size_t depth, const Source& source);
Inlines inlines_from_nodes(cmark_node* first, std::size_t inline_depth);

// ---- inlines ----

// The parser hands over each inline tag on its own, so `<a href="…">` arrives without
// the text it wraps; showing its address there would print the URL before every inline
// link and badge. Such a lone opening anchor shows nothing, and its text stays plain.
bool is_lone_opening_anchor(const HtmlNodes& nodes, std::string_view html)
{
    if (nodes.size() != 1)
        return false;
    const auto* element = std::get_if<HtmlNode::Element>(&nodes.front().node);
    return element && element->tag == "a" && element->children.empty()
        && find_ignoring_ascii_case(html, "</a") == std::string_view::npos;
}

void append_inline_html(Inlines& out, std::string_view html)
{
    if (const auto nodes = parse_html_fragment_nodes(html)) {
        if (is_lone_opening_anchor(*nodes, html))
            return;
        auto inlines = html_nodes_to_inlines(*nodes);
        if (!inlines.empty()) {
            std::move(inlines.begin(), inlines.end(), std::back_inserter(out));
            return;
        }
    }
    if (auto image = parse_inline_html_image(html)) {
        out.push_back(std::move(*image));
        return;
    }
    if (is_html_line_break_tag(html)) {
        out.push_back(Inline { Inline::LineBreak {} });
        return;
    }
    if (auto text = strip_html_tags(html); !text.empty())
        out.push_back(Inline { Inline::Text { std::move(text) } });
}

std::optional<std::string> non_empty(const char* text)
{
    const auto view = c_text(text);
    return view.empty() ? std::nullopt : std::optional<std::string>(std::string(view));
}

std::string collect_text(cmark_node* node)
{
    const auto type = cmark_node_get_type(node);
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)
        return std::string(literal(node));
    if (type == CMARK_NODE_LINK)
        return std::string(c_text(cmark_node_get_url(node)));
    if (type == CMARK_NODE_PARAGRAPH || type == CMARK_NODE_HEADING)
        return inline_to_plain_text(inlines_from_nodes(cmark_node_first_child(node), 0));
    return {};
}

void append_inline(Inlines& out, cmark_node* node, std::size_t inline_depth)
{
    if (inline_depth > kMaxInlineDepth) {
        if (auto text = subtree_plain_text(node); !text.empty())
            out.push_back(Inline { Inline::Text { std::move(text) } });
        return;
    }
    const auto type = cmark_node_get_type(node);
    const auto children = [&] { return inlines_from_nodes(cmark_node_first_child(node), inline_depth + 1); };
    if (type == CMARK_NODE_TEXT) {
        // The autolink step and hard breaks leave empty texts behind; kept, they would make
        // a link alone on its line look like a link among text.
        if (const auto text = literal(node); !text.empty())
            out.push_back(Inline { Inline::Text { std::string(text) } });
    } else if (type == CMARK_NODE_SOFTBREAK) {
        out.push_back(Inline { Inline::SoftBreak {} });
    } else if (type == CMARK_NODE_LINEBREAK) {
        out.push_back(Inline { Inline::LineBreak {} });
    } else if (type == CMARK_NODE_CODE) {
        out.push_back(Inline { Inline::Code { std::string(literal(node)) } });
    } else if (type == CMARK_NODE_HTML_INLINE) {
        append_inline_html(out, literal(node));
    } else if (type == CMARK_NODE_EMPH) {
        out.push_back(Inline { Inline::Emphasis { children() } });
    } else if (type == CMARK_NODE_STRONG) {
        out.push_back(Inline { Inline::Strong { children() } });
    } else if (type == CMARK_NODE_STRIKETHROUGH) {
        out.push_back(Inline { Inline::Strikethrough { children() } });
    } else if (type == CMARK_NODE_LINK) {
        out.push_back(Inline { Inline::Link {
            std::string(c_text(cmark_node_get_url(node))), non_empty(cmark_node_get_title(node)), children() } });
    } else if (type == CMARK_NODE_IMAGE) {
        Inline::Image image;
        image.src = c_text(cmark_node_get_url(node));
        image.alt = inline_to_plain_text(children());
        image.title = non_empty(cmark_node_get_title(node));
        out.push_back(Inline { std::move(image) });
    } else if (auto text = collect_text(node); !text.empty()) {
        out.push_back(Inline { Inline::Text { std::move(text) } });
    }
}

Inlines inlines_from_nodes(cmark_node* first, std::size_t inline_depth)
{
    Inlines out;
    std::size_t count = 0;
    for (cmark_node* node = first; node; node = cmark_node_next(node))
        ++count;
    out.reserve(count);
    for (cmark_node* node = first; node; node = cmark_node_next(node))
        append_inline(out, node, inline_depth);
    return merge_adjacent_text(std::move(out));
}

// ---- details and centred divs in HTML ----

// Inlines of a summary: the first paragraph of the text parsed as markdown, or the
// text without tags when that shows nothing.
Inlines summary_inlines_from_text(std::string_view text, std::size_t depth)
{
    const auto blocks = parse_gfm_at(text, depth);
    for (const auto& block : blocks) {
        const auto* paragraph = block.as<Block::Paragraph>();
        if (!paragraph)
            continue;
        if (!inline_to_plain_text(paragraph->inlines).empty())
            return paragraph->inlines;
        break;
    }
    return { Inline { Inline::Text { strip_html_tags(text) } } };
}

Details make_details(const std::optional<std::string>& summary, std::string_view body, bool open, std::size_t depth)
{
    Details details;
    details.summary = summary_inlines_from_text(summary ? std::string_view(*summary) : "Details", depth + 1);
    if (!trim_unicode(body).empty())
        details.body = parse_gfm_at(body, depth + 1);
    details.open = open;
    return details;
}

std::optional<Details> parse_details_html(std::string_view text, std::size_t depth)
{
    const auto trimmed = trim_unicode(text);
    const auto tag_start = find_ignoring_ascii_case(trimmed, "<details");
    if (tag_start == std::string_view::npos)
        return std::nullopt;
    const auto tag_end = trimmed.find('>', tag_start);
    if (tag_end == std::string_view::npos)
        return std::nullopt;
    const bool open = has_open_attribute(trimmed.substr(tag_start));
    const auto inside_end = find_last_details_close_end(trimmed).value_or(trimmed.size());
    if (inside_end <= tag_end)
        return std::nullopt;
    const auto split = extract_summary(trimmed.substr(tag_end + 1, inside_end - tag_end - 1));
    return make_details(split.summary, split.remaining, open, depth);
}

// None when the block is not a centred div; otherwise its content's blocks, grouped.
std::optional<Blocks> parse_centered_div_html(std::string_view text, std::size_t depth)
{
    const auto trimmed = trim_unicode(text);
    if (trimmed.size() < 4 || !equals_ignoring_ascii_case(trimmed.substr(0, 4), "<div"))
        return std::nullopt;
    const auto last_close = [&] {
        std::size_t found = std::string_view::npos;
        for (auto at = find_ignoring_ascii_case(trimmed, "</div>"); at != std::string_view::npos;
             at = find_ignoring_ascii_case(trimmed, "</div>", at + 1))
            found = at;
        return found;
    }();
    if (last_close == std::string_view::npos)
        return std::nullopt;
    const auto tag_end = trimmed.find('>');
    if (!is_centered_div_open_tag(trimmed.substr(0, tag_end + 1)) || last_close < tag_end + 1)
        return std::nullopt;
    auto blocks = parse_gfm_at(trimmed.substr(tag_end + 1, last_close - tag_end - 1), depth + 1);
    if (blocks.empty())
        return Blocks {};
    return Blocks { Block { Block::Container { std::move(blocks), true } } };
}

void append_html_block(Blocks& out, std::string_view html, std::size_t depth)
{
    if (is_html_comment_only_block(html) || is_details_close_only_block(html))
        return;
    if (auto details = parse_details_html(html, depth)) {
        out.push_back(Block { std::move(*details) });
        return;
    }
    if (auto blocks = parse_centered_div_html(html, depth)) {
        std::move(blocks->begin(), blocks->end(), std::back_inserter(out));
        return;
    }
    auto blocks = blocks_from_html_fragment(html);
    std::move(blocks.begin(), blocks.end(), std::back_inserter(out));
}

// ---- blocks ----

std::string_view Source::line(int number) const
{
    if (line_starts_.empty()) {
        // Line endings as the parser counts them: LF, CR LF and a lone CR.
        line_starts_.push_back(0);
        for (std::size_t i = 0; i < text_.size(); ++i) {
            if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n')
                ++i;
            if (text_[i] == '\n' || text_[i] == '\r')
                line_starts_.push_back(i + 1);
        }
    }
    if (number < 1 || static_cast<std::size_t>(number) > line_starts_.size())
        return {};
    const auto start = line_starts_[static_cast<std::size_t>(number) - 1];
    auto line = text_.substr(start);
    line = line.substr(0, line.find_first_of("\r\n"));
    // The parser skips a byte order mark before counting columns.
    if (start == 0 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    return line;
}

Blocks child_blocks(cmark_node* node, std::size_t depth, const Source& source)
{
    Blocks out;
    for (cmark_node* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        append_blocks_from_node(out, child, depth, source);
    return out;
}

// The state of the bracketed marker right after an item's list marker: the parser's own
// flag is set by "[x]" anywhere on the item's first line ("- [ ] see [x]" would be done).
// None when the source does not show the marker where the item starts.
std::optional<bool> task_marker_state(cmark_node* item, const Source& source)
{
    const auto line = source.line(cmark_node_get_start_line(item));
    const auto column = cmark_node_get_start_column(item);
    if (column < 1 || static_cast<std::size_t>(column) > line.size())
        return std::nullopt;
    auto rest = line.substr(static_cast<std::size_t>(column) - 1);
    if (rest.starts_with('-') || rest.starts_with('+') || rest.starts_with('*')) {
        rest.remove_prefix(1);
    } else {
        const auto digits = std::min(rest.find_first_not_of("0123456789"), rest.size());
        if (digits == 0 || digits == rest.size() || (rest[digits] != '.' && rest[digits] != ')'))
            return std::nullopt;
        rest.remove_prefix(digits + 1);
    }
    const auto marker = rest.find_first_not_of(" \t");
    if (marker == 0 || marker == std::string_view::npos || rest.size() < marker + 3 || rest[marker] != '['
        || rest[marker + 2] != ']')
        return std::nullopt;
    switch (rest[marker + 1]) {
    case ' ':
        return false;
    case 'x':
    case 'X':
        return true;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> first_word(std::string_view info)
{
    const auto trimmed = trim_unicode_start(info);
    std::size_t end = 0;
    while (end < trimmed.size()) {
        const auto decoded = decode_utf8(trimmed, end);
        if (is_unicode_whitespace(decoded.code_point))
            break;
        end += decoded.length;
    }
    if (end == 0)
        return std::nullopt;
    return std::string(trimmed.substr(0, end));
}

Block list_from_node(cmark_node* node, std::size_t depth, const Source& source)
{
    Block::List list;
    list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
    if (list.ordered)
        list.start = static_cast<std::uint64_t>(std::max(cmark_node_get_list_start(node), 0));
    for (cmark_node* item = cmark_node_first_child(node); item; item = cmark_node_next(item)) {
        if (cmark_node_get_type(item) != CMARK_NODE_ITEM)
            continue;
        std::optional<bool> task;
        if (is_tasklist_item(item))
            task = task_marker_state(item, source).value_or(cmark_gfm_extensions_get_tasklist_item_checked(item));
        list.add_item(child_blocks(item, depth + 1, source), task);
    }
    // A long list keeps no room to grow: up to half its items' worth otherwise.
    list.items.shrink_to_fit();
    list.item_blocks.shrink_to_fit();
    return Block { std::move(list) };
}

// Columns of a table kept in the model: some 8,000 px of the narrowest columns, more than
// a reader scrolls across, while every row in view costs a cell a column.
constexpr std::size_t kMaxTableColumns = 128;

Block table_from_node(cmark_node* node)
{
    Block::Table table;
    std::size_t dropped = 0;
    for (cmark_node* row = cmark_node_first_child(node); row; row = cmark_node_next(row)) {
        if (cmark_node_get_type(row) != CMARK_NODE_TABLE_ROW)
            continue;
        TableRow cells;
        std::size_t count = 0;
        for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell), ++count)
            if (count < kMaxTableColumns)
                cells.push_back(inlines_from_nodes(cmark_node_first_child(cell), 0));
        dropped = std::max(dropped, count - cells.size());
        if (cmark_gfm_extensions_get_table_row_is_header(row))
            table.header = std::move(cells);
        else
            table.rows.push_back(std::move(cells));
    }
    if (dropped > 0)
        table.header.push_back(
            { Inline { Inline::Text { "\xE2\x80\xA6 " + std::to_string(dropped) + " more columns are not shown" } } });
    return Block { std::move(table) };
}

void append_blocks_from_node(Blocks& out, cmark_node* node, std::size_t depth, const Source& source)
{
    if (depth > kMaxBlockDepth) {
        const auto text = subtree_plain_text(node);
        if (const auto trimmed = trim_unicode(text); !trimmed.empty())
            out.push_back(plain_text_paragraph(trimmed));
        return;
    }
    const auto type = cmark_node_get_type(node);
    if (type == CMARK_NODE_BLOCK_QUOTE) {
        out.push_back(Block { Block::BlockQuote { child_blocks(node, depth + 1, source) } });
    } else if (type == CMARK_NODE_LIST) {
        out.push_back(list_from_node(node, depth, source));
    } else if (type == CMARK_NODE_ITEM) {
        auto blocks = child_blocks(node, depth, source);
        std::move(blocks.begin(), blocks.end(), std::back_inserter(out));
    } else if (type == CMARK_NODE_CODE_BLOCK) {
        out.push_back(Block {
            Block::CodeBlock { first_word(c_text(cmark_node_get_fence_info(node))), std::string(literal(node)) } });
    } else if (type == CMARK_NODE_HTML_BLOCK) {
        append_html_block(out, literal(node), depth);
    } else if (type == CMARK_NODE_PARAGRAPH) {
        out.push_back(Block { Block::Paragraph { inlines_from_nodes(cmark_node_first_child(node), 0) } });
    } else if (type == CMARK_NODE_HEADING) {
        const auto level = static_cast<std::uint8_t>(std::clamp(cmark_node_get_heading_level(node), 1, 6));
        out.push_back(Block { Block::Heading { level, inlines_from_nodes(cmark_node_first_child(node), 0) } });
    } else if (type == CMARK_NODE_THEMATIC_BREAK) {
        out.push_back(Block { Block::ThematicBreak {} });
    } else if (type == CMARK_NODE_TABLE) {
        out.push_back(table_from_node(node));
    } else if (type == CMARK_NODE_TEXT) {
        out.push_back(plain_text_paragraph(literal(node)));
    } else if (auto text = collect_text(node); !text.empty()) {
        out.push_back(plain_text_paragraph(text));
    }
}

// A top-level block as a tag of a centred group: the tags are not shown, and the blocks
// between them are grouped.
enum class GroupTag { None, Open, Close };

GroupTag group_tag(cmark_node* node)
{
    if (cmark_node_get_type(node) != CMARK_NODE_HTML_BLOCK)
        return GroupTag::None;
    const auto html = literal(node);
    if (is_centered_div_open_tag(html))
        return GroupTag::Open;
    if (is_centered_div_close_tag(html))
        return GroupTag::Close;
    return GroupTag::None;
}

// Groups nest; a closing tag outside every group does nothing.
std::size_t group_depth_after(GroupTag tag, std::size_t depth)
{
    switch (tag) {
    case GroupTag::Open:
        return depth == SIZE_MAX ? depth : depth + 1;
    case GroupTag::Close:
        return depth == 0 ? 0 : depth - 1;
    case GroupTag::None:
        break;
    }
    return depth;
}

} // namespace

bool groups_closed(cmark_node* document)
{
    std::size_t depth = 0;
    for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node))
        depth = group_depth_after(group_tag(node), depth);
    return depth == 0;
}

void append_tree(Blocks& out, cmark_node* document, std::string_view text, std::size_t depth)
{
    const Source source(text);
    std::size_t group_depth = 0;
    Blocks group;
    for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node)) {
        const GroupTag tag = group_tag(node);
        if (tag == GroupTag::None) {
            append_blocks_from_node(group_depth > 0 ? group : out, node, depth, source);
            continue;
        }
        group_depth = group_depth_after(tag, group_depth);
        if (group_depth == 0 && !group.empty())
            out.push_back(Block { Block::Container { std::exchange(group, {}), true } });
    }
    if (!group.empty())
        out.push_back(Block { Block::Container { std::move(group), true } });
}

namespace {

// One attempt at a markdown piece: its blocks appended to `out` when its tree and blocks
// fit in what the budget has left (with no `out`, only measured), else what it would
// need, when the parser got far enough to tell.
struct Attempt {
    bool converted = false;
    std::size_t cost = 0;
};

Attempt attempt_segment(Blocks* out, std::string_view text, std::size_t depth, ParseBudget& budget)
{
    // The tree is dead once converted; its memory serves the next piece or attempt.
    const CmarkArenaScope arena;
    const auto bounded = bound_table_cells(text);
    if (bounded)
        text = *bounded;
    const std::size_t room = room_left(budget);
    cmark_node* document = parse_commonmark(text, room);
    if (!document)
        return {};
    const auto model = estimate_model_within(document, room);
    if (!model)
        return {};
    const std::size_t cost = cmark_arena_bytes() + *model;
    if (!out || cost > room)
        return { false, cost };
    budget.model += *model;
    append_tree(*out, document, text, depth);
    return { true, cost };
}

// Converts one markdown piece within the parse's budget: its longest beginning (of whole
// lines where it can) whose tree and blocks fit, none of it once the budget is spent.
// When the whole does not fit, a beginning an eighth as long is measured, and the rest
// follows from what it took.
void append_markdown_segment(Blocks& out, std::string_view text, std::size_t depth)
{
    ParseBudget& budget = *current_budget;
    std::size_t size = budget.left_out > 0 ? 0 : text.size();
    bool measured = false;
    while (size > 0) {
        const Attempt attempt = attempt_segment(&out, text.substr(0, size), depth, budget);
        if (attempt.converted)
            break;
        const std::size_t room = room_left(budget);
        std::size_t next = size * 3 / 5;
        if (attempt.cost > 0) {
            next = scaled(size, room, attempt.cost);
        } else if (!measured) {
            measured = true;
            const std::size_t probe = line_prefix(text, size / 8);
            const Attempt sample = attempt_segment(nullptr, text.substr(0, probe), depth, budget);
            next = sample.cost > 0 ? scaled(probe, room, sample.cost) : probe / 2;
        }
        size = line_prefix(text, std::min(size - 1, next));
    }
    budget.left_out += text.size() - size;
}

// The blocks of `text` at nesting `depth`; the markdown between details blocks of the
// outermost text is converted in pieces as `pieces` says, where it can be.
Blocks parse_gfm_at(std::string_view text, std::size_t depth, const std::optional<PieceRule>& pieces)
{
    if (depth > kMaxBlockDepth) {
        const auto plain = strip_html_tags(text);
        if (const auto trimmed = trim_unicode(plain); !trimmed.empty())
            return { plain_text_paragraph(trimmed) };
        return {};
    }
    Blocks out;
    for (const auto& segment : split_segments(text)) {
        if (const auto* markdown = std::get_if<MarkdownSegment>(&segment)) {
            if (!pieces || !append_markdown_in_pieces(out, markdown->text, *pieces))
                append_markdown_segment(out, markdown->text, depth);
            continue;
        }
        const auto& details = std::get<DetailsSegment>(segment);
        out.push_back(Block { make_details(details.summary, details.body, details.open, depth) });
    }
    return out;
}

Blocks parse_gfm(std::string_view text, std::optional<PieceRule> pieces)
{
    const CmarkArenaScope arena;
    if (current_budget)
        return parse_gfm_at(text, 0, std::nullopt);
    ParseBudget budget { std::max(kParseFloorBytes, kParseBytesPerByte * text.size()) };
    struct Current {
        explicit Current(ParseBudget& budget) { current_budget = &budget; }
        ~Current() { current_budget = nullptr; }
    } current(budget);
    Blocks blocks = parse_gfm_at(text, 0, pieces);
    if (budget.left_out > 0)
        blocks.push_back(plain_text_paragraph("\xE2\x80\xA6 " + byte_size_text(budget.left_out)
            + " of this text are not shown: it holds more than can be shown at once"));
    return blocks;
}

thread_local std::uint64_t parses_on_this_thread = 0;

} // namespace

std::uint64_t markdown_parses_on_this_thread()
{
    return parses_on_this_thread;
}

Blocks parse_gfm(std::string_view text)
{
    return parse_gfm(text, kPieceRule);
}

Blocks parse_gfm_on_one_thread(std::string_view text)
{
    return parse_gfm(text, std::nullopt);
}

Blocks parse_gfm_cut_anywhere(std::string_view text, std::size_t count)
{
    return parse_gfm(text, PieceRule { 0, 1, count });
}

ParsedDocument parse_markdown(std::string_view text)
{
    ++parses_on_this_thread;
    return std::make_shared<const Blocks>(parse_gfm(text));
}

} // namespace gfm_markdown_viewer
