#include "syntax/highlighter.h"

#include <gtest/gtest.h>

#include "syntax/grammars.h"
#include "syntax/languages.h"
#include "syntax/line_bounds.h"

using namespace syntax;

namespace {

struct Piece {
    std::string text;
    HighlightKind kind;
    bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Piece& piece)
{
    return out << "{\"" << piece.text << "\", " << highlight_kind_name(piece.kind) << "}";
}

std::vector<Piece> pieces(std::string_view text, const std::vector<HighlightSpan>& spans)
{
    std::vector<Piece> result;
    for (const auto& span : spans)
        result.push_back({ std::string(text.substr(span.start, span.end - span.start)), span.kind });
    return result;
}

std::vector<Piece> highlight(const SyntaxLanguageConfig& config, std::string_view text)
{
    SyntaxHighlighter highlighter(config);
    auto spans = highlighter.highlight_text(text);
    EXPECT_TRUE(spans.has_value()) << (spans ? "" : spans.error().to_string());
    return spans ? pieces(text, *spans) : std::vector<Piece> {};
}

SyntaxLanguageConfig json_with(std::string_view highlights)
{
    auto config = try_build_language_config("json", tree_sitter_json(), { highlights }, {}, {});
    EXPECT_TRUE(config.has_value()) << (config ? "" : config.error().to_string());
    return std::move(*config);
}

TEST(CaptureNames, MatchByPartsMostPartsThenEarliest)
{
    struct Case {
        std::string_view capture;
        std::optional<std::string_view> recognised;
    };
    const Case cases[] = {
        { "keyword", "keyword" },
        { "keyword.function", "keyword" },
        { "function.method.builtin", "function.method" },
        { "text.title", "text.title" },
        { "tag.doctype", "tag" },
        { "comment.documentation", "comment" },
        { "string.special.symbol", "string.special" },
        { "method.function", "function.method" },
        { "spell", std::nullopt },
        { "module", std::nullopt },
    };
    for (const auto& c : cases) {
        auto index = match_capture_name(c.capture);
        auto name = index ? std::optional(kRecognizedCaptureNames[*index]) : std::nullopt;
        EXPECT_EQ(name, c.recognised) << c.capture;
    }
    EXPECT_EQ(kHighlightIndexKinds[*match_capture_name("function.method.builtin")], 3);
    EXPECT_EQ(kHighlightIndexKinds[*match_capture_name("none")], kNoHighlightKind);
}

TEST(Highlighter, InnermostCaptureWinsAndNoneSuppresses)
{
    auto nested = json_with("(string) @string\n(escape_sequence) @escape\n");
    EXPECT_EQ(highlight(nested, R"(["a\nb"])"),
        (std::vector<Piece> { { "\"a", HighlightKind::String }, { "\\n", HighlightKind::StringEscape },
            { "b\"", HighlightKind::String } }));

    auto suppressed = json_with("(string) @string\n(escape_sequence) @none\n");
    EXPECT_EQ(highlight(suppressed, R"(["a\nb"])"),
        (std::vector<Piece> { { "\"a", HighlightKind::String }, { "b\"", HighlightKind::String } }));
}

TEST(Highlighter, FirstPatternOnANodeWins)
{
    auto config = json_with("((number) @constant (#eq? @constant \"1\"))\n(number) @number\n(number) @boolean\n");
    EXPECT_EQ(highlight(config, "[1, 2]"),
        (std::vector<Piece> { { "1", HighlightKind::Constant }, { "2", HighlightKind::Number } }));
}

TEST(Highlighter, TextPredicates)
{
    auto config = json_with(R"(
((string (string_content) @keyword) (#any-of? @keyword "if" "else"))
((string (string_content) @number) (#match? @number "^[0-9]+$"))
((string (string_content) @comment) (#not-eq? @comment "x"))
((string (string_content) @boolean) (#lua-match? @boolean "^%u"))
)");
    EXPECT_EQ(highlight(config, R"(["if", "42", "y", "x", "A"])"),
        (std::vector<Piece> { { "if", HighlightKind::Keyword }, { "42", HighlightKind::Number },
            { "y", HighlightKind::Comment }, { "A", HighlightKind::Comment } }));
}

TEST(Highlighter, EmptyAndOversizedTextsGiveNoSpans)
{
    SyntaxHighlighter highlighter(languages::json_config());
    EXPECT_EQ(highlighter.highlight_text("")->size(), 0u);
    std::string huge(kMaxHighlightBytes + 1, '1');
    EXPECT_EQ(highlighter.highlight_text(huge)->size(), 0u);
    SyntaxHighlighter plain(languages::cmake_config());
    EXPECT_EQ(plain.highlight_text("project(x)")->size(), 0u);
}

TEST(Highlighter, StreamStopsAtOnce)
{
    SyntaxHighlighter highlighter(languages::json_config());
    int spans = 0;
    int ends = 0;
    auto result = highlighter.highlight_text_stream(
        "[1, 2, 3]",
        [&](const HighlightSpan&) {
            ++spans;
            return StreamControl::Stop;
        },
        [&](std::uint64_t) {
            ++ends;
            return StreamControl::Continue;
        });
    EXPECT_TRUE(result.has_value());
    EXPECT_EQ(spans, 1);
    EXPECT_EQ(ends, 1); // only the range before the first span

    std::vector<std::uint64_t> source_ends;
    ASSERT_TRUE(highlighter
                    .highlight_text_stream(
                        "[1]", [](const HighlightSpan&) { return StreamControl::Continue; },
                        [&](std::uint64_t end) {
                            source_ends.push_back(end);
                            return StreamControl::Continue;
                        })
                    .has_value());
    EXPECT_EQ(source_ends.back(), 3u);
    EXPECT_TRUE(std::is_sorted(source_ends.begin(), source_ends.end()));
}

bool has_piece(const std::vector<Piece>& all, std::string_view text, HighlightKind kind)
{
    return std::find(all.begin(), all.end(), Piece { std::string(text), kind }) != all.end();
}

TEST(Highlighter, InjectedLanguagesNestInTheirHost)
{
    auto vue = highlight(languages::vue_config(),
        "<template><p :title=\"count\">{{ 42 }}</p></template>\n<style>\n.a { color: red; }\n</style>\n"
        "<script lang=\"ts\">\nconst n: number = 1;\n</script>\n");
    EXPECT_TRUE(has_piece(vue, "color", HighlightKind::Property)); // style → CSS
    EXPECT_TRUE(has_piece(vue, "42", HighlightKind::Number)); // interpolation → TypeScript
    EXPECT_TRUE(has_piece(vue, "count", HighlightKind::Variable)); // directive value
    EXPECT_TRUE(has_piece(vue, "number", HighlightKind::TypeBuiltin)); // lang="ts"

    auto svelte = highlight(languages::svelte_config(), "<script>\nlet n: number = 1;\n</script>\n<p>{n}</p>\n");
    EXPECT_TRUE(has_piece(svelte, "number", HighlightKind::TypeBuiltin));
    EXPECT_TRUE(has_piece(svelte, "let", HighlightKind::Keyword));

    // An HTML file injects nothing, and a fenced block in Markdown stays plain.
    auto html = highlight(languages::html_config(), "<style>p { color: red; }</style>");
    EXPECT_FALSE(has_piece(html, "color", HighlightKind::Property));
    auto markdown = highlight(languages::markdown_config(), "# T\n\n```rust\nfn main() {}\n```\n");
    for (const auto& piece : markdown)
        EXPECT_EQ(piece.text.find("fn"), std::string::npos) << piece;
}

TEST(LineBounds, FollowTheBufferLineModel)
{
    struct Case {
        std::string_view text;
        std::vector<LineBounds> lines;
    };
    const Case cases[] = {
        { "", { { 0, 0 } } },
        { "a\n", { { 0, 1 }, { 2, 2 } } },
        { "a\r\nb\r", { { 0, 1 }, { 3, 4 }, { 5, 5 } } },
        { "\r\n", { { 0, 0 }, { 2, 2 } } },
        { "a\rb\fc\vd", { { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 } } },
        { "x\u2028y\u0085z", { { 0, 1 }, { 4, 5 }, { 7, 8 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(compute_line_bounds(c.text), c.lines) << c.text;
}

TEST(LineBounds, SpansAreCutPerLine)
{
    const std::vector<LineBounds> bounds { { 0, 5 }, { 6, 11 } };
    const auto starts = line_starts_of(bounds);
    struct Case {
        HighlightSpan span;
        std::vector<HighlightSpan> line0, line1;
    };
    const auto k = HighlightKind::String;
    const Case cases[] = {
        { { 3, 9, k }, { { 3, 5, k } }, { { 0, 3, k } } }, { { 5, 6, k }, {}, {} }, // only the break
        { { 6, 8, k }, {}, { { 0, 2, k } } }, // starts at a line start
        { { 2, 6, k }, { { 2, 5, k } }, {} }, // ends at a line start
    };
    for (const auto& c : cases) {
        std::vector<std::vector<HighlightSpan>> lines(2);
        cut_span_into_lines(c.span, bounds, starts, lines);
        EXPECT_EQ(lines[0], c.line0) << c.span.start << "-" << c.span.end;
        EXPECT_EQ(lines[1], c.line1) << c.span.start << "-" << c.span.end;
    }
}

TEST(LineSpans, ByteOffsetsRelativeToEachLine)
{
    SyntaxHighlighter highlighter(languages::json_config());
    auto lines = highlight_text_to_line_spans(highlighter, "[\"a\nb\",\r\n 1]");
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0], (std::vector<HighlightSpan> { { 1, 3, HighlightKind::String } }));
    EXPECT_EQ((*lines)[1], (std::vector<HighlightSpan> { { 0, 2, HighlightKind::String } }));
    EXPECT_EQ((*lines)[2], (std::vector<HighlightSpan> { { 1, 2, HighlightKind::Number } }));
}

} // namespace
