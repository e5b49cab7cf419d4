#include "gfm_markdown_viewer/paragraph_pieces.h"

#include <algorithm>

#include "gfm_markdown_viewer/image.h"
#include "gfm_markdown_viewer/text_util.h"

namespace gfm_markdown_viewer {

namespace {

// Counts what prose draws, stopping once it is long.
struct ProseSize {
    std::size_t bytes = 0;
    std::size_t images = 0;

    bool long_enough() const { return bytes > kLongParagraphBytes || images > kLongParagraphImages; }

    void add(const Inlines& inlines)
    {
        for (const Inline& node : inlines) {
            if (long_enough())
                return;
            add(node);
        }
    }
    void add(const Inline& node)
    {
        if (const auto* text = node.as<Inline::Text>())
            bytes += text->text.size();
        else if (const auto* code = node.as<Inline::Code>())
            bytes += code->text.size() + 2 * kThinSpace.size();
        else if (const auto* image = node.as<Inline::Image>())
            bytes += image->alt.size(), ++images;
        else if (const auto* link = node.as<Inline::Link>())
            add(link->children);
        else if (const auto* strong = node.as<Inline::Strong>())
            add(strong->children);
        else if (const auto* emphasis = node.as<Inline::Emphasis>())
            add(emphasis->children);
        else if (const auto* strike = node.as<Inline::Strikethrough>())
            add(strike->children);
        else
            ++bytes; // a break
    }
};

bool is_sentence_end(std::string_view text, std::size_t space)
{
    return space > 0 && (text[space - 1] == '.' || text[space - 1] == '!' || text[space - 1] == '?');
}

// Whether byte `at` lies in a link or in inline code, which a cut would split in two.
bool inside_link_or_code(const std::vector<InlineSpan>& spans, std::size_t at)
{
    const auto span
        = std::partition_point(spans.begin(), spans.end(), [&](const InlineSpan& span) { return span.end <= at; });
    return span != spans.end() && span->start <= at && (span->link || span->style.code);
}

// Where the range starting at `first` ends, and where the next one starts.
std::pair<std::size_t, std::size_t> next_cut(const FlatProse& prose, std::size_t first)
{
    const std::string_view text = *prose.text;
    const std::size_t half = first + kParagraphPieceBytes / 2;
    const std::size_t target = first + kParagraphPieceBytes;
    const std::size_t longest = std::min(text.size(), first + 2 * kParagraphPieceBytes);
    // A line feed, where the next line starts whatever the width: the first past the
    // target, else the last before it.
    if (const std::size_t feed = text.substr(target, longest - target).find('\n'); feed != std::string_view::npos)
        return { target + feed, target + feed + 1 };
    if (const std::size_t feed = text.substr(half, target - half).rfind('\n'); feed != std::string_view::npos)
        return { half + feed, half + feed + 1 };
    // Else after a space outside links and code, a sentence's end if there is one in the
    // second half; after any space if there is no other.
    std::optional<std::size_t> any, clean;
    for (std::size_t at = target; at > first; --at) {
        if (text[at] != ' ')
            continue;
        if (!any)
            any = at;
        if (inside_link_or_code(prose.spans, at))
            continue;
        if (!clean)
            clean = at;
        if (at < half)
            break;
        if (is_sentence_end(text, at)) {
            clean = at;
            break;
        }
    }
    if (const auto space = clean ? clean : any)
        return { *space + 1, *space + 1 };
    std::size_t at = target;
    while (at > first + 1 && !is_char_boundary(text, at))
        --at;
    return { at, at };
}

// The ranges of `items` that start inside [first, last), cut to it and moved to start
// at `first`: what a piece keeps of the spans or links of the whole text.
template<typename Range>
std::vector<Range> cut_ranges(const std::vector<Range>& items, std::size_t first, std::size_t last)
{
    std::vector<Range> out;
    auto it = std::partition_point(items.begin(), items.end(), [&](const Range& item) { return (item.end) <= first; });
    for (; it != items.end(); ++it) {
        Range cut = *it;
        std::size_t& start = cut.start;
        if (start >= last)
            break;
        start = std::max(start, first) - first;
        cut.end = std::min(cut.end, last) - first;
        if (start < cut.end)
            out.push_back(std::move(cut));
    }
    return out;
}

} // namespace

bool is_long_prose(const Inlines& inlines)
{
    ProseSize size;
    size.add(inlines);
    return size.long_enough();
}

const Inlines* prose_inlines(const Block& block)
{
    if (const auto* paragraph = block.as<Block::Paragraph>())
        return &paragraph->inlines;
    if (const auto* heading = block.as<Block::Heading>())
        return &heading->inlines;
    return nullptr;
}

std::shared_ptr<const FlatProse> flatten_prose(const Inlines& inlines, const ProseOptions& options)
{
    SpanBuilder builder(options.issue_context, options.soft_breaks_as_newlines);
    builder.push_inlines(inlines, {}, nullptr);
    auto flat = std::make_shared<FlatProse>();
    flat->links = link_ranges_for_spans(builder.spans());
    flat->code_padding = builder.take_code_padding();
    flat->spans = builder.take_spans();
    flat->text = std::make_shared<const std::string>(builder.take_text());
    return flat;
}

std::vector<std::pair<std::size_t, std::size_t>> cut_prose_text(const FlatProse& prose)
{
    const std::string_view text = *prose.text;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t first = 0;
    // A short rest stays with the range before it.
    while (text.size() - first > kParagraphPieceBytes * 3 / 2) {
        const auto [end, next] = next_cut(prose, first);
        ranges.emplace_back(first, end);
        first = next;
    }
    ranges.emplace_back(first, text.size());
    return ranges;
}

std::vector<std::pair<std::size_t, std::size_t>> cut_prose_inlines(const Inlines& inlines)
{
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t first = 0;
    ProseSize size;
    for (std::size_t i = 0; i < inlines.size(); ++i) {
        const bool full = size.bytes >= kParagraphPieceBytes || size.images >= kParagraphPieceImages;
        const bool overfull = size.bytes >= 2 * kParagraphPieceBytes || size.images >= 2 * kParagraphPieceImages;
        // A range of one image would stand on its own line, not in a row of prose, and
        // one that starts with the spaces between two images would show them.
        const bool at_break = inlines[i].as<Inline::LineBreak>() != nullptr;
        if (i > first + 1 && ((overfull && !inlines[i].as<Inline::Text>()) || (full && at_break))) {
            ranges.emplace_back(first, i);
            first = i;
            size = {};
        }
        size.add(inlines[i]);
    }
    if (first < inlines.size() || ranges.empty()) {
        if (!ranges.empty() && inlines.size() - first == 1)
            ranges.back().second = inlines.size();
        else
            ranges.emplace_back(first, inlines.size());
    }
    return ranges;
}

SelectableText render_prose_piece(
    const FlatProse& prose, std::size_t first, std::size_t last, const MarkdownRenderOptions& options, RenderIds& ids)
{
    const std::string& whole = *prose.text;
    last = std::min(last, whole.size());
    first = std::min(first, last);
    auto text = std::make_shared<const std::string>(whole.substr(first, last - first));
    std::vector<std::size_t> padding;
    for (auto at = std::lower_bound(prose.code_padding.begin(), prose.code_padding.end(), first);
         at != prose.code_padding.end() && *at + kThinSpace.size() <= last; ++at)
        padding.push_back(*at - first);
    SelectableText element(std::move(text), cut_ranges(prose.spans, first, last), cut_ranges(prose.links, first, last),
        options.state, ids.take_text_id(), { true, false, true }, options.text_registry);
    element.code_padding(std::move(padding));
    if (first > 0)
        element.copy_separator(whole[first - 1] == '\n' ? "\n" : "");
    return element;
}

} // namespace gfm_markdown_viewer
