#pragma once

// Prose as one string with styled byte ranges: the span builder flattens inlines
// (issue numbers become links), link ranges are derived from the spans, and two helpers
// serve code text (per-line spans, indentation markers).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gfm_markdown_viewer/render_options.h"
#include "gfm_markdown_viewer/types.h"

namespace gfm_markdown_viewer {

struct SpanStyle {
    bool bold = false;
    bool italic = false;
    bool strikethrough = false;
    bool code = false;
    bool operator==(const SpanStyle&) const = default;
};

using SharedText = std::shared_ptr<const std::string>;

// A styled byte range [start, end) of a text. `highlight` is a highlight kind (0..29) for
// highlighted code, none for prose.
struct InlineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    SharedText link;
    std::optional<std::uint8_t> highlight;
    SpanStyle style;
    bool operator==(const InlineSpan& other) const;
};

// A clickable range [start, end) of a text.
struct LinkRange {
    SharedText url;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const LinkRange& other) const;
};

// A thin space (U+2009) sets inline code apart from the prose around it.
inline constexpr std::string_view kThinSpace = "\xE2\x80\x89";

class SpanBuilder {
public:
    SpanBuilder(std::optional<GithubIssueReferenceContext> issue_context, bool soft_breaks_as_newlines)
        : issue_context_(std::move(issue_context))
        , soft_breaks_as_newlines_(soft_breaks_as_newlines)
    {
    }

    void push_inlines(const Inlines& inlines, SpanStyle style, const SharedText& link);
    // One piece of prose; "#123" in it becomes an issue link when a context is set and
    // the piece is neither linked nor code.
    void push_text(std::string_view text, SpanStyle style, const SharedText& link);
    // One piece as one span, merged into the previous span when style and link match.
    void push_text_span(std::string_view text, SpanStyle style, const SharedText& link);

    const std::string& text() const { return text_; }
    const std::vector<InlineSpan>& spans() const { return spans_; }
    // Where the thin spaces around inline code start: copies leave them out.
    const std::vector<std::size_t>& code_padding() const { return code_padding_; }
    std::string take_text() { return std::move(text_); }
    std::vector<InlineSpan> take_spans() { return std::move(spans_); }
    std::vector<std::size_t> take_code_padding() { return std::move(code_padding_); }

private:
    void push_code_padding(SpanStyle style, const SharedText& link);

    std::string text_;
    std::vector<InlineSpan> spans_;
    std::vector<std::size_t> code_padding_;
    std::optional<GithubIssueReferenceContext> issue_context_;
    bool soft_breaks_as_newlines_ = false;
};

// One range per maximal run of adjacent spans with the same link target.
[[nodiscard]] std::vector<LinkRange> link_ranges_for_spans(const std::vector<InlineSpan>& spans);

// The issue page of `number` in the context's repository on the web host.
[[nodiscard]] std::string github_issue_url(const GithubIssueReferenceContext& context, std::string_view number);

// For each requested line index (k-th output for the k-th index): the k-th entry of
// `lines` and the spans of that line of `joined` (cut at "\n"), re-based to the line's
// start, gaps filled with plain code spans. An index past the last line gets one plain
// code span over its text.
struct LineSpans {
    SharedText text;
    std::vector<InlineSpan> spans;
};
[[nodiscard]] std::vector<LineSpans> split_spans_per_line(const std::vector<std::string>& lines,
    std::string_view joined, const std::vector<InlineSpan>& spans, const std::vector<std::size_t>& line_indices);

// Byte offsets of the leading spaces and tabs of lines that have other content. Texts
// over 20,000 bytes get none; more than 600 spaces are thinned to every k-th one.
struct IndentationIndicators {
    std::vector<std::size_t> spaces;
    std::vector<std::size_t> tabs;
};
[[nodiscard]] IndentationIndicators collect_indentation_indicators(std::string_view text);

// Whether a clicked link may be opened: http, https and mailto only.
[[nodiscard]] bool is_openable_link(std::string_view url);

} // namespace gfm_markdown_viewer
