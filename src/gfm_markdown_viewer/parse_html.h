#pragma once

// Raw HTML inside markdown. The tree layer parses a fragment into `HtmlNode` trees and
// turns them into blocks and inlines: images (with sizes), pictures with dark and light
// sources, line breaks, links, headings, paragraphs and centred groups; every other
// element is transparent, comments, doctypes, scripts and styles vanish, and only six
// character references are decoded. The text layer answers the questions the markdown
// parser asks of raw text with plain searches. Nothing here fails: unknown input falls
// back to its text or to nothing.

#include "gfm_markdown_viewer/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gfm_markdown_viewer {

// `name` is trimmed and ASCII-lowered, never empty; `value` is the source text without
// quotes (not trimmed, not decoded), none when the attribute has no value.
struct HtmlAttribute {
    std::string name;
    std::optional<std::string> value;
    bool operator==(const HtmlAttribute&) const = default;
};

struct HtmlNode {
    // Text exactly as written: references not decoded, white space not collapsed.
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    // `tag` is trimmed and ASCII-lowered; attributes in source order, duplicates kept.
    struct Element {
        std::string tag;
        std::vector<HtmlAttribute> attributes;
        std::vector<HtmlNode> children;
        bool operator==(const Element&) const = default;
    };
    std::variant<Text, Element> node;
    bool operator==(const HtmlNode&) const = default;
};

using HtmlNodes = std::vector<HtmlNode>;

// Inlines under construction, with whether white space was seen since the last visible
// character (one space may still be due).
struct HtmlInlineBuffer {
    Inlines inlines;
    bool pending_space = false;
};

// ---- Tree layer ----

// The fragment's top-level nodes, or none when the HTML grammar is unavailable or the
// parse gives no tree. Elements nested deeper than the HTML depth limit are kept as
// their text. A fresh parser per call; safe on any thread.
[[nodiscard]] std::optional<HtmlNodes> parse_html_fragment_nodes(std::string_view text);

[[nodiscard]] Blocks html_nodes_to_blocks(const HtmlNodes& nodes);
[[nodiscard]] Inlines html_nodes_to_inlines(const HtmlNodes& nodes);
[[nodiscard]] Inlines html_element_to_inlines(const HtmlNode::Element& element);

// `align="center"` (any case), or a style whose text-align is center.
[[nodiscard]] bool html_element_is_centered(const std::vector<HtmlAttribute>& attributes);

// Adds raw HTML text: decodes the six references once, collapses white space runs into
// one space, drops white space at the start, after a line break and at the end.
void push_html_text_segment(HtmlInlineBuffer& buffer, std::string_view text);
// Adds converted inlines, putting a due space before the first visible one.
void push_html_inlines(HtmlInlineBuffer& buffer, Inlines inlines);
// Moves the buffer's inlines into a paragraph when they show anything; empties it.
void flush_html_inline_buffer_to_blocks(Blocks& blocks, HtmlInlineBuffer& buffer);
// Whether the inlines show an image, a line break or non-blank text.
[[nodiscard]] bool html_inlines_have_visible_content(const Inlines& inlines);

// The blocks of an HTML block; when the tree gives nothing visible, a plain scan keeps
// its text, images and line breaks.
[[nodiscard]] Blocks blocks_from_html_fragment(std::string_view text);

// ---- Text layer ----

// The lines of a div that opens (or closes) a centred group.
[[nodiscard]] bool is_centered_div_open_tag(std::string_view text);
[[nodiscard]] bool is_centered_div_close_tag(std::string_view text);

// The value of attribute `name` (lower case) in raw tag text: quoted up to the same
// quote, unquoted up to white space, "/" or ">"; none when absent.
[[nodiscard]] std::optional<std::string> extract_html_attribute(std::string_view tag, std::string_view name);

// The first `<img …>` in the text as an `Image` inline (src required).
[[nodiscard]] std::optional<Inline> parse_inline_html_image(std::string_view text);

// `<br>`, `<br/>`, `< BR / >`; not a br with attributes.
[[nodiscard]] bool is_html_line_break_tag(std::string_view text);

// Whether the text is only comments (or only details closing tags) and white space.
[[nodiscard]] bool is_html_comment_only_block(std::string_view text);
[[nodiscard]] bool is_details_close_only_block(std::string_view text);

// The text without anything from a "<" to the next ">" and without stray ">".
[[nodiscard]] std::string strip_html_tags(std::string_view text);

} // namespace gfm_markdown_viewer
