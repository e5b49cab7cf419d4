/*
 * Turns a parsed Markdown model into one string that a test can compare with a literal. Blocks and
 * inlines are each handled by a pair of functions that call each other: `dump` walks a sequence
 * and joins the parts, and the per-node function picks the notation and goes back to `dump` for
 * children. Blocks hand over to the inline pair where they hold prose. Nothing is shared between
 * calls; each returns its own string.
 */
#pragma once

// A compact text form of the model for test expectations:
//   inlines  T"a"  C"x"  SB  BR  S{..}  E{..}  X{..} (strikethrough)  L(url "title"){..}
//            I(src alt="a" w=.. h=.. title=.. dark=.. light=..)
//   blocks   P[..]  H2[..]  UL[..|..]  OL3[..]  item prefix "[ ]" / "[x]"
//            Code(lang)"…"  Q[..]  HR  Table(head)(row)(row)  cells joined by ";"
//            Details(open){summary}[body]  Center[..]  Group[..]
// Blocks and items are joined with " ".

#include "gfm_markdown_viewer/types.h"

#include <ostream>
#include <string>

namespace gfm_markdown_viewer::test {

// Declared ahead because the per-node functions below call both overloads before their
// definitions.
inline std::string dump(const Inlines& inlines);
inline std::string dump(std::span<const Block> blocks);

inline std::string dump_inline(const Inline& node);
inline std::string dump_block(const Block& block);

// Escapes line feeds and quotes so a text stays on one line with a visible end: a"b becomes
// "a\"b".
inline std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '"')
            out += "\\\"";
        else
            out += c;
    }
    return out + "\"";
}

inline std::string dump_inline(const Inline& node)
{
    if (const auto* t = node.as<Inline::Text>())
        return "T" + quoted(t->text);
    if (const auto* c = node.as<Inline::Code>())
        return "C" + quoted(c->text);
    if (node.as<Inline::SoftBreak>())
        return "SB";
    if (node.as<Inline::LineBreak>())
        return "BR";
    if (const auto* s = node.as<Inline::Strong>())
        return "S{" + dump(s->children) + "}";
    if (const auto* e = node.as<Inline::Emphasis>())
        return "E{" + dump(e->children) + "}";
    if (const auto* x = node.as<Inline::Strikethrough>())
        return "X{" + dump(x->children) + "}";
    if (const auto* l = node.as<Inline::Link>())
        return "L(" + l->url + (l->title ? " " + quoted(*l->title) : "") + "){" + dump(l->children) + "}";
    // The other inline kinds must have returned by here, as the pointer is dereferenced unchecked;
    // a new kind needs its own branch above.
    const auto& i = *node.as<Inline::Image>();
    std::string out = "I(" + i.src;
    if (!i.alt.empty())
        out += " alt=" + quoted(i.alt);
    if (i.width)
        out += " w=" + *i.width;
    if (i.height)
        out += " h=" + *i.height;
    // Tests presence, not content, so a title that is set but empty still shows as title="",
    // unlike an empty alt.
    if (i.title)
        out += " title=" + quoted(*i.title);
    if (i.dark_src)
        out += " dark=" + *i.dark_src;
    if (i.light_src)
        out += " light=" + *i.light_src;
    return out + ")";
}

inline std::string dump(const Inlines& inlines)
{
    std::string out;
    // Testing `out` rather than an index works because no node dumps to an empty string.
    for (const auto& node : inlines)
        out += (out.empty() ? "" : " ") + dump_inline(node);
    return out;
}

inline std::string dump_row(const TableRow& row)
{
    std::string out = "(";
    // Separated by index because a cell may dump to nothing: an empty cell before a text a gives
    // (;T"a").
    for (std::size_t i = 0; i < row.size(); ++i)
        out += (i ? ";" : "") + dump(row[i]);
    return out + ")";
}

inline std::string dump_block(const Block& block)
{
    if (const auto* p = block.as<Block::Paragraph>())
        return "P[" + dump(p->inlines) + "]";
    if (const auto* h = block.as<Block::Heading>())
        return "H" + std::to_string(h->level) + "[" + dump(h->inlines) + "]";
    if (const auto* l = block.as<Block::List>()) {
        // An ordered list without a start number shows as OL?, one starting at 3 as OL3.
        std::string out = l->ordered ? "OL" + (l->start ? std::to_string(*l->start) : std::string("?")) : "UL";
        out += "[";
        for (std::size_t i = 0; i < l->items.size(); ++i) {
            const auto& item = l->items[i];
            out += i ? "|" : "";
            // Three states: unset prints no prefix, false "[ ]", true "[x]".
            if (item.task)
                out += *item.task ? "[x]" : "[ ]";
            out += dump(l->blocks_of(i));
        }
        return out + "]";
    }
    if (const auto* c = block.as<Block::CodeBlock>())
        return "Code(" + c->language.value_or("") + ")" + quoted(c->code);
    if (const auto* q = block.as<Block::BlockQuote>())
        return "Q[" + dump(q->blocks) + "]";
    if (block.as<Block::ThematicBreak>())
        return "HR";
    if (const auto* t = block.as<Block::Table>()) {
        std::string out = "Table" + dump_row(t->header);
        for (const auto& row : t->rows)
            out += dump_row(row);
        return out;
    }
    if (const auto* d = block.as<Block::Details>())
        return std::string("Details") + (d->open ? "(open)" : "") + "{" + dump(d->summary) + "}[" + dump(d->body) + "]";
    // `std::get` throws for a kind not handled above, so a new block kind fails the test instead
    // of being dumped as a group.
    const auto& g = std::get<Block::Container>(block.node);
    return (g.centered ? "Center[" : "Group[") + dump(g.blocks) + "]";
}

inline std::string dump(std::span<const Block> blocks)
{
    std::string out;
    for (const auto& block : blocks)
        out += (out.empty() ? "" : " ") + dump_block(block);
    return out;
}

} // namespace gfm_markdown_viewer::test
