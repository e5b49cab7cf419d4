/*
 * Turns raw HTML into the markdown model's blocks and inlines, and answers small questions about
 * tags directly from their text. A fragment is first read as a tree, whose block elements become
 * paragraphs, headings and centered containers while other content flows through a shared kind of
 * inline buffer. That buffer holds white space back as a pending flag until visible content
 * follows, which collapses runs across node borders. If the tree yields no blocks, a plain scan of
 * the same text takes over. The conversions for nodes, elements, anchors and pictures call each
 * other recursively, so their depth follows the nesting of the tree.
 */
#include "gfm_markdown_viewer/parse_html.h"

#include "gfm_markdown_viewer/image.h"
#include "gfm_markdown_viewer/text_util.h"

#include <array>
#include <utility>

namespace gfm_markdown_viewer {
namespace {

// ---- attribute lookups on parsed elements ----

// The first attribute named `name`; when it has no value the lookup ends there.
std::optional<std::string_view> attribute_value(const std::vector<HtmlAttribute>& attributes, std::string_view name)
{
    for (const auto& attribute : attributes) {
        if (!equals_ignoring_ascii_case(attribute.name, name))
            continue;
        if (!attribute.value)
            return std::nullopt;
        return std::string_view(*attribute.value);
    }
    return std::nullopt;
}

// The trimmed value, none when absent, without value or blank.
std::optional<std::string> trimmed_attribute(const std::vector<HtmlAttribute>& attributes, std::string_view name)
{
    const auto value = attribute_value(attributes, name);
    if (!value)
        return std::nullopt;
    const auto trimmed = trim_unicode(*value);
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

// Lets a style be searched with one spelling: "Text-Align : Center" becomes "text-align:center".
std::string without_whitespace_lowered(std::string_view text)
{
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode_utf8(text, pos);
        if (!is_unicode_whitespace(decoded.code_point))
            out.append(text.substr(pos, decoded.length));
        pos += decoded.length;
    }
    return ascii_lower(out);
}

// Expects a lower-case tag. The digit check keeps "hr" out and guarantees that the level taken
// from the second character is 1 to 6.
bool is_heading_tag(std::string_view tag)
{
    return tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
}

// ---- the inline buffer ----

std::string decode_character_references(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kReferences { {
        { "&nbsp;", " " },
        { "&amp;", "&" },
        { "&lt;", "<" },
        { "&gt;", ">" },
        { "&quot;", "\"" },
        { "&#39;", "'" },
    } };
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // Goes over the text once and never rereads what it put out, so "&amp;lt;" becomes "&lt;" and
    // not "<". An ampersand that starts none of the listed references stays as it is.
    while (pos < text.size()) {
        const auto amp = text.find('&', pos);
        if (amp == std::string_view::npos)
            break;
        out.append(text.substr(pos, amp - pos));
        pos = amp + 1;
        bool decoded = false;
        for (const auto& [reference, replacement] : kReferences) {
            if (text.substr(amp).starts_with(reference)) {
                out.append(replacement);
                pos = amp + reference.size();
                decoded = true;
                break;
            }
        }
        if (!decoded)
            out.push_back('&');
    }
    out.append(text.substr(pos));
    return out;
}

// A space after a newline would indent the new line, and one in an empty text would lead it.
bool text_accepts_space(const Inline::Text& text)
{
    return !text.text.empty() && text.text.back() != '\n';
}

// Puts in the space that white space before a visible character left due.
void emit_pending_space_before_character(HtmlInlineBuffer& buffer)
{
    if (!buffer.pending_space)
        return;
    buffer.pending_space = false;
    // White space before the first inline is dropped, and so is white space right after a line
    // break; after another node, such as a link, the space gets a text node of its own.
    if (buffer.inlines.empty())
        return;
    auto& last = buffer.inlines.back();
    if (auto* text = last.as<Inline::Text>()) {
        if (text_accepts_space(*text))
            text->text.push_back(' ');
        return;
    }
    if (!last.as<Inline::LineBreak>())
        buffer.inlines.push_back(Inline { Inline::Text { " " } });
}

// Adds already decoded text, collapsing white space.
void push_collapsed_text(HtmlInlineBuffer& buffer, std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
        const auto decoded = decode_utf8(text, pos);
        const auto character = text.substr(pos, decoded.length);
        pos += decoded.length;
        if (is_unicode_whitespace(decoded.code_point)) {
            // Only noted here, so "a \n b" becomes "a b" and white space at the very end is never
            // written. The flag lives in the buffer, so a run that continues in the next text node
            // still gives one space.
            buffer.pending_space = true;
            continue;
        }
        emit_pending_space_before_character(buffer);
        // Checked after the space is put in, since that may have added a text node: " x" after a
        // link then becomes one node " x".
        if (!buffer.inlines.empty())
            if (auto* text_node = buffer.inlines.back().as<Inline::Text>()) {
                text_node->text.append(character);
                continue;
            }
        buffer.inlines.push_back(Inline { Inline::Text { std::string(character) } });
    }
}

// ---- elements ----

Inlines anchor_to_inlines(const HtmlNode::Element& element)
{
    // An anchor without a usable address leaves just its content, and one with an address but no
    // content shows the address as plain text.
    auto children = html_nodes_to_inlines(element.children);
    const auto href = trimmed_attribute(element.attributes, "href");
    if (!href)
        return children;
    if (children.empty())
        return { Inline { Inline::Text { *href } } };
    return { Inline { Inline::Link { *href, trimmed_attribute(element.attributes, "title"), std::move(children) } } };
}

// Without a usable source there is nothing to show, not even the alternative text.
Inlines image_to_inlines(const HtmlNode::Element& element)
{
    const auto src = trimmed_attribute(element.attributes, "src");
    if (!src)
        return {};
    Inline::Image image;
    image.src = *src;
    image.alt = trimmed_attribute(element.attributes, "alt").value_or("");
    image.title = trimmed_attribute(element.attributes, "title");
    image.width = trimmed_attribute(element.attributes, "width");
    image.height = trimmed_attribute(element.attributes, "height");
    return { Inline { std::move(image) } };
}

// The first address of a srcset: the first word of its first piece that has one.
std::optional<std::string> first_srcset_url(std::string_view srcset)
{
    std::size_t start = 0;
    // The start may equal the length after a trailing comma; the piece is then empty and the loop
    // ends.
    while (start <= srcset.size()) {
        const auto comma = srcset.find(',', start);
        const auto piece
            = srcset.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto trimmed = trim_unicode(piece);
        if (!trimmed.empty()) {
            std::size_t end = 0;
            while (end < trimmed.size()) {
                const auto decoded = decode_utf8(trimmed, end);
                if (is_unicode_whitespace(decoded.code_point))
                    break;
                end += decoded.length;
            }
            // Drops the size that may follow the address: ", a.png 2x, b.png" gives "a.png".
            return std::string(trimmed.substr(0, end));
        }
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return std::nullopt;
}

Inlines picture_to_inlines(const HtmlNode::Element& element)
{
    // The sources add nothing here, since a source element converts to no inlines; their addresses
    // are gathered separately below.
    auto inlines = html_nodes_to_inlines(element.children);
    std::optional<std::string> dark, light;
    for (const auto& child : element.children) {
        const auto* source = std::get_if<HtmlNode::Element>(&child.node);
        if (!source || source->tag != "source")
            continue;
        const auto srcset = trimmed_attribute(source->attributes, "srcset");
        if (!srcset)
            continue;
        auto url = first_srcset_url(*srcset);
        if (!url)
            continue;
        const auto media_value = attribute_value(source->attributes, "media");
        const std::string media = ascii_lower(media_value ? trim_unicode(*media_value) : std::string_view());
        // A source chosen by other conditions, such as a width, or by none is passed over.
        if (media.find("prefers-color-scheme") == std::string::npos)
            continue;
        // The first source for each scheme wins. A condition that names both words counts as dark,
        // because dark is tested first.
        if (media.find("dark") != std::string::npos) {
            if (!dark)
                dark = std::move(url);
        } else if (media.find("light") != std::string::npos) {
            if (!light)
                light = std::move(url);
        }
    }
    // The first inline that yields image data becomes the whole result, and other content of the
    // picture is dropped. An address from a source goes before one the image already had. Without
    // an image the content is returned unchanged.
    for (const auto& inline_node : inlines) {
        const auto data = inline_image_data(inline_node);
        if (!data)
            continue;
        Inline::Image image;
        image.src = data->url;
        image.alt = data->alt;
        image.width = data->width;
        image.height = data->height;
        image.dark_src = dark ? dark : data->dark_url;
        image.light_src = light ? light : data->light_url;
        return { Inline { std::move(image) } };
    }
    return inlines;
}

// ---- blocks ----

void append_element_blocks(Blocks& blocks, const HtmlNode::Element& element)
{
    // Centering is kept by wrapping the result in a container, as headings and paragraphs are
    // built here without such a flag of their own.
    const bool centered = html_element_is_centered(element.attributes);
    if (is_heading_tag(element.tag)) {
        auto inlines = html_nodes_to_inlines(element.children);
        if (!html_inlines_have_visible_content(inlines))
            return;
        // The tag has passed the heading check, so "h3" gives '3' - '0', which is 3.
        Block heading { Block::Heading { static_cast<std::uint8_t>(element.tag[1] - '0'), std::move(inlines) } };
        if (centered)
            blocks.push_back(Block { Block::Container { { std::move(heading) }, true } });
        else
            blocks.push_back(std::move(heading));
        return;
    }
    auto children = html_nodes_to_blocks(element.children);
    if (children.empty()) {
        auto inlines = html_nodes_to_inlines(element.children);
        if (html_inlines_have_visible_content(inlines))
            children.push_back(Block { Block::Paragraph { std::move(inlines) } });
    }
    if (children.empty())
        return;
    if (centered) {
        blocks.push_back(Block { Block::Container { std::move(children), true } });
        return;
    }
    // An element that is not centered leaves no trace of itself: its blocks join the parent's list
    // directly.
    for (auto& child : children)
        blocks.push_back(std::move(child));
}

// The plain scan used when the tree gives nothing visible: text, images and breaks.
Blocks scan_html_text(std::string_view text)
{
    HtmlInlineBuffer buffer;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find('<', pos);
        const auto close = open == std::string_view::npos ? std::string_view::npos : text.find('>', open);
        // With no complete tag left, the rest is text, a lone '<' included.
        if (close == std::string_view::npos) {
            push_html_text_segment(buffer, text.substr(pos));
            break;
        }
        // The text before the tag goes in first to keep the order. Tags other than images and
        // breaks vanish while their content stays, so "a<b>c</b>" gives "ac".
        push_html_text_segment(buffer, text.substr(pos, open - pos));
        const auto tag = text.substr(open, close + 1 - open);
        pos = close + 1;
        if (auto image = parse_inline_html_image(tag)) {
            buffer.inlines.push_back(std::move(*image));
        } else if (is_html_line_break_tag(tag)) {
            buffer.inlines.push_back(Inline { Inline::LineBreak {} });
            buffer.pending_space = false;
        }
    }
    auto inlines = merge_adjacent_text(std::move(buffer.inlines));
    if (inlines.empty())
        return {};
    return { Block { Block::Paragraph { std::move(inlines) } } };
}

// ---- raw-text searches ----

bool is_attribute_name_char(char c)
{
    // Hyphen and underscore count as part of a name, which lets a search for "src" pass over
    // "data-src".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool is_tag_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Drops leading pieces that start with `opener` and end at `closer`, with the white
// space after each; true when nothing else is left.
bool only_pieces(std::string_view text, std::string_view opener, std::string_view closer)
{
    std::string_view rest = trim_unicode(text);
    // Blank text has no piece at all and must not pass as made of pieces only.
    if (rest.empty())
        return false;
    while (!rest.empty()) {
        if (!starts_with_ignoring_ascii_case(rest, opener))
            return false;
        const auto end = rest.find(closer);
        if (end == std::string_view::npos)
            return false;
        // Moves past one whole piece: "<!-- a --> <!-- b -->" is used up in two rounds, while
        // "<!-- a --> x" fails on the second.
        rest = trim_unicode_start(rest.substr(end + closer.size()));
    }
    return true;
}

bool style_centers_text(std::string_view style)
{
    return without_whitespace_lowered(style).find("text-align:center") != std::string::npos;
}

} // namespace

// ---- tree layer conversions ----

void push_html_text_segment(HtmlInlineBuffer& buffer, std::string_view text)
{
    // References are decoded before white space is collapsed, so decoded characters are treated
    // like those written out.
    push_collapsed_text(buffer, decode_character_references(text));
}

// Joins the inlines of a nested element to the running buffer. Its texts are collapsed again so
// that they continue the text before them: after "a " a nested "b" gives "a b" in a single node.
void push_html_inlines(HtmlInlineBuffer& buffer, Inlines inlines)
{
    for (auto& inline_node : inlines) {
        if (const auto* text = inline_node.as<Inline::Text>()) {
            push_collapsed_text(buffer, text->text);
            continue;
        }
        if (inline_node.as<Inline::LineBreak>()) {
            buffer.inlines.push_back(std::move(inline_node));
            // White space before a break is dropped, as it would only trail at the end of the
            // line.
            buffer.pending_space = false;
            continue;
        }
        // A link or image is visible content too, so the space due must be written before it is
        // added, or the words around it would run together.
        if (buffer.pending_space && !buffer.inlines.empty()) {
            auto* last = buffer.inlines.back().as<Inline::Text>();
            if (last && text_accepts_space(*last))
                last->text.push_back(' ');
            else
                buffer.inlines.push_back(Inline { Inline::Text { " " } });
        }
        buffer.pending_space = false;
        buffer.inlines.push_back(std::move(inline_node));
    }
}

// Images and line breaks count even without text; otherwise some character other than white space
// is needed.
bool html_inlines_have_visible_content(const Inlines& inlines)
{
    if (inlines.empty())
        return false;
    for (const auto& inline_node : inlines)
        if (inline_contains_image(inline_node) || inline_node.as<Inline::LineBreak>())
            return true;
    return !trim_unicode(inline_to_plain_text(inlines)).empty();
}

void flush_html_inline_buffer_to_blocks(Blocks& blocks, HtmlInlineBuffer& buffer)
{
    // The exchange leaves the buffer empty and ready for the next paragraph. The pending space is
    // cleared with it, so white space does not carry over, and white space between two block
    // elements makes no paragraph.
    auto inlines = merge_adjacent_text(std::exchange(buffer.inlines, {}));
    buffer.pending_space = false;
    if (html_inlines_have_visible_content(inlines))
        blocks.push_back(Block { Block::Paragraph { std::move(inlines) } });
}

// Every call starts a buffer of its own, so white space at the start and end of the node list is
// dropped.
Inlines html_nodes_to_inlines(const HtmlNodes& nodes)
{
    HtmlInlineBuffer buffer;
    for (const auto& node : nodes) {
        if (const auto* text = std::get_if<HtmlNode::Text>(&node.node))
            push_html_text_segment(buffer, text->text);
        else
            push_html_inlines(buffer, html_element_to_inlines(std::get<HtmlNode::Element>(node.node)));
    }
    return merge_adjacent_text(std::move(buffer.inlines));
}

// Tags are compared as lower case. One not named here gives only its content, so "<b>x</b>"
// becomes plain "x".
Inlines html_element_to_inlines(const HtmlNode::Element& element)
{
    if (element.tag == "a")
        return anchor_to_inlines(element);
    if (element.tag == "br")
        return { Inline { Inline::LineBreak {} } };
    if (element.tag == "img")
        return image_to_inlines(element);
    if (element.tag == "source")
        return {};
    if (element.tag == "picture")
        return picture_to_inlines(element);
    return html_nodes_to_inlines(element.children);
}

// An align attribute with another value does not settle the matter; the style is still asked.
bool html_element_is_centered(const std::vector<HtmlAttribute>& attributes)
{
    if (const auto align = attribute_value(attributes, "align"))
        if (equals_ignoring_ascii_case(trim_unicode(*align), "center"))
            return true;
    if (const auto style = attribute_value(attributes, "style"))
        return style_centers_text(*style);
    return false;
}

Blocks html_nodes_to_blocks(const HtmlNodes& nodes)
{
    Blocks blocks;
    HtmlInlineBuffer buffer;
    for (const auto& node : nodes) {
        if (const auto* text = std::get_if<HtmlNode::Text>(&node.node)) {
            push_html_text_segment(buffer, text->text);
            continue;
        }
        const auto& element = std::get<HtmlNode::Element>(node.node);
        // Just these tags start blocks at this level; the rest flows into the current paragraph. A
        // div inside a span is therefore flattened to inlines with the span.
        if (element.tag == "p" || element.tag == "div" || is_heading_tag(element.tag)) {
            // The text gathered so far must become a block before the element's own blocks:
            // "a<p>b</p>c" gives three paragraphs in that order, the last from the flush after the
            // loop.
            flush_html_inline_buffer_to_blocks(blocks, buffer);
            append_element_blocks(blocks, element);
            continue;
        }
        push_html_inlines(buffer, html_element_to_inlines(element));
    }
    flush_html_inline_buffer_to_blocks(blocks, buffer);
    return blocks;
}

// The scan covers both a text that could not be read as a tree and a tree without visible content.
Blocks blocks_from_html_fragment(std::string_view text)
{
    if (const auto nodes = parse_html_fragment_nodes(text)) {
        auto blocks = html_nodes_to_blocks(*nodes);
        if (!blocks.empty())
            return blocks;
    }
    return scan_html_text(text);
}

// ---- text layer ----

bool is_centered_div_open_tag(std::string_view text)
{
    const auto trimmed = trim_unicode(text);
    // Accepts an opening tag whose div is closed in some later text; one that closes itself or
    // holds its closing tag is no opening alone.
    if (!starts_with_ignoring_ascii_case(trimmed, "<div")
        || find_ignoring_ascii_case(trimmed, "</div") != std::string_view::npos || trimmed.ends_with("/>"))
        return false;
    if (const auto align = extract_html_attribute(trimmed, "align"))
        if (equals_ignoring_ascii_case(trim_unicode(*align), "center"))
            return true;
    if (const auto style = extract_html_attribute(trimmed, "style"))
        return style_centers_text(*style);
    return false;
}

// A closing tag does not say whether its div was centered, so this accepts a text that begins with
// a closing div tag; the caller has to know which div is open.
bool is_centered_div_close_tag(std::string_view text)
{
    const auto trimmed = trim_unicode_start(text);
    return trimmed.size() > 4 && starts_with_ignoring_ascii_case(trimmed, "</div");
}

std::optional<std::string> extract_html_attribute(std::string_view tag, std::string_view name)
{
    // The search runs on the lowered copy and the value is cut from the original, which keeps its
    // case. The offsets fit both because lowering ASCII letters keeps the length. The name itself
    // must be given in lower case.
    const std::string lowered = ascii_lower(tag);
    const std::string needle = std::string(name) + "=";
    std::size_t from = 0;
    while (true) {
        const auto hit = lowered.find(needle, from);
        if (hit == std::string::npos)
            return std::nullopt;
        // The hit is the tail of a longer name: in "data-width=5 width=7" the first hit for
        // "width" follows a hyphen, so the search goes on and returns "7".
        if (hit > 0 && is_attribute_name_char(lowered[hit - 1])) {
            from = hit + 1;
            continue;
        }
        std::size_t pos = hit + needle.size();
        while (pos < tag.size() && is_tag_space(tag[pos]))
            ++pos;
        if (pos >= tag.size())
            return std::nullopt;
        const char quote = tag[pos];
        // A quoted value may hold white space and '>'. If the closing quote is missing, it runs to
        // the end of the tag text.
        if (quote == '"' || quote == '\'') {
            const auto end = tag.find(quote, pos + 1);
            return std::string(
                tag.substr(pos + 1, end == std::string_view::npos ? std::string_view::npos : end - pos - 1));
        }
        // An unquoted value ends before the tag does, so "width=40/>" gives "40".
        std::size_t end = pos;
        while (end < tag.size() && !is_tag_space(tag[end]) && tag[end] != '/' && tag[end] != '>')
            ++end;
        return std::string(tag.substr(pos, end - pos));
    }
}

// Takes the first image tag found in the text, which need not start with it. The source only has
// to be present and is kept untrimmed, while a blank width or height counts as absent.
std::optional<Inline> parse_inline_html_image(std::string_view text)
{
    const std::string lowered = ascii_lower(text);
    const auto start = lowered.find("<img");
    if (start == std::string::npos)
        return std::nullopt;
    const auto end = lowered.find('>', start);
    if (end == std::string::npos)
        return std::nullopt;
    // Cutting the tag out keeps the lookups from reading attributes of a later tag.
    const auto tag = text.substr(start, end + 1 - start);
    auto src = extract_html_attribute(tag, "src");
    if (!src)
        return std::nullopt;
    const auto trimmed_or_none = [&](std::string_view name) -> std::optional<std::string> {
        const auto value = extract_html_attribute(tag, name);
        if (!value)
            return std::nullopt;
        const auto trimmed = trim_unicode(*value);
        return trimmed.empty() ? std::nullopt : std::optional<std::string>(std::string(trimmed));
    };
    Inline::Image image;
    image.src = std::move(*src);
    image.alt = extract_html_attribute(tag, "alt").value_or("");
    image.title = extract_html_attribute(tag, "title");
    image.width = trimmed_or_none("width");
    image.height = trimmed_or_none("height");
    return Inline { std::move(image) };
}

bool is_html_line_break_tag(std::string_view text)
{
    const auto trimmed = trim_unicode(text);
    // Two characters or fewer cannot hold a name between the brackets.
    if (trimmed.size() <= 2 || trimmed.front() != '<' || trimmed.back() != '>')
        return false;
    auto inner = trim_unicode(trimmed.substr(1, trimmed.size() - 2));
    // The slash goes first and then the white space before it, so "<br>", "<BR/>" and "<br />" all
    // match, while a tag with attributes does not.
    if (inner.ends_with('/'))
        inner = trim_unicode_end(inner.substr(0, inner.size() - 1));
    return equals_ignoring_ascii_case(inner, "br");
}

// Several comments in a row count, with white space between them; blank text does not.
bool is_html_comment_only_block(std::string_view text)
{
    return only_pieces(text, "<!--", "-->");
}

bool is_details_close_only_block(std::string_view text)
{
    return only_pieces(text, "</details", ">");
}

// Removes the tags and keeps what stands between them: "a<b>c</b>" gives "ac". An unfinished tag
// drops the rest of the text. Going byte by byte does not split UTF-8 characters, since the bytes
// of '<' and '>' never occur inside a longer one.
std::string strip_html_tags(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (const char c : text) {
        if (c == '<')
            in_tag = true;
        else if (c == '>')
            in_tag = false;
        else if (!in_tag)
            out.push_back(c);
    }
    return out;
}

} // namespace gfm_markdown_viewer
