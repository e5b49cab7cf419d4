#include "gfm_markdown_viewer/parse.h"

#include "gfm_markdown_viewer/cmark_arena.h"
#include "gfm_markdown_viewer/nesting_limit.h"
#include "gfm_markdown_viewer/parse_html.h"
#include "gfm_markdown_viewer/text_util.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

extern "C" {
// Node types the extensions library assigns when it registers.
extern cmark_node_type CMARK_NODE_TABLE;
extern cmark_node_type CMARK_NODE_TABLE_ROW;
extern cmark_node_type CMARK_NODE_TABLE_CELL;
extern cmark_node_type CMARK_NODE_STRIKETHROUGH;
}

namespace gfm_markdown_viewer {
namespace {

// ---- the CommonMark parser ----

// Trees live in the parse's arena, which releases them all at once.
struct IterDeleter {
    void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

// Smart punctuation on; invalid UTF-8 is replaced so the model only ever holds UTF-8.
constexpr int kParserOptions = CMARK_OPT_SMART | CMARK_OPT_VALIDATE_UTF8;

// The GitHub extensions, registered and looked up once: registration writes
// process-wide tables, so it must not race with a parse.
const std::vector<cmark_syntax_extension*>& github_extensions()
{
    static const std::vector<cmark_syntax_extension*> extensions = [] {
        cmark_gfm_core_extensions_ensure_registered();
        std::vector<cmark_syntax_extension*> found;
        for (const char* name : { "table", "strikethrough", "autolink", "tasklist", "tagfilter" })
            if (auto* extension = cmark_find_syntax_extension(name))
                found.push_back(extension);
        return found;
    }();
    return extensions;
}

// The parser keeps the characters its extensions look for among inlines (autolinks,
// strikethrough) in one table for the whole process: attaching an extension sets them,
// and reading a tree's inlines sets them again and clears them when it ends. Inlines read
// on two threads at once would lose them, so one thread at a time attaches or reads them.
std::mutex& inline_table_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The parser's tree of `text`, or none where it would take this thread's arena past
// `limit` bytes. The blocks are read side by side with other threads, the inlines one
// thread at a time.
cmark_node* parse_commonmark(std::string_view text, std::size_t limit)
{
    struct Step {
        const std::vector<cmark_syntax_extension*>* extensions;
        std::string_view text;
        cmark_parser* parser = nullptr;
        cmark_node* document = nullptr;
    } step { &github_extensions(), text };
    const auto within_limit = [&](void (*part)(Step&)) {
        struct Part {
            void (*part)(Step&);
            Step* step;
        } context { part, &step };
        return run_within_arena_limit(
            limit, [](void* c) { static_cast<Part*>(c)->part(*static_cast<Part*>(c)->step); }, &context);
    };
    {
        const std::lock_guard lock(inline_table_mutex());
        if (!within_limit([](Step& step) {
                step.parser = cmark_parser_new_with_mem(kParserOptions, cmark_arena_allocator());
                for (auto* extension : *step.extensions)
                    cmark_parser_attach_syntax_extension(step.parser, extension);
            }))
            return nullptr;
    }
    if (!within_limit([](Step& step) { cmark_parser_feed(step.parser, step.text.data(), step.text.size()); }))
        return nullptr;
    const std::lock_guard lock(inline_table_mutex());
    const bool finished = within_limit([](Step& step) {
        step.document = cmark_parser_finish(step.parser);
        cmark_parser_free(step.parser);
    });
    return finished ? step.document : nullptr;
}

std::string_view literal(cmark_node* node)
{
    const char* text = cmark_node_get_literal(node);
    return text ? std::string_view(text) : std::string_view();
}

std::string_view c_text(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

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

Blocks parse_gfm_at(std::string_view text, std::size_t depth);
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

// ---- segments ----

struct MarkdownSegment {
    std::string text;
};
struct DetailsSegment {
    std::string body;
    std::optional<std::string> summary;
    bool open = false;
};
using Segment = std::variant<MarkdownSegment, DetailsSegment>;

std::vector<std::string_view> split_lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        auto line = text.substr(pos, newline - pos);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        pos = newline + 1;
    }
    return lines;
}

// The segment for the collected lines of one details block.
Segment details_block_segment(const std::vector<std::string_view>& collected, bool open)
{
    std::string block;
    for (std::size_t i = 0; i < collected.size(); ++i) {
        if (i > 0)
            block.push_back('\n');
        block.append(collected[i]);
    }
    const auto tag_start = find_ignoring_ascii_case(block, "<details");
    const auto tag_end = tag_start == std::string::npos ? std::string::npos : block.find('>', tag_start);
    if (tag_end == std::string::npos)
        return MarkdownSegment { std::move(block) };
    const auto end = find_last_details_close_end(block).value_or(block.size());
    if (end <= tag_end)
        return MarkdownSegment { std::move(block) };
    auto split = extract_summary(std::string_view(block).substr(tag_end + 1, end - tag_end - 1));
    return DetailsSegment { std::move(split.remaining), std::move(split.summary), open };
}

// Cuts raw details blocks out of the text; fenced code is never cut.
std::vector<Segment> split_segments(std::string_view text)
{
    const auto lines = split_lines(text);
    std::vector<Segment> segments;
    std::string buffer;
    FenceState fence;
    std::optional<std::string_view> pending;
    std::size_t next = 0;
    const auto flush = [&] {
        if (!buffer.empty())
            segments.push_back(MarkdownSegment { std::exchange(buffer, {}) });
    };
    while (pending || next < lines.size()) {
        const std::string_view line = pending ? *std::exchange(pending, std::nullopt) : lines[next++];
        update_fence_state(line, fence);
        const auto at = fence.is_open() ? std::string_view::npos : find_ignoring_ascii_case(line, "<details");
        if (at == std::string_view::npos) {
            buffer.append(line);
            buffer.push_back('\n');
            continue;
        }
        if (at > 0) {
            buffer.append(line.substr(0, at));
            buffer.push_back('\n');
        }
        flush();
        const auto rest = line.substr(at);
        const bool open = has_open_attribute(rest);
        std::vector<std::string_view> collected;
        FenceState inner_fence;
        auto split = split_details_line(rest, 0);
        collected.push_back(split.head);
        if (split.depth == 0)
            pending = split.tail;
        while (split.depth != 0 && next < lines.size()) {
            const auto inner = lines[next++];
            update_fence_state(inner, inner_fence);
            if (inner_fence.is_open()) {
                collected.push_back(inner);
                continue;
            }
            split = split_details_line(inner, split.depth);
            collected.push_back(split.head);
            if (split.depth == 0)
                pending = split.tail;
        }
        segments.push_back(details_block_segment(collected, open));
    }
    flush();
    return segments;
}

// ---- the table cell bound ----

// The parser's tree takes some 350 bytes a table cell and fills every short row up to
// the header's width, so a few kilobytes of text can ask for a million cells. The cells
// of one piece of markdown are held to a floor plus one per eight bytes of text: no table
// written by hand comes near, and the parse stays in proportion to its input.
constexpr std::size_t kTableCellsFloor = std::size_t(1) << 16;

std::size_t table_cell_budget(std::size_t text_bytes)
{
    return kTableCellsFloor + text_bytes / 8;
}

// The line without the quote markers and indentation of the containers it sits in.
std::string_view table_line_content(std::string_view line)
{
    const auto start = line.find_first_not_of(" \t>");
    return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

// The cells a table line can make: one more than its pipes, at most.
std::size_t table_line_cells(std::string_view content)
{
    return std::size_t(std::count(content.begin(), content.end(), '|')) + 1;
}

bool is_table_delimiter_row(std::string_view content)
{
    return content.find('|') != std::string_view::npos && content.find('-') != std::string_view::npos
        && content.find_first_not_of("|-: \t\r\n") == std::string_view::npos;
}

// The text with its tables held to the cell budget, or none when every table fits. A
// table that would pass the budget ends with a row saying how many rows were left out;
// one that cannot start within it stays text (its delimiter row escaped).
std::optional<std::string> bound_table_cells(std::string_view text)
{
    const std::size_t budget = table_cell_budget(text.size());
    std::size_t used = 0;
    std::string out;
    bool cut = false;
    FenceState fence;
    std::size_t pos = 0;
    std::string_view previous;
    while (pos < text.size()) {
        const auto newline = text.find('\n', pos);
        const auto end = newline == std::string_view::npos ? text.size() : newline + 1;
        const auto line = text.substr(pos, end - pos);
        const auto content = table_line_content(line);
        update_fence_state(content, fence);
        const std::size_t line_start = pos;
        pos = end;
        if (fence.is_open() || !is_table_delimiter_row(content) || previous.empty()) {
            previous = content.find_first_not_of(" \t\r\n") == std::string_view::npos ? std::string_view() : content;
            if (cut)
                out.append(line);
            continue;
        }
        const std::size_t columns = std::max(table_line_cells(content), table_line_cells(previous));
        const auto keep_until = [&](std::size_t at) {
            if (!cut)
                out.assign(text.substr(0, at));
            cut = true;
        };
        if (used + 2 * columns > budget) {
            keep_until(line_start);
            const std::size_t prefix = line.size() - content.size();
            out.append(line.substr(0, prefix));
            out.push_back('\\');
            out.append(content);
            previous = {};
            continue;
        }
        used += 2 * columns;
        if (cut)
            out.append(line);
        // The rows run to the first blank line.
        std::size_t rows_left = 0;
        std::size_t cut_at = std::string_view::npos;
        while (pos < text.size()) {
            const auto row_newline = text.find('\n', pos);
            const auto row_end = row_newline == std::string_view::npos ? text.size() : row_newline + 1;
            const auto row = text.substr(pos, row_end - pos);
            const auto row_content = table_line_content(row);
            if (row_content.find_first_not_of(" \t\r\n") == std::string_view::npos)
                break;
            const std::size_t cells = std::max(columns, table_line_cells(row_content));
            if (cut_at == std::string_view::npos && used + cells > budget) {
                keep_until(pos);
                cut_at = pos;
            }
            if (cut_at != std::string_view::npos)
                ++rows_left;
            else if (cut)
                out.append(row);
            used += cut_at == std::string_view::npos ? cells : 0;
            pos = row_end;
        }
        if (cut_at != std::string_view::npos) {
            const auto first_left = text.substr(cut_at, text.find('\n', cut_at) - cut_at);
            const auto first_content = table_line_content(first_left);
            out.append(first_left.substr(0, first_left.size() - first_content.size()));
            out += "\xE2\x80\xA6 " + std::to_string(rows_left) + " more rows are not shown\n";
            used += columns;
        }
        previous = {};
    }
    if (!cut)
        return std::nullopt;
    return out;
}

// ---- the memory of a parse ----

// What one parse may hold at its peak, the parser's trees and the blocks converted so far
// together: 80 bytes per byte of its text (the rest of 100 is the copies of the text and
// the heap's own overhead), or 32 MiB for a short text, as much as the table cells a
// short text may ask for take. The parser's trees take up to a few hundred bytes per byte
// of text made of short lines or punctuation; such a text is shown as far as the budget
// allows, and a note at the end says how much is left out.
constexpr std::size_t kParseFloorBytes = std::size_t { 32 } << 20;
constexpr std::size_t kParseBytesPerByte = 80;

// When a markdown piece of the outermost text is cut into pieces converted side by side:
// from `from_bytes` on, into at most `count` pieces (0: one a processor, up to 4) of at
// least `min_piece_bytes`.
struct PieceRule {
    std::size_t from_bytes = 0;
    std::size_t min_piece_bytes = 1;
    std::size_t count = 0;
};

struct ParseBudget {
    std::size_t limit = 0;
    std::size_t model = 0; // what the blocks converted so far hold, as estimated
    std::size_t left_out = 0; // bytes of text not shown
    std::optional<PieceRule> pieces; // for the outermost text alone
};

// The budget of the parse running on this thread; each top-level parse sets its own.
thread_local ParseBudget* current_budget = nullptr;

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

// "812 KB", "1.5 MB".
std::string byte_size_text(std::size_t bytes)
{
    char out[32];
    if (bytes < (std::size_t { 1 } << 20))
        std::snprintf(out, sizeof out, "%zu KB", std::max<std::size_t>(1, (bytes + 512) >> 10));
    else
        std::snprintf(out, sizeof out, "%.1f MB", double(bytes) / double(std::size_t { 1 } << 20));
    return out;
}

// The share of `bytes` that needs `room` when all of it needs `cost`, with a margin.
std::size_t scaled(std::size_t bytes, std::size_t room, std::size_t cost)
{
    return std::size_t(double(bytes) * double(room) / double(cost) * 0.9);
}

// The end of the last whole line within the first `bytes` of `text`, or `bytes` itself
// when the text has no line break that early.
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

// Whether every centred group opened at the top level of `document` is closed by its end.
bool groups_closed(cmark_node* document)
{
    std::size_t depth = 0;
    for (cmark_node* node = cmark_node_first_child(document); node; node = cmark_node_next(node))
        depth = group_depth_after(group_tag(node), depth);
    return depth == 0;
}

// Converts one parsed markdown piece; top-level centred div tags group the blocks
// between them.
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

std::size_t room_left(const ParseBudget& budget)
{
    return budget.limit > budget.model ? budget.limit - budget.model : 0;
}

// What the blocks converted from `document` will hold, or none where estimating it would
// take the arena past `room` (reading the texts of the tree copies them into the arena).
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

// ---- pieces parsed side by side ----

// The line at the start of `text` as the parser reads lines: a line feed, a carriage
// return and line feed, or a lone carriage return ends one.
struct LineExtent {
    std::size_t content = 0;
    std::size_t ending = 0;
};

LineExtent first_line_extent(std::string_view text)
{
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    if (end == text.size())
        return { end, 0 };
    return { end, text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2u : 1u };
}

// A line that opens or closes a fenced code block as the parser reads one at the top
// level: at most three spaces before a run of three or more backticks or tildes (an
// opening run of backticks has none in what follows it; a closing run only white space).
struct TopLevelFence {
    char character = 0;
    std::size_t length = 0;

    void update(std::string_view line)
    {
        const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
        if (indent > 3 || indent == line.size() || (line[indent] != '`' && line[indent] != '~'))
            return;
        const char c = line[indent];
        const std::size_t run = std::min(line.find_first_not_of(c, indent), line.size()) - indent;
        if (run < 3)
            return;
        const std::string_view rest = line.substr(indent + run);
        if (character == 0) {
            if (c == '`' && rest.find('`') != std::string_view::npos)
                return;
            character = c, length = run;
        } else if (c == character && run >= length && rest.find_first_not_of(" \t") == std::string_view::npos) {
            character = 0, length = 0;
        }
    }
    bool open() const { return character != 0; }
};

// Raw HTML the parser keeps open across blank lines: a comment, a script, pre, style or
// textarea element, a processing instruction, a declaration, a CDATA section. Tracked from
// any line that holds one, which may see more of them than the parser does.
struct OpenRawHtml {
    std::string_view until;

    void update(std::string_view line)
    {
        static constexpr std::pair<std::string_view, std::string_view> kKinds[] = {
            { "<!--", "-->" },
            { "<script", "</script>" },
            { "<pre", "</pre>" },
            { "<style", "</style>" },
            { "<textarea", "</textarea>" },
            { "<?", "?>" },
            { "<![cdata[", "]]>" },
            { "<!", ">" },
        };
        std::size_t at = 0;
        for (;;) {
            if (!until.empty()) {
                const std::size_t end = find_ignoring_ascii_case(line, until, at);
                if (end == std::string_view::npos)
                    return;
                at = end + until.size();
                until = {};
            }
            // The earliest opener; of two at one place, the one listed first.
            std::size_t first = std::string_view::npos;
            for (const auto& [opener, closer] : kKinds)
                if (const std::size_t found = find_ignoring_ascii_case(line, opener, at); found < first)
                    first = found, until = closer;
            if (first == std::string_view::npos)
                return;
            at = first + 2;
        }
    }
    bool open() const { return !until.empty(); }
};

std::size_t count_ignoring_ascii_case(std::string_view line, std::string_view needle)
{
    std::size_t count = 0;
    for (std::size_t at = find_ignoring_ascii_case(line, needle); at != std::string_view::npos;
         at = find_ignoring_ascii_case(line, needle, at + needle.size()))
        ++count;
    return count;
}

bool is_blank_line(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// An ATX heading at the first column: it ends every open block but a fenced code block
// or raw HTML, and nothing that follows it continues what came before.
bool is_unindented_heading(std::string_view line)
{
    const std::size_t run = std::min(line.find_first_not_of('#'), line.size());
    return run >= 1 && run <= 6 && (run == line.size() || line[run] == ' ' || line[run] == '\t');
}

} // namespace

std::vector<std::string_view> independent_pieces(std::string_view text, std::size_t count)
{
    // A link reference definition serves the whole text, wherever it stands.
    if (count < 2 || text.find("]:") != std::string_view::npos)
        return { text };
    const std::size_t target = text.size() / count;
    std::vector<std::string_view> pieces;
    std::size_t piece_start = 0;
    TopLevelFence fence;
    FenceState details_fence; // as the details pre-pass reads fences
    OpenRawHtml raw;
    std::ptrdiff_t divs = 0, details = 0;
    bool after_blank = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const LineExtent extent = first_line_extent(text.substr(pos));
        const std::string_view line = text.substr(pos, extent.content);
        // Centred div groups and details blocks span their tags: cut only where every one
        // seen has closed.
        if (pos - piece_start >= target && pieces.size() + 1 < count && after_blank && !fence.open()
            && !details_fence.is_open() && !raw.open() && divs == 0 && details == 0 && is_unindented_heading(line)) {
            pieces.push_back(text.substr(piece_start, pos - piece_start));
            piece_start = pos;
        }
        fence.update(line);
        update_fence_state(line, details_fence);
        if (!fence.open() && !details_fence.is_open()) {
            raw.update(line);
            divs += std::ptrdiff_t(count_ignoring_ascii_case(line, "<div"))
                - std::ptrdiff_t(count_ignoring_ascii_case(line, "</div"));
            details += std::ptrdiff_t(count_ignoring_ascii_case(line, "<details"))
                - std::ptrdiff_t(count_ignoring_ascii_case(line, "</details"));
        }
        after_blank = is_blank_line(line);
        pos += extent.content + extent.ending;
    }
    pieces.push_back(text.substr(piece_start));
    return pieces;
}

namespace {

// A markdown piece this long or longer is cut, where it can be, into pieces converted on
// threads of their own: the parser's time grows with the text, and a 1 MB README would
// otherwise keep its reader waiting a tenth of a second.
constexpr PieceRule kPieceRule { std::size_t(256) << 10, std::size_t(64) << 10, 0 };

// Pieces converted at once: one a processor, up to 4. Read from the system once, for
// the first text long enough to be cut.
std::size_t machine_piece_count()
{
    static const std::size_t count = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    return count;
}

// How many lines the parser counts in `text`, which ends with a line ending.
int line_count(std::string_view text)
{
    int lines = 0;
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        ++lines;
    // A carriage return with no line feed after it ends a line of its own.
    for (std::size_t at = text.find('\r'); at != std::string_view::npos; at = text.find('\r', at + 1))
        lines += at + 1 == text.size() || text[at + 1] != '\n';
    return lines;
}

// Whether the parser took line `line`, the last of its text, for a heading at the top
// level of `document`; the heading leaves the tree when it did.
bool take_heading_on_line(cmark_node* document, int line)
{
    cmark_node* last = cmark_node_last_child(document);
    if (!last || cmark_node_get_type(last) != CMARK_NODE_HEADING || cmark_node_get_start_line(last) != line)
        return false;
    cmark_node_unlink(last);
    return true;
}

// The tree of `piece`, a piece of a longer markdown text, when its blocks are those that
// converting the longer text whole gives for it and fit in `budget` (then counted there).
// `next_line` is the line that follows the piece there (none after the last piece), and
// the piece is parsed with it: the cut before that line holds where the parser takes the
// line for a heading at the top level, since such a heading closes every block open before
// it and leaves the parser as a new parser is after reading the line alone, so that the
// next piece parses on its own as it does in the whole. None where the cut does not hold,
// a centred group runs across it, a table would be held to its bound (which depends on the
// text it is counted in) or the piece does not fit.
cmark_node* parse_piece(std::string_view piece, std::string_view next_line, ParseBudget& budget)
{
    assert(next_line.empty() || next_line.data() == piece.data() + piece.size());
    const std::string_view text(piece.data(), piece.size() + next_line.size());
    if (bound_table_cells(text))
        return nullptr;
    const std::size_t room = room_left(budget);
    cmark_node* document = parse_commonmark(text, room);
    if (!document || (!next_line.empty() && !take_heading_on_line(document, line_count(piece) + 1)))
        return nullptr;
    if (!next_line.empty() && !groups_closed(document))
        return nullptr;
    const auto model = estimate_model_within(document, room);
    if (!model || cmark_arena_bytes() + *model > room)
        return nullptr;
    budget.model += *model;
    return document;
}

// The pieces' threads wait for each other between parsing and converting: a piece is
// converted once every piece was parsed and holds, so that an attempt that fails leaves
// no blocks behind, only the parsers' memory, which the thread that goes on reuses.
class PiecesAgree {
public:
    explicit PiecesAgree(std::size_t pieces)
        : parsed_(std::ptrdiff_t(pieces))
    {
    }

