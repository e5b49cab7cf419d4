/*
 * Runs the highlighter over small texts and compares the coloured pieces with expected ones. The
 * early tests compile tiny JSON queries of their own to pin down which capture wins, while later
 * ones use the built-in language configurations for streaming, injections, locals and very deep
 * nesting. The split tests take a plain single pass as the truth and demand the same spans however
 * the query is divided and whoever runs the jobs. The last group checks how a text is divided into
 * lines and how spans that count from the start of the text become spans that count from the start
 * of a line.
 */
#include "syntax/highlighter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "syntax/grammars.h"
#include "syntax/languages.h"
#include "syntax/line_bounds.h"

using namespace syntax;

namespace {

// A span with its offsets replaced by the text it covers, so expectations can be written without
// counting bytes. Two spans over equal words at different places compare equal, so tests that care
// about position rely on the order of the list.
struct Piece {
    std::string text;
    HighlightKind kind;
    bool operator==(const Piece&) const = default;
};

// GoogleTest finds this through the namespace of Piece and prints readable pieces when a
// comparison fails, also for pieces inside a vector.
std::ostream& operator<<(std::ostream& out, const Piece& piece)
{
    return out << "{\"" << piece.text << "\", " << highlight_kind_name(piece.kind) << "}";
}

// The offsets must count into this same text: substr throws when a span starts past its end. The
// words are copied, so the result may outlive both arguments.
std::vector<Piece> pieces(std::string_view text, const std::vector<HighlightSpan>& spans)
{
    std::vector<Piece> result;
    for (const auto& span : spans)
        result.push_back({ std::string(text.substr(span.start, span.end - span.start)), span.kind });
    return result;
}

// A failed run is recorded as a test failure and then treated as having no pieces, so the calling
// test goes on to its own comparisons. The error is read only when there is one.
std::vector<Piece> highlight(const SyntaxLanguageConfig& config, std::string_view text)
{
    SyntaxHighlighter highlighter(config);
    auto spans = highlighter.highlight_text(text);
    EXPECT_TRUE(spans.has_value()) << (spans ? "" : spans.error().to_string());
    return spans ? pieces(text, *spans) : std::vector<Piece> {};
}

// Builds a JSON configuration from highlight patterns alone, without injections or locals, so a
// test sees the effect of just the patterns it passes. The configuration owns its queries through
// unique pointers and can therefore only be moved out.
SyntaxLanguageConfig json_with(std::string_view highlights)
{
    auto config = try_build_language_config("json", tree_sitter_json(), { highlights }, {}, {});
    EXPECT_TRUE(config.has_value()) << (config ? "" : config.error().to_string());
    return std::move(*config);
}

// The parts of a name may match in another order: "method.function" finds "function.method". Parts
// nobody recognises are ignored, so "tag.doctype" falls back to "tag", while "spell" shares no
// part with a recognised name and gives nothing.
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
        // Turning the index back into its name makes a failure show two names instead of two
        // numbers.
        auto name = index ? std::optional(kRecognizedCaptureNames[*index]) : std::nullopt;
        EXPECT_EQ(name, c.recognised) << c.capture;
    }
    // The table of kinds is read with the same index as the table of names, so the two must keep
    // the same order. "none" is a recognised name whose entry holds no kind, which differs from
    // "spell", where there is no index at all.
    EXPECT_EQ(kHighlightIndexKinds[*match_capture_name("function.method.builtin")], 3);
    EXPECT_EQ(kHighlightIndexKinds[*match_capture_name("none")], kNoHighlightKind);
}

// The raw literal holds a backslash and an n, which JSON parses as an escape node inside the
// string node. The inner capture cuts the string into "a before and b" after. With @none the same
// cut happens but the middle yields no piece: the outer string kind does not show through.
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

// Both numbers match the two plain patterns. "1" also passes the #eq? test of the first pattern
// and becomes a constant; "2" fails it and falls to the second. The @boolean pattern comes last
// and claims neither.
TEST(Highlighter, FirstPatternOnANodeWins)
{
    auto config = json_with("((number) @constant (#eq? @constant \"1\"))\n(number) @number\n(number) @boolean\n");
    EXPECT_EQ(highlight(config, "[1, 2]"),
        (std::vector<Piece> { { "1", HighlightKind::Constant }, { "2", HighlightKind::Number } }));
}

// Each word goes to the earliest pattern whose predicate accepts it. "42" fails the word list and
// passes the digits test. "A" passes both #not-eq? and the upper-case test, and the earlier one
// makes it a comment. "x" is refused by all four, so it has no piece. The quotes stay out because
// only string_content is captured.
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

