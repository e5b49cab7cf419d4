#include "gfm_markdown_viewer/types.h"

#include <utility>

namespace gfm_markdown_viewer {

// Defined here, where `Block` is complete.
bool ListItem::operator==(const ListItem&) const = default;
bool Details::operator==(const Details&) const = default;

namespace {

void append_plain_text(const Inlines& inlines, std::string& out);

void append_plain_text(const Inline& inline_node, std::string& out)
{
    std::visit(
        [&out](const auto& node) {
            using Kind = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<Kind, Inline::Text> || std::is_same_v<Kind, Inline::Code>)
                out += node.text;
            else if constexpr (std::is_same_v<Kind, Inline::Image>)
                out += node.alt;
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
    Inlines out;
    out.reserve(inlines.size());
    for (auto& inline_node : inlines) {
        auto* text = inline_node.as<Inline::Text>();
        auto* previous = out.empty() ? nullptr : out.back().as<Inline::Text>();
        if (text && previous)
            previous->text += text->text;
        else
            out.push_back(std::move(inline_node));
    }
    return out;
}

} // namespace gfm_markdown_viewer