    // Says whether one piece holds, waits for the others, and returns whether all do.
    bool all_hold(bool holds)
    {
        if (!holds)
            failed_ = true;
        parsed_.arrive_and_wait();
        return !failed_;
    }

    // For `pieces` that will not be parsed: none holds, and nobody waits for them.
    void withdraw(std::size_t pieces)
    {
        failed_ = true;
        parsed_.count_down(std::ptrdiff_t(pieces));
    }

private:
    std::latch parsed_;
    std::atomic<bool> failed_ { false };
};

std::atomic<std::uint64_t> texts_converted_in_pieces { 0 };

// The first line of `text` with its line ending.
std::string_view first_line(std::string_view text)
{
    const LineExtent extent = first_line_extent(text);
    return text.substr(0, extent.content + extent.ending);
}

// Appends the blocks of the top-level markdown piece `text` converted in pieces side by
// side, when that gives what converting it whole gives; false (nothing appended) when it
// cannot tell: no cut that holds, tables held to their cell bound, or a piece that does
// not fit in its share of the budget (whole, the text keeps its longest beginning that
// fits).
bool append_markdown_in_pieces(Blocks& out, std::string_view text, const PieceRule& rule)
{
    ParseBudget& budget = *current_budget;
    if (text.size() < rule.from_bytes || budget.left_out > 0)
        return false;
    const std::size_t count = std::min(rule.count > 0 ? rule.count : machine_piece_count(),
        text.size() / std::max<std::size_t>(rule.min_piece_bytes, 1));
    if (count < 2)
        return false;
    const std::vector<std::string_view> pieces = independent_pieces(text, count);
    if (pieces.size() < 2 || bound_table_cells(text))
        return false;
    // Shares a tenth short of the room: pieces that fit in them leave the whole room to spare.
    const std::size_t room = room_left(budget);
    struct Converted {
        Blocks blocks;
        ParseBudget budget;
        bool held = false;
        CmarkArenaSlabs slabs;
    };
    std::vector<Converted> converted(pieces.size());
    PiecesAgree agree(pieces.size());
    const auto convert = [&](std::size_t i) {
        Converted& piece = converted[i];
        piece.budget.limit = std::size_t(double(room) * 0.9 * double(pieces[i].size()) / double(text.size()));
        const std::string_view next_line = i + 1 < pieces.size() ? first_line(pieces[i + 1]) : std::string_view();
        ParseBudget* const outer = std::exchange(current_budget, &piece.budget);
        // Keeps the slabs of the piece's parse on this thread until they are taken.
        const CmarkArenaScope keep;
        {
            const CmarkArenaScope arena;
            cmark_node* document = nullptr;
            try {
                document = parse_piece(pieces[i], next_line, piece.budget);
            } catch (...) {
                document = nullptr;
            }
            if (agree.all_hold(document != nullptr)) {
                try {
                    append_tree(piece.blocks, document, pieces[i], 0);
                    // Raw HTML parsed again (details, centred groups) may not fit in the
                    // piece's share, where it would in the whole.
                    piece.held = piece.budget.left_out == 0;
                } catch (...) {
                    piece.held = false;
                }
            }
        }
        try {
            piece.slabs = take_spare_cmark_arena_slabs();
        } catch (...) {
            // Then the thread frees them as it ends.
        }
        current_budget = outer;
    };
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(pieces.size() - 1);
        try {
            for (std::size_t i = 1; i < pieces.size(); ++i)
                helpers.emplace_back(convert, i);
        } catch (const std::system_error&) {
            agree.withdraw(pieces.size() - 1 - helpers.size());
        }
        convert(0);
    }
    for (Converted& piece : converted)
        adopt_cmark_arena_slabs(std::move(piece.slabs));
    if (!std::ranges::all_of(converted, &Converted::held))
        return false;
    ++texts_converted_in_pieces;
    for (Converted& piece : converted) {
        budget.model += piece.budget.model;
        out.insert(
            out.end(), std::make_move_iterator(piece.blocks.begin()), std::make_move_iterator(piece.blocks.end()));
    }
    return true;
}

Blocks parse_gfm_at(std::string_view text, std::size_t depth)
{
    if (depth > kMaxBlockDepth) {
        const auto plain = strip_html_tags(text);
        if (const auto trimmed = trim_unicode(plain); !trimmed.empty())
            return { plain_text_paragraph(trimmed) };
        return {};
    }
    const std::optional<PieceRule> pieces
        = depth == 0 ? std::exchange(current_budget->pieces, std::nullopt) : std::nullopt;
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

} // namespace

// ---- pre-pass steps ----

void update_fence_state(std::string_view line, FenceState& state)
{
    const auto rest = trim_unicode_start(line);
    if (rest.empty() || (rest.front() != '`' && rest.front() != '~'))
        return;
    const char character = rest.front();
    const auto run = std::min(rest.find_first_not_of(character), rest.size());
    if (run < 3)
        return;
    if (!state.is_open()) {
        state = FenceState { character, run };
        return;
    }
    if (character == state.character && run >= state.length)
        state = FenceState {};
}

DetailsLineSplit split_details_line(std::string_view line, std::size_t depth)
{
    constexpr std::string_view kOpen = "<details";
    constexpr std::string_view kClose = "</details";
    std::size_t pos = 0;
    while (true) {
        const auto open = find_ignoring_ascii_case(line, kOpen, pos);
        const auto close = find_ignoring_ascii_case(line, kClose, pos);
        if (open != std::string_view::npos && (close == std::string_view::npos || open < close)) {
            ++depth;
            pos = open + kOpen.size();
            continue;
        }
        if (close == std::string_view::npos)
            return { line, std::nullopt, depth };
        const auto gt = line.find('>', close);
        const auto end = gt == std::string_view::npos ? close + kClose.size() : gt + 1;
        if (depth >= 2) {
            --depth;
            pos = end;
            continue;
        }
        const auto tail = line.substr(end);
        return { line.substr(0, end), tail.empty() ? std::nullopt : std::optional(tail), 0 };
    }
}

bool has_open_attribute(std::string_view text)
{
    const auto gt = text.find('>');
    if (gt == std::string_view::npos)
        return false;
    const std::string lowered = ascii_lower(text.substr(0, gt));
    std::string_view rest = lowered;
    while (!rest.empty()) {
        rest = trim_unicode_start(rest);
        std::size_t end = 0;
        while (end < rest.size()) {
            const auto decoded = decode_utf8(rest, end);
            if (is_unicode_whitespace(decoded.code_point))
                break;
            end += decoded.length;
        }
        const auto piece = rest.substr(0, end);
        if (piece == "open" || piece.starts_with("open="))
            return true;
        rest = rest.substr(end);
    }
    return false;
}

std::optional<std::size_t> find_last_details_close_end(std::string_view text)
{
    constexpr std::string_view kClose = "</details";
    const auto first = find_ignoring_ascii_case(text, kClose);
    if (first == std::string_view::npos)
        return std::nullopt;
    const auto first_gt = text.find('>', first);
    if (first_gt == std::string_view::npos)
        return std::nullopt;
    std::size_t end = first_gt + 1;
    while (true) {
        const auto close = find_ignoring_ascii_case(text, kClose, end);
        if (close == std::string_view::npos)
            return end;
        const auto gt = text.find('>', close);
        if (gt == std::string_view::npos)
            return end;
        end = gt + 1;
    }
}

SummarySplit extract_summary(std::string_view text)
{
    constexpr std::string_view kClose = "</summary>";
    const auto open = find_ignoring_ascii_case(text, "<summary");
    const auto gt = open == std::string_view::npos ? open : text.find('>', open);
    const auto close = gt == std::string_view::npos ? gt : find_ignoring_ascii_case(text, kClose, gt);
    if (close == std::string_view::npos)
        return { std::nullopt, std::string(text) };
    std::string remaining(text.substr(0, open));
    remaining.append(text.substr(close + kClose.size()));
    return { std::string(text.substr(gt + 1, close - gt - 1)), std::move(remaining) };
}

namespace {

Blocks parse_gfm(std::string_view text, std::optional<PieceRule> pieces)
{
    const CmarkArenaScope arena;
    if (current_budget)
        return parse_gfm_at(text, 0);
    ParseBudget budget { std::max(kParseFloorBytes, kParseBytesPerByte * text.size()) };
    budget.pieces = pieces;
    struct Current {
        explicit Current(ParseBudget& budget) { current_budget = &budget; }
        ~Current() { current_budget = nullptr; }
    } current(budget);
    Blocks blocks = parse_gfm_at(text, 0);
    if (budget.left_out > 0)
        blocks.push_back(plain_text_paragraph("\xE2\x80\xA6 " + byte_size_text(budget.left_out)
            + " of this text are not shown: it holds more than can be shown at once"));
    return blocks;
}

} // namespace

namespace {
thread_local std::uint64_t parses_on_this_thread = 0;
}

std::uint64_t markdown_parses_on_this_thread()
{
    return parses_on_this_thread;
}

std::uint64_t markdown_texts_converted_in_pieces()
{
    return texts_converted_in_pieces;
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
