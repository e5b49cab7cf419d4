#include "gfm_markdown_viewer/parse_html.h"

#include "gfm_markdown_viewer/nesting_limit.h"
#include "gfm_markdown_viewer/text_util.h"
#include "syntax/grammars.h"

#include <tree_sitter/api.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace gfm_markdown_viewer {
namespace {

struct ParserDeleter {
    void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
    void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct CursorCloser {
    void operator()(TSTreeCursor* cursor) const { ts_tree_cursor_delete(cursor); }
};

bool is_kind(TSNode node, const char* kind)
{
    return std::strcmp(ts_node_type(node), kind) == 0;
}

std::string_view node_text(TSNode node, std::string_view source)
{
    const auto start = std::min<std::size_t>(ts_node_start_byte(node), source.size());
    const auto end = std::min<std::size_t>(ts_node_end_byte(node), source.size());
    return source.substr(start, end > start ? end - start : 0);
}

// Calls `visit` for each named child, in order, without the quadratic cost of indexing.
template<typename Visit> void for_each_named_child(TSNode node, Visit visit)
{
    TSTreeCursor cursor = ts_tree_cursor_new(node);
    const std::unique_ptr<TSTreeCursor, CursorCloser> closer(&cursor);
    if (!ts_tree_cursor_goto_first_child(&cursor))
        return;
    do {
        const TSNode child = ts_tree_cursor_current_node(&cursor);
        if (ts_node_is_named(child))
            visit(child);
    } while (ts_tree_cursor_goto_next_sibling(&cursor));
}

// Appends source[start, end) as a text node unless it is empty or cuts a character.
void append_html_text_node_from_range(HtmlNodes& nodes, std::string_view source, std::size_t start, std::size_t end)
{
    if (end <= start || end > source.size() || !is_char_boundary(source, start) || !is_char_boundary(source, end))
        return;
    nodes.push_back(HtmlNode { HtmlNode::Text { std::string(source.substr(start, end - start)) } });
}

struct TagInfo {
    std::string name;
    std::vector<HtmlAttribute> attributes;
};

std::optional<HtmlAttribute> attribute_from_tree_sitter(TSNode node, std::string_view source)
{
    HtmlAttribute attribute;
    for_each_named_child(node, [&](TSNode child) {
        if (is_kind(child, "attribute_name")) {
            const auto name = trim_unicode(node_text(child, source));
            if (!name.empty())
                attribute.name = ascii_lower(name);
        } else if (is_kind(child, "attribute_value")) {
            attribute.value = std::string(node_text(child, source));
        } else if (is_kind(child, "quoted_attribute_value")) {
            attribute.value = std::string();
            for_each_named_child(child, [&](TSNode inner) {
                if (is_kind(inner, "attribute_value"))
                    attribute.value = std::string(node_text(inner, source));
            });
        }
    });
    if (attribute.name.empty())
        return std::nullopt;
    return attribute;
}

std::optional<TagInfo> html_tag_from_tree_sitter(TSNode tag, std::string_view source)
{
    TagInfo info;
    for_each_named_child(tag, [&](TSNode child) {
        if (is_kind(child, "tag_name")) {
            const auto name = trim_unicode(node_text(child, source));
            if (!name.empty())
                info.name = ascii_lower(name);
        } else if (is_kind(child, "attribute")) {
            if (auto attribute = attribute_from_tree_sitter(child, source))
                info.attributes.push_back(std::move(*attribute));
        }
    });
    if (info.name.empty())
        return std::nullopt;
    return info;
}

// Elements that can have no content. The grammar nests the text that follows such a
// tag inside it (`<br>two` holds "two"); that text belongs after it.
bool is_void_element(std::string_view tag)
{
    static constexpr std::string_view kVoid[] = { "area", "base", "br", "col", "embed", "hr", "img", "input", "link",
        "meta", "param", "source", "track", "wbr" };
    for (const auto name : kVoid)
        if (tag == name)
            return true;
    return false;
}

void append_html_nodes_from_tree_sitter(HtmlNodes& out, TSNode node, std::string_view source, std::size_t depth);

void append_element_from_tree_sitter(HtmlNodes& out, TSNode node, std::string_view source, std::size_t depth)
{
    std::optional<TagInfo> tag;
    HtmlNodes children;
    std::size_t pos = ts_node_start_byte(node);
    bool text_may_follow = false;
    for_each_named_child(node, [&](TSNode child) {
        if (is_kind(child, "start_tag") || is_kind(child, "self_closing_tag")) {
            tag = html_tag_from_tree_sitter(child, source);
            if (tag) {
                pos = ts_node_end_byte(child);
                text_may_follow = true;
            }
            return;
        }
        if (is_kind(child, "end_tag") || is_kind(child, "erroneous_end_tag")) {
            if (text_may_follow)
                append_html_text_node_from_range(children, source, pos, ts_node_start_byte(child));
            text_may_follow = false;
            return;
        }
        if (text_may_follow)
            append_html_text_node_from_range(children, source, pos, ts_node_start_byte(child));
        append_html_nodes_from_tree_sitter(children, child, source, depth + 1);
        pos = ts_node_end_byte(child);
        text_may_follow = true;
    });
    if (!tag)
        return;
    if (text_may_follow)
        append_html_text_node_from_range(children, source, pos, ts_node_end_byte(node));
    if (is_void_element(tag->name)) {
        out.push_back(HtmlNode { HtmlNode::Element { std::move(tag->name), std::move(tag->attributes), {} } });
        std::move(children.begin(), children.end(), std::back_inserter(out));
        return;
    }
    out.push_back(
        HtmlNode { HtmlNode::Element { std::move(tag->name), std::move(tag->attributes), std::move(children) } });
}

// Appends the conversion of one syntax node: a text, an element, or nothing for kinds
// that are not kept (comments, doctypes, scripts, styles, errors, stray end tags).
void append_html_nodes_from_tree_sitter(HtmlNodes& out, TSNode node, std::string_view source, std::size_t depth)
{
    const auto text = node_text(node, source);
    if (is_kind(node, "text") || is_kind(node, "entity")) {
        const auto start = ts_node_start_byte(node);
        if (!text.empty() && is_char_boundary(source, start) && is_char_boundary(source, start + text.size()))
            out.push_back(HtmlNode { HtmlNode::Text { std::string(text) } });
        return;
    }
    const bool element = is_kind(node, "element");
    if (!element && !is_kind(node, "self_closing_tag"))
        return;
    // Past the nesting limit an element is only its text, so hostile nesting cannot
    // exhaust the stack here or in the conversions that walk the nodes.
    if (depth > kMaxHtmlDepth) {
        out.push_back(HtmlNode { HtmlNode::Text { strip_html_tags(text) } });
        return;
    }
    if (element) {
        append_element_from_tree_sitter(out, node, source, depth);
        return;
    }
    if (auto tag = html_tag_from_tree_sitter(node, source))
        out.push_back(HtmlNode { HtmlNode::Element { std::move(tag->name), std::move(tag->attributes), {} } });
}

bool is_ascii_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// How deeply the start tags of the text nest, counted roughly: each start tag that is
// not void or self-closing opens a level, each end tag closes one.
std::size_t estimated_tag_nesting(std::string_view text)
{
    std::size_t depth = 0;
    std::size_t deepest = 0;
    for (std::size_t pos = text.find('<'); pos != std::string_view::npos; pos = text.find('<', pos + 1)) {
        if (pos + 1 >= text.size())
            break;
        if (text[pos + 1] == '/') {
            depth -= depth > 0 ? 1 : 0;
            continue;
        }
        if (!is_ascii_alpha(text[pos + 1]))
            continue;
        std::size_t name_end = pos + 1;
        while (name_end < text.size()
            && (is_ascii_alpha(text[name_end]) || (text[name_end] >= '0' && text[name_end] <= '9')))
            ++name_end;
        const auto close = text.find('>', name_end);
        const bool self_closing = close != std::string_view::npos && close > 0 && text[close - 1] == '/';
        if (self_closing || is_void_element(ascii_lower(text.substr(pos + 1, name_end - pos - 1))))
            continue;
        deepest = std::max(deepest, ++depth);
    }
    return deepest;
}

// The grammar's cost grows with the square of the nesting depth; deeper fragments are
// left to the callers' linear text fallbacks.
constexpr std::size_t kMaxParsedTagNesting = 256;

} // namespace

std::optional<HtmlNodes> parse_html_fragment_nodes(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max() || estimated_tag_nesting(text) > kMaxParsedTagNesting)
        return std::nullopt;
    // One parser per thread: making one costs more than parsing a typical fragment.
    // Each parse starts from a reset parser, so fragments never see each other.
    thread_local const std::unique_ptr<TSParser, ParserDeleter> parser = [] {
        std::unique_ptr<TSParser, ParserDeleter> made(ts_parser_new());
        if (!ts_parser_set_language(made.get(), tree_sitter_html()))
            made.reset();
        return made;
    }();
    if (!parser)
        return std::nullopt;
    ts_parser_reset(parser.get());
    const std::unique_ptr<TSTree, TreeDeleter> tree(
        ts_parser_parse_string(parser.get(), nullptr, text.data(), static_cast<std::uint32_t>(text.size())));
    if (!tree)
        return std::nullopt;
    const TSNode root = ts_tree_root_node(tree.get());
    HtmlNodes nodes;
    std::size_t pos = ts_node_start_byte(root);
    for_each_named_child(root, [&](TSNode child) {
        append_html_text_node_from_range(nodes, text, pos, ts_node_start_byte(child));
        append_html_nodes_from_tree_sitter(nodes, child, text, 1);
        pos = ts_node_end_byte(child);
    });
    append_html_text_node_from_range(nodes, text, pos, ts_node_end_byte(root));
    return nodes;
}

} // namespace gfm_markdown_viewer
