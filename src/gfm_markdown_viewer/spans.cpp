/*
 * Flattens a tree of markdown inlines into one string with styled, linked byte-range spans, then
 * derives further ranges from such text. Style and link travel down the recursion by value, and
 * all text ends up in one append step that also keeps the spans contiguous and merged. Separate
 * functions turn finished spans into link ranges, cut the spans of a joined code text into lines,
 * and find leading whitespace to mark. All offsets are bytes, so they hold only for the exact text
 * they were computed from.
 */
#include "gfm_markdown_viewer/spans.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "gfm_markdown_viewer/github_host.h"
#include "gfm_markdown_viewer/text_util.h"

namespace gfm_markdown_viewer {

namespace {

// Compares the strings when the pointers differ, because each link node allocates its own url.
// Null matches only null, not an empty url.
bool same_link(const SharedText& a, const SharedText& b)
{
    if (!a || !b)
        return !a && !b;
    return a == b || *a == *b;
}

bool is_ascii_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_letter_or_digit(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC)
        || u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The code point that ends just before `pos`.
char32_t char_before(std::string_view text, std::size_t pos)
{
    // `pos` must be above 0, or the subtraction wraps around. The loop then steps back over UTF-8
    // continuation bytes to the start of the character.
    std::size_t start = pos - 1;
    while (start > 0 && !is_char_boundary(text, start))
        --start;
    return decode_utf8(text, start).code_point;
}

// The length of the digits of an issue reference starting at the "#" at `hash`, or 0.
std::size_t issue_reference_digits(std::string_view text, std::size_t hash)
{
    // A "#" glued to a word or path is not a reference: "a#12" and "/#12" give 0, while "(#12"
    // passes.
    if (hash > 0) {
        char32_t before = char_before(text, hash);
        if (is_letter_or_digit(before) || before == '-' || before == '/' || before == '_')
            return 0;
    }
    std::size_t end = hash + 1;
    while (end < text.size() && is_ascii_digit(text[end]))
        ++end;
    if (end == hash + 1)
        return 0;
    // The number must also end cleanly: "#12a" and "#12_" give 0, but "#12," gives 2.
    if (end < text.size()) {
        char32_t after = decode_utf8(text, end).code_point;
        if (is_letter_or_digit(after) || after == '_')
            return 0;
    }
    return end - hash - 1;
}

} // namespace

bool InlineSpan::operator==(const InlineSpan& other) const
{
    return start == other.start && end == other.end && same_link(link, other.link) && highlight == other.highlight
        && style == other.style;
}

bool LinkRange::operator==(const LinkRange& other) const
{
    return start == other.start && end == other.end && same_link(url, other.url);
}

std::string github_issue_url(const GithubIssueReferenceContext& context, std::string_view number)
{
    return "https://" + std::string(kGithubWebHost) + "/" + context.owner + "/" + context.repository + "/issues/"
        + std::string(number);
}

void SpanBuilder::push_inlines(const Inlines& inlines, SpanStyle style, const SharedText& link)
{
    for (const Inline& node : inlines) {
        if (const auto* text = node.as<Inline::Text>()) {
            push_text(text->text, style, link);
        } else if (const auto* a = node.as<Inline::Link>()) {
            // The nearest link wins for its children, and the non-null url also keeps push_text
            // from linking issue numbers inside it.
            push_inlines(a->children, style, std::make_shared<const std::string>(a->url));
        } else if (const auto* image = node.as<Inline::Image>()) {
            push_text(image->alt, style, link);
        } else if (const auto* code = node.as<Inline::Code>()) {
            // The padding takes the surrounding style, so the thin spaces stay outside the code
            // span. The code goes straight to push_text_span, which leaves a "#12" in it unlinked.
            push_code_padding(style, link);
            SpanStyle code_style = style;
            code_style.code = true;
            push_text_span(code->text, code_style, link);
            push_code_padding(style, link);
        } else if (node.as<Inline::SoftBreak>()) {
            push_text(soft_breaks_as_newlines_ ? "\n" : " ", style, link);
        } else if (node.as<Inline::LineBreak>()) {
            push_text("\n", style, link);
        } else if (const auto* strong = node.as<Inline::Strong>()) {
            SpanStyle inner = style;
            inner.bold = true;
            // Strong and emphasis drop an inherited code flag, whereas strikethrough keeps it.
            inner.code = false;
            push_inlines(strong->children, inner, link);
        } else if (const auto* emphasis = node.as<Inline::Emphasis>()) {
            SpanStyle inner = style;
            inner.italic = true;
            inner.code = false;
            push_inlines(emphasis->children, inner, link);
        } else if (const auto* strike = node.as<Inline::Strikethrough>()) {
            SpanStyle inner = style;
            inner.strikethrough = true;
            push_inlines(strike->children, inner, link);
        }
    }
}

void SpanBuilder::push_code_padding(SpanStyle style, const SharedText& link)
{
    // The offset is taken before the append, so it points at the thin space itself.
    code_padding_.push_back(text_.size());
    push_text_span(kThinSpace, style, link);
}

// Splits plain text around issue references. In "see #12, a#3" it pushes "see ", then "#12" with
// its url, and finally ", a#3", since the second "#" follows a letter.
void SpanBuilder::push_text(std::string_view text, SpanStyle style, const SharedText& link)
{
    if (text.empty())
        return;
    if (link || style.code || !issue_context_) {
        push_text_span(text, style, link);
        return;
    }
    std::size_t cursor = 0;
    std::size_t search = 0;
    while (true) {
        std::size_t hash = text.find('#', search);
        if (hash == std::string_view::npos)
            break;
        std::size_t digits = issue_reference_digits(text, hash);
        if (digits == 0) {
            // Only `search` moves on; `cursor` stays, so the rejected "#" is still pushed with the
            // next plain piece.
            search = hash + 1;
            continue;
        }
        push_text_span(text.substr(cursor, hash - cursor), style, nullptr);
        auto url
            = std::make_shared<const std::string>(github_issue_url(*issue_context_, text.substr(hash + 1, digits)));
        push_text_span(text.substr(hash, digits + 1), style, url);
        // The next check still sees the character before its "#", so "#1#2" links only "#1".
        cursor = search = hash + 1 + digits;
    }
    push_text_span(text.substr(cursor), style, nullptr);
}

void SpanBuilder::push_text_span(std::string_view text, SpanStyle style, const SharedText& link)
{
    if (text.empty())
        return;
    std::size_t start = text_.size();
    text_.append(text);
    if (!spans_.empty()) {
        InlineSpan& last = spans_.back();
        // Extends the last span when nothing but the text differs, so equal neighbours stay one
        // span. A highlighted span is never extended, as the new text carries no highlight.
        if (last.style == style && !last.highlight && same_link(last.link, link) && last.end == start) {
            last.end = text_.size();
            return;
        }
    }
    spans_.push_back({ start, text_.size(), link, std::nullopt, style });
}

std::vector<LinkRange> link_ranges_for_spans(const std::vector<InlineSpan>& spans)
{
    std::vector<LinkRange> ranges;
    std::optional<LinkRange> pending;
    for (const InlineSpan& span : spans) {
        if (!span.link) {
            if (pending)
                ranges.push_back(std::move(*pending));
            // Moving the value out leaves the optional engaged, so without the reset the next
            // unlinked span would push the range again.
            pending.reset();
            continue;
        }
        if (pending && same_link(pending->url, span.link) && pending->end == span.start) {
            pending->end = span.end;
            continue;
        }
        if (pending)
            ranges.push_back(std::move(*pending));
        pending = LinkRange { span.link, span.start, span.end };
    }
    if (pending)
        ranges.push_back(std::move(*pending));
    return ranges;
}

// Returns one entry per element of `line_indices`: `lines[k]` is the text to show, and
// `line_indices[k]` is its line number within `joined`. Offsets in the result count from the start
// of each line, and gaps between spans are filled with plain code style.
std::vector<LineSpans> split_spans_per_line(const std::vector<std::string>& lines, std::string_view joined,
    const std::vector<InlineSpan>& spans, const std::vector<std::size_t>& line_indices)
{
    struct Range {
        std::size_t start, end;
    };
    std::vector<Range> ranges;
    std::size_t start = 0;
    while (true) {
        std::size_t newline = joined.find('\n', start);
        if (newline == std::string_view::npos) {
            ranges.push_back({ start, joined.size() });
            break;
        }
        ranges.push_back({ start, newline });
        start = newline + 1;
    }

    SpanStyle code_style;
    code_style.code = true;
    std::vector<LineSpans> result;
    result.reserve(line_indices.size());
    for (std::size_t k = 0; k < line_indices.size(); ++k) {
        LineSpans line;
        line.text = std::make_shared<const std::string>(k < lines.size() ? lines[k] : std::string());
        std::size_t length = line.text->size();
        std::size_t index = line_indices[k];
        // A line with no counterpart in `joined` still gets its text, in plain code style
        // throughout.
        if (index >= ranges.size()) {
            if (length > 0)
                line.spans.push_back({ 0, length, nullptr, std::nullopt, code_style });
            result.push_back(std::move(line));
            continue;
        }
        Range range = ranges[index];
        std::size_t cursor = 0;
        // Spans are in order; skip those that end before the line.
        auto first = std::lower_bound(
            spans.begin(), spans.end(), range.start, [](const InlineSpan& s, std::size_t at) { return s.end <= at; });
        // A span crossing a newline is cut for each line it touches. With "ab\ncd" and a span
        // 1..4, the first line gets 1..2 and the second 0..1.
        for (auto it = first; it != spans.end() && it->start < range.end; ++it) {
            std::size_t s = std::max(it->start, range.start) - range.start;
            std::size_t e = std::min(it->end, range.end) - range.start;
            // The shown line can be shorter than its range in `joined`, so pieces are clamped to
            // it; those left empty or overlapping an earlier piece are dropped.
            s = std::min(s, length);
            e = std::min(e, length);
            if (e <= s || s < cursor)
                continue;
            if (s > cursor)
                line.spans.push_back({ cursor, s, nullptr, std::nullopt, code_style });
            InlineSpan piece = *it;
            piece.start = s;
            piece.end = e;
            line.spans.push_back(std::move(piece));
            cursor = e;
        }
        if (cursor < length)
            line.spans.push_back({ cursor, length, nullptr, std::nullopt, code_style });
        result.push_back(std::move(line));
    }
    return result;
}

// Collects the offsets of leading spaces and tabs, holding each line's back until it proves to
// have other content. Whitespace-only lines yield nothing, as does a text above 20,000 bytes.
IndentationIndicators collect_indentation_indicators(std::string_view text)
{
    IndentationIndicators result;
    if (text.size() > 20'000)
        return result;
    std::vector<std::size_t> spaces, tabs;
    bool leading = true, content = false;
    auto end_line = [&] {
        if (content) {
            result.spaces.insert(result.spaces.end(), spaces.begin(), spaces.end());
            result.tabs.insert(result.tabs.end(), tabs.begin(), tabs.end());
        }
        spaces.clear();
        tabs.clear();
        leading = true;
        content = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            end_line();
        } else if (c == ' ' || c == '\t') {
            if (leading)
                (c == ' ' ? spaces : tabs).push_back(i);
        } else {
            leading = false;
            content = true;
        }
    }
    // The last line may have no newline to flush it.
    end_line();
    if (result.spaces.size() > 600) {
        // Rounding the step up keeps at most 600 spaces: 1500 give a step of 3 and leave 500. Tabs
        // are not thinned.
        std::size_t step = (result.spaces.size() + 599) / 600;
        std::vector<std::size_t> thinned;
        for (std::size_t i = 0; i < result.spaces.size(); i += step)
            thinned.push_back(result.spaces[i]);
        result.spaces = std::move(thinned);
    }
    return result;
}

// Looks only at the scheme, ignoring case and surrounding whitespace. A relative link such as
// "docs/a.md" has no colon and is refused.
bool is_openable_link(std::string_view url)
{
    url = trim_unicode(url);
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme = ascii_lower(url.substr(0, colon));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

} // namespace gfm_markdown_viewer