// All three cases are successes with an empty list, not errors. The oversized text is one long run
// of digits, which is valid JSON and would give a number span if it were within the limit.
TEST(Highlighter, EmptyAndOversizedTextsGiveNoSpans)
{
    SyntaxHighlighter highlighter(languages::json_config());
    EXPECT_EQ(highlighter.highlight_text("")->size(), 0u);
    std::string huge(kMaxHighlightBytes + 1, '1');
    EXPECT_EQ(highlighter.highlight_text(huge)->size(), 0u);
    SyntaxHighlighter plain(languages::cmake_config());
    EXPECT_EQ(plain.highlight_text("project(x)")->size(), 0u);
}

// Stopping is a normal outcome, so the result still holds a value. The bracket gets no span, so
// the first range end reported is the one before "1"; the first span then stops the run, and
// neither callback is called again.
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
    // With nothing stopping it, the stream reports ends that never go backwards and finishes at
    // the length of the text, three bytes for "[1]". A consumer can thus copy the source range by
    // range without losing the tail.
    EXPECT_EQ(source_ends.back(), 3u);
    EXPECT_TRUE(std::is_sorted(source_ends.begin(), source_ends.end()));
}

// Looks for the word with this kind anywhere in the list, so a test need not spell out every piece
// of a long text. The same word may also occur with other kinds.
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

    // The script names no language here, yet its type annotation must still come out as a built-in
    // type.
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

// Texts whose locals, injections and long nodes cross the bounds of a finely split query.
struct SplitFixture {
    // A function rather than a configuration, so filling the static table calls none of them; a
    // language is asked for when a test reaches its fixture.
    const SyntaxLanguageConfig& (*config)();
    std::string_view text;
};

// The Lua entry has to stay first: HelpersThatNeverRunLeaveTheWorkToTheCaller takes the text at
// index 0 and highlights it as Lua.
const SplitFixture kSplitFixtures[] = {
    { languages::lua_config, R"(local count = 0
local function bump(step)
  local total = count + step
  for i, v in ipairs({ 1, 2 }) do
    total = total + i * v -- a comment that runs on
  end
  return total, print
end
local ffi = require("ffi")
ffi.cdef("int printf(const char *fmt, ...);")
print(bump(2), count, [[a long
string]])
)" },
    { languages::ruby_config, R"(def greet(name, times = 2)
  result = name * times
  [1, 2].each { |item| result += item.to_s }
  puts "#{name}: #{result}"
end
greet("hi")
)" },
    { languages::haskell_config, R"(module Main where
import Data.List (sort)
main :: IO ()
main = do
  let xs = sort [3, 1, 2]
      f x = x + 1
  print (map f xs)
  where helper y = y * 2
)" },
    { languages::svelte_config, R"(<script lang="ts">
  let count: number = 0;
  function add(step: number) { count += step; }
</script>
<button on:click={() => add(1)}>{count} {#if count > 1}many{/if}</button>
<style>button { color: red; margin: 0 auto; }</style>
)" },
    { languages::vue_config, R"(<template><p :title="count">{{ 42 + count }}</p></template>
<style>
.a { color: red; }
</style>
<script lang="ts">
const n: number = 1;
export default { data() { return { count: n } } };
</script>
)" },
    { languages::php_config, R"(<html><body>
<?php
function total(array $items): int { $sum = 0; foreach ($items as $i) { $sum += $i; } return $sum; }
echo "<p>" . total([1, 2]) . "</p>";
?>
</body></html>
)" },
    { languages::typescript_config, R"(/** Item number 1. */
export interface Item1 { name: string; size: number }
export async function load1(path: string): Promise<number> {
  const text = await readFile(path, 'utf8');
  let total = 0;
  for (const part of text.split(',')) {
    total += part.length > 1 ? 1 : 0;
  }
  return total * `${path}`.length;
}
)" },
    { languages::cpp_config, R"(// Computes the value.
static int compute_1(const std::vector<int>& items, int factor) {
    int total = 0;
    for (auto item : items) {
        if (item > 1) total += item * factor;
    }
    std::string label = "item\t1";
    return total + static_cast<int>(label.size()) + MAX_ITEMS;
}
)" },
};

// Binary mode keeps carriage returns as they are on disk, so the highlighter sees the true bytes.
// A file that cannot be opened reads as an empty text.
std::string read_sample(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each span as "start-end kind text", so that a difference reads at a glance.
std::vector<std::string> described(std::string_view text, const Result<std::vector<HighlightSpan>>& spans)
{
    std::vector<std::string> out;
    if (!spans) {
        // An error becomes the only entry, so a run that fails where the other succeeds shows its
        // message in the comparison.
        out.push_back(spans.error().to_string());
        return out;
    }
    for (const auto& span : *spans)
        out.push_back(std::to_string(span.start) + "-" + std::to_string(span.end) + " "
            + std::string(highlight_kind_name(span.kind)) + " "
            + std::string(text.substr(span.start, span.end - span.start)));
    return out;
}

// Runs every job on a thread of its own; joins them all when it goes.
class ThreadPerJob {
public:
    // Destroying a std::thread that was not joined ends the process, so this waits for each job,
    // including those that start after the highlighting call has returned.
    ~ThreadPerJob()
    {
        for (auto& thread : threads_)
            thread.join();
    }
    // The returned function keeps a pointer to this object, which must stay in place for as long
    // as the function may be called. The list has no lock, so jobs must be posted from one thread
    // at a time.
    HelperPost post()
    {
        return [this](std::function<void()> job) { threads_.emplace_back(std::move(job)); };
    }

private:
    std::vector<std::thread> threads_;
};

TEST(QuerySplit, SplitQueriesGiveTheSpansOfOnePass)
{
    // Each text is kept as a string of its own beside a pointer to its configuration, so built-in
    // fixtures and sample files go through the same loop.
    std::vector<std::pair<const SyntaxLanguageConfig*, std::string>> texts;
    for (const auto& fixture : kSplitFixtures)
        texts.emplace_back(&fixture.config(), std::string(fixture.text));
    for (const auto& entry :
        std::filesystem::directory_iterator(std::filesystem::path(NORLA_SYNTAX_TESTDATA) / "samples"))
        texts.emplace_back(
            languages::detect_language_config_for_path(entry.path().string()), read_sample(entry.path()));

    for (const auto& [config, text] : texts) {
        SCOPED_TRACE(config->name() + ": " + text.substr(0, 40));
        SyntaxHighlighter one_pass(*config);
        // The reference result comes from a highlighter without a split, and is computed once per
        // text for all the part counts below.
        auto expected = described(text, one_pass.highlight_text(text));
        for (unsigned parts : { 2u, 3u, 7u, 32u }) {
            // Helpers that run each job at once on the highlighting thread, and real threads.
            int posted = 0;
            SyntaxHighlighter inline_split(*config);
            inline_split.set_query_split({ [&](std::function<void()> job) {
                                              ++posted;
                                              job();
                                          },
                parts, 1 });
            EXPECT_EQ(described(text, inline_split.highlight_text(text)), expected) << parts << " parts, inline";
            // Without this check the comparison would also pass if the text had never been split,
            // since both sides would then be single passes.
            EXPECT_GT(posted, 0);

            // Declared before the highlighter so that it is destroyed after it: the highlighter
            // holds a post function that points into this object.
            ThreadPerJob threads;
            SyntaxHighlighter threaded_split(*config);
            threaded_split.set_query_split({ threads.post(), parts, 1 });
            EXPECT_EQ(described(text, threaded_split.highlight_text(text)), expected) << parts << " parts, threads";
        }
    }
}

TEST(QuerySplit, HelpersThatNeverRunLeaveTheWorkToTheCaller)
{
    // Jobs are stored instead of run, as if every helper were busy. The call must still return the
    // full result, which means the calling thread works through all parts by itself.
    std::vector<std::function<void()>> dropped;
    SyntaxHighlighter highlighter(languages::lua_config());
    highlighter.set_query_split({ [&](std::function<void()> job) { dropped.push_back(std::move(job)); }, 4, 1 });
    SyntaxHighlighter one_pass(languages::lua_config());
    auto text = std::string(kSplitFixtures[0].text);
    EXPECT_EQ(highlighter.highlight_text(text), one_pass.highlight_text(text));
    EXPECT_FALSE(dropped.empty());
    // The call that posted these jobs has returned, so a late job must not depend on anything that
    // lived only during that call. The comparison afterwards shows that the late jobs left the
    // highlighter in working order.
    for (auto& job : dropped)
        job(); // late: finds no part left
    EXPECT_EQ(highlighter.highlight_text(text), one_pass.highlight_text(text));
}

TEST(Highlighter, LocalReferencesTakeTheKindOfTheDefinitionInScope)
{
    // Parameters shadowed by a loop variable, seen again after the loop, and gone after
    // the function.
    auto all = highlight(languages::lua_config(), R"(local function f(a, b)
  local c = a
  for i, a in ipairs(b) do print(a) end
  return a, b
end
print(a, b)
)");
    // Keeps just the pieces named a and b, in source order, so each entry of the expected list
    // stands for one occurrence in the program above.
    std::vector<std::string> kinds;
    for (const auto& piece : all)
        if (piece.text == "a" || piece.text == "b")
            kinds.push_back(piece.text + " " + std::string(highlight_kind_name(piece.kind)));
    const std::vector<std::string> expected { "a variable.parameter", "b variable.parameter", // f(a, b)
        "a variable.parameter", // c = a
        "a variable", "b variable.parameter", "a variable", // the loop
        "a variable.parameter", "b variable.parameter", // return a, b
        "a variable", "b variable" }; // outside
    EXPECT_EQ(kinds, expected);
}

// Joins the copies without a separator; zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// A scanner keeps what it has open (blocks, indents, heredocs) in a state of at most 1 KiB
// between tokens. Texts that open more than that holds still highlight, as far as their
// grammar can, instead of writing past the state (which the parser's assertion, the
// scanner's own reader or the sanitizers stop on).
TEST(Highlighter, NestingDeeperThanAScannerStateHoldsStillHighlights)
{
    // Each line one column deeper (a tab is eight), ending in a string, which makes the
    // state's header odd.
    auto indent = [](int columns) { return std::string(columns / 8, '\t') + std::string(columns % 8, ' '); };
    std::string python;
    // The line for i = 19, for example, starts with two tabs and three spaces, which make 19
    // columns. Every line is a block inside the one before, so 600 indents are open when the
    // string is reached.
    for (int i = 0; i < 600; ++i)
        python += indent(i) + "if 1:\n";
    python += indent(600) + "'a'\n";
    std::string yaml;
    for (int i = 0; i < 300; ++i)
        yaml += std::string(i, ' ') + "a:\n";
    // Four heredocs open on one line fill the state to one byte past its end; a word
    // longer than 255 bytes did not survive the state's length byte.
    const auto ruby_heredocs = "foo(<<" + repeated("A", 251) + ", <<" + repeated("B", 251) + ", <<" + repeated("C", 251)
        + ", <<" + repeated("D", 254) + ")\nbody\n";
    // The closing line repeats the same 300 letters, so in the source the heredoc is properly
    // ended.
    const auto ruby_long_word = "x = <<\"" + repeated("W", 300) + "\"\nbody\n" + repeated("W", 300) + "\n";

    struct Case {
        std::string_view name;
        const SyntaxLanguageConfig& config;
        std::string text;
        // An absent piece means that the case expects nothing particular at that end of the list.
        std::optional<Piece> first;
        std::optional<Piece> last; // the deepest part, still highlighted
    };
    const Case cases[] = {
        { "python indents", languages::python_config(), python, Piece { "if", HighlightKind::Keyword },
            Piece { "'a'", HighlightKind::String } },
        { "yaml mappings", languages::yaml_config(), yaml, std::nullopt,
            Piece { ":", HighlightKind::PunctuationDelimiter } },
        { "ruby heredocs", languages::ruby_config(), ruby_heredocs, Piece { "foo", HighlightKind::FunctionMethod },
            std::nullopt },
        { "ruby heredoc word", languages::ruby_config(), ruby_long_word, Piece { "x", HighlightKind::Variable },
            std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto all = highlight(c.config, c.text);
        // Has to come before front() and back(), which need at least one piece.
        ASSERT_FALSE(all.empty());
        // When no piece is expected, the fallback compares the piece with itself, so the check
        // passes.
        EXPECT_EQ(all.front(), c.first.value_or(all.front()));
        EXPECT_EQ(all.back(), c.last.value_or(all.back()));
    }

    // Markdown keeps its open blocks: the quotes and list items the state holds are
    // markers, the deeper ones stay paragraph text.
    for (std::string_view marker : { "> ", "- " }) {
        SCOPED_TRACE(marker);
        auto all = highlight(languages::markdown_config(), repeated(marker, 300) + "x");
        // The bounds leave the exact number of blocks open. More than 200 of the 300 markers must
        // be recognised, and fewer than 300 shows that the limit of the state was really reached.
        EXPECT_GT(all.size(), 200u);
        EXPECT_LT(all.size(), 300u);
        for (const auto& piece : all)
            ASSERT_EQ(piece, (Piece { std::string(marker), HighlightKind::PunctuationSpecial }));
    }
}

// A line's end leaves out its break, and a break at the very end opens one more empty line. In
// "a\r\nb\r" the pair counts as one break, so b starts at 3 and the last line is 5 to 5. Offsets
// are UTF-8 bytes: U+2028 takes three, which puts y at 4, and U+0085 takes two, which puts z at 7.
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

// Byte 5 is the break between the two lines and belongs to neither. The span 3 to 9 becomes 3 to 5
// on the first line and, less the second line's start at 6, 0 to 3 on the second. A span that
// would leave an empty remainder on a line adds nothing there.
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

        // The second cutter works from a line index instead of the table of starts and must give
        // the same lines. The index begins at 0 for each case, because the cases do not follow one
        // another in the text.
        std::vector<std::vector<HighlightSpan>> ordered(2);
        std::size_t line = 0;
        cut_ordered_span_into_lines(c.span, line, bounds, ordered);
        EXPECT_EQ(ordered, lines) << c.span.start << "-" << c.span.end << ", in order";
    }
}

// The string covers bytes 1 to 6 and the first line ends at 3, so it is cut into 1 to 3 and, from
// the second line's start at 4, 0 to 2. The two-byte break puts the third line at 9, so the number
// at byte 10 starts at 1.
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
