/*
 * Checks how markdown text becomes a block model, mostly by rendering the model with `dump` and
 * comparing the string with one written by hand. Where the text is too long for that, the expected
 * value comes from `parse_gfm_on_one_thread`, and the same text converted in pieces has to equal
 * it. Those comparisons also read a running count of texts converted in pieces, because a text
 * that falls back to whole conversion gives equal blocks and would pass without testing the cut.
 * They need a compute pool put in place before the parse. The last tests call the line-level
 * helpers directly, with state carried from call to call.
 */
#include "gfm_markdown_viewer/parse.h"

#include "gfm_markdown_viewer/model_dump_test_helper.h"
#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace gfm_markdown_viewer {
namespace {

using test::dump;

struct Case {
    const char* name;
    std::string markdown;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `Case`. Parameterised tests built with `Values` are numbered, and this is what puts a
// readable name beside the number.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ParseGfm : public ::testing::TestWithParam<Case> { };

TEST_P(ParseGfm, BuildsTheModel)
{
    // The markdown is streamed as well, so a failure shows the input beside the two dumps.
    EXPECT_EQ(dump(parse_gfm(GetParam().markdown)), GetParam().expected) << GetParam().markdown;
}

INSTANTIATE_TEST_SUITE_P(Markdown, ParseGfm,
    ::testing::Values(Case { "empty", "", "" }, Case { "blank lines", "\n  \n\n", "" },
        Case { "paragraph with soft break", "a\nb", "P[T\"a\" SB T\"b\"]" },
        Case { "crlf like lf", "a\r\nb\r\n\r\nc", "P[T\"a\" SB T\"b\"] P[T\"c\"]" },
        Case { "headings", "# One\nTwo\n---\n###### Six", "H1[T\"One\"] H2[T\"Two\"] H6[T\"Six\"]" },
        Case { "emphasis, strong, code, hard break", "*a* **b** `c`  \nd",
            "P[E{T\"a\"} T\" \" S{T\"b\"} T\" \" C\"c\" BR T\"d\"]" },
        Case { "strikethrough", "~~gone~~ and ~one~", "P[X{T\"gone\"} T\" and \" X{T\"one\"}]" },
        Case { "smart punctuation", "\"quoted\" -- it's...",
            "P[T\"\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\x93 it\xE2\x80\x99s\xE2\x80\xA6\"]" },
        Case { "task list", "- [ ] todo\n- [x] done\n- plain", "UL[[ ]P[T\"todo\"]|[x]P[T\"done\"]|P[T\"plain\"]]" },
        Case { "task marker needs a space or x", "- [y] no\n- [X] yes", "UL[P[T\"[y] no\"]|[x]P[T\"yes\"]]" },
        Case { "task state is the item's own marker", "- [ ] see [x] later\n- [x] not [ ] open",
            "UL[[ ]P[T\"see [x] later\"]|[x]P[T\"not [ ] open\"]]" },
        Case { "task markers after numbers and nested", "1. [ ] a [x]\n2. [X] b\n   - [ ] c [X]",
            "OL1[[ ]P[T\"a [x]\"]|[x]P[T\"b\"] UL[[ ]P[T\"c [X]\"]]]" },
        Case {
            "task lines counted across lone carriage returns", "x\r\r- [ ] b [x]", "P[T\"x\"] UL[[ ]P[T\"b [x]\"]]" },
        Case { "ordered list keeps its start", "1986. a\n1987. b", "OL1986[P[T\"a\"]|P[T\"b\"]]" },
        Case { "nested list", "- a\n  - b", "UL[P[T\"a\"] UL[P[T\"b\"]]]" },
        Case { "fenced code with info string", "```rust ignore\nfn x() {}\n```", "Code(rust)\"fn x() {}\\n\"" },
        Case { "fence without info", "~~~\ncode\n~~~", "Code()\"code\\n\"" },
        Case { "indented code", "    x = 1\n", "Code()\"x = 1\\n\"" },
        Case { "block quote with alert marker stays text", "> [!NOTE]\n> Hi", "Q[P[T\"[!NOTE]\" SB T\"Hi\"]]" },
        Case { "thematic break", "a\n\n***", "P[T\"a\"] HR" },
        Case { "table", "| a | b |\n|---|---|\n| 1 | *2* |", "Table(T\"a\";T\"b\")(T\"1\";E{T\"2\"})" },
        Case { "table alignments leave no trace", "| a | b |\n|:--|--:|\n| 1 | 2 |",
            "Table(T\"a\";T\"b\")(T\"1\";T\"2\")" },
        Case { "link with title", "[x](http://a.b \"T\")", "P[L(http://a.b \"T\"){T\"x\"}]" },
        Case { "link with empty title", "[x](/y \"\")", "P[L(/y){T\"x\"}]" },
        Case { "extended autolinks", "see www.example.com and https://a.io/x.",
            "P[T\"see \" L(http://www.example.com){T\"www.example.com\"} T\" and \" "
            "L(https://a.io/x){T\"https://a.io/x\"} T\".\"]" },
        Case { "angle autolink", "<https://a.io>", "P[L(https://a.io){T\"https://a.io\"}]" },
        Case { "a bare URL alone keeps no empty texts around its link", "https://a.io/x",
            "P[L(https://a.io/x){T\"https://a.io/x\"}]" },
        Case { "image alt is plain text", "![a *b* `c`](i.png \"t\")", "P[I(i.png alt=\"a b c\" title=\"t\")]" },
        Case { "link reference definition", "[x][r]\n\n[r]: /u", "P[L(/u){T\"x\"}]" },
        Case { "inline br", "a<br>b<br/>c", "P[T\"a\" BR T\"b\" BR T\"c\"]" },
        Case { "inline img with size", "x <img src=\"a.png\" width=\"120\" alt=\"A\"> y",
            "P[T\"x \" I(a.png alt=\"A\" w=120) T\" y\"]" },
        Case { "inline tags around text keep the text", "a <b>bold</b> c", "P[T\"a bold c\"]" },
        Case { "inline anchors around badges show no address",
            "<a href=\"https://ci\"><img src=\"b.svg\" alt=\"CI\"></a> text", "P[I(b.svg alt=\"CI\") T\" text\"]" },
        Case {
            "a complete inline element", "x <img src=\"a.png\"/> y <span>z</span>", "P[T\"x \" I(a.png) T\" y z\"]" }));

// A details tag is honoured wherever it stands in a line, even in a code span: in "`<details>` x"
// the first backtick becomes a paragraph of its own and the second opens the body. Text before and
// after the element turns into separate paragraphs. A fence is the exception, where the tag stays
// code. Without a summary the label is the word Details, and without a closing tag the body takes
// the rest of the text.
INSTANTIATE_TEST_SUITE_P(Details, ParseGfm,
    ::testing::Values(
        Case { "details on one line between text", "text <details><summary>S</summary>body</details> more",
            "P[T\"text\"] Details{T\"S\"}[P[T\"body\"]] P[T\"more\"]" },
        Case { "details over lines with open attribute",
            "<details open>\n<summary>Click *me*</summary>\n\n- item\n\n</details>\nafter",
            "Details(open){T\"Click \" E{T\"me\"}}[UL[P[T\"item\"]]] P[T\"after\"]" },
        Case { "details without summary", "<details>\nbody\n</details>", "Details{T\"Details\"}[P[T\"body\"]]" },
        Case { "nested details",
            "<details><summary>A</summary>\n<details><summary>B</summary>\ninner\n</details>\n</details>",
            "Details{T\"A\"}[Details{T\"B\"}[P[T\"inner\"]]]" },
        Case { "open= with any value", "<details open=\"false\"><summary>S</summary>x</details>",
            "Details(open){T\"S\"}[P[T\"x\"]]" },
        Case {
            "details inside a fence stays code", "```\n<details>\n```\nafter", "Code()\"<details>\\n\" P[T\"after\"]" },
        Case { "details mentioned in a code span still opens", "`<details>` x\n</details>",
            "P[T\"`\"] Details{T\"Details\"}[P[T\"` x\"]]" },
        Case { "unclosed details runs to the end", "<details><summary>S</summary>\na\n\nb",
            "Details{T\"S\"}[P[T\"a\"] P[T\"b\"]]" },
        Case { "opening tag without > stays markdown", "<details", "P[T\"<details\"]" }));

// A centred div groups blocks that the parser sees as siblings, since blank lines end the HTML
// block that holds the opening tag. The nested case gives one Center for two divs, yet the inner
// closing tag must not end the group: "b" is still inside and only "c" is out. In the list case
// the tag cuts its line, which leaves an item with nothing in it (`UL[]`) and the details after
// the list.
INSTANTIATE_TEST_SUITE_P(RawHtml, ParseGfm,
    ::testing::Values(Case { "centred div groups the blocks between its tags",
                          "<div align=\"center\">\n\n# Title\n\n</div>", "Center[H1[T\"Title\"]]" },
        Case { "unclosed centred div still groups", "<div align=\"center\">\n\ntext", "Center[P[T\"text\"]]" },
        Case { "nested centred divs close together",
            "<div align=center>\n\n<div align=center>\n\na\n\n</div>\n\nb\n\n</div>\n\nc",
            "Center[P[T\"a\"] P[T\"b\"]] P[T\"c\"]" },
        Case { "centred div in one block, trailing text dropped",
            "<div align=\"center\">\n<img src=\"logo.png\" width=\"80\">\n</div> tail", "Center[P[I(logo.png w=80)]]" },
        Case { "a details tag cuts its line even inside a list item",
            "- <details><summary>S</summary>\n\n  body\n\n  </details>", "UL[] Details{T\"S\"}[P[T\"body\"]]" },
        Case { "comment-only block vanishes", "<!-- a -->  <!-- b -->\n\ntext", "P[T\"text\"]" },
        Case { "html table is reduced to its text", "<table><tr><td>cell &amp; more</td></tr></table>",
            "P[T\"cell & more\"]" },
        Case { "picture block merges its sources",
            "<picture>\n<source media=\"(prefers-color-scheme: dark)\" srcset=\"d.png\">\n<img src=\"l.png\" "
            "alt=\"Logo\">\n</picture>",
            "P[I(l.png alt=\"Logo\" dark=d.png)]" },
        Case { "centred paragraph block with line breaks", "<p align=\"center\">\nOne<br>Two\n</p>",
            "Center[P[T\"One\" BR T\"Two\"]]" },
        Case { "details html keeps what follows its summary",
            "<details open><summary>S</summary>\n\nbody\n\n</details>", "Details(open){T\"S\"}[P[T\"body\"]]" }));

TEST(ParseMarkdown, SharesTheParse)
{
    // The result is dereferenced below, hence the fatal assertion before it.
    const auto document = parse_markdown("# a");
    ASSERT_TRUE(document);
    EXPECT_EQ(dump(*document), "H1[T\"a\"]");
}

// Texts parsed on several threads at once (pieces of one text, or texts of their own on
// the background pool) keep their autolinks and strikethrough: the parser looks for them
// through one table for the whole process.
TEST(ParseGfm, ParsesOnThreadsAtOnceKeepAutolinksAndStrikethrough)
{
    // Each paragraph holds a bare www address, a bare https address and a strikethrough, so a
    // parse that misses one of these extensions even briefly differs from the expected blocks.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "See www.example.com/" + std::to_string(i) + " or https://a.io and ~~old~~ text.\n\n";
    // Computed before the threads start, so the reference cannot suffer from the interference the
    // test looks for.
    const Blocks expected = parse_gfm_on_one_thread(text);
    std::atomic<int> different { 0 };
    {
        // The threads live in a scope of their own because `std::jthread` joins in its destructor:
        // at the closing brace the 4 x 50 parses are done and `different` can be read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                // The comparison yields a bool, so `different` grows by one for each parse that
                // deviates. The count is checked once, on the main thread.
                for (int round = 0; round < 50; ++round)
                    different += parse_gfm_on_one_thread(text) != expected;
            });
    }
    EXPECT_EQ(different, 0);
}

// Hostile nesting must neither exhaust the stack (run under the sanitizers) nor lose
// the text: content past the limits is kept as plain text.
TEST(ParseGfm, DeepNestingIsCappedAndKeepsTheText)
{
    // Used for the quote markers and for the asterisks; the cases built in loops use smaller
    // counts because each level takes more text.
    const int depth = 50'000;
    const std::string cases[] = {
        std::string(depth, '>') + " deep",
        [&] {
            // Item i is indented by 2i spaces, which is where the content of the item before it
            // starts, so each item nests in the previous one. The last line, at 2000 spaces, would
            // be the 1001st level.
            std::string s;
            for (int i = 0; i < 1000; ++i)
                s += std::string(std::size_t(i) * 2, ' ') + "- item\n";
            return s + std::string(2000, ' ') + "- deep";
        }(),
        std::string(depth, '*') + "deep" + std::string(depth, '*'),
        [&] {
            // Images nest through their alt text: the innermost one holds "deep", and the alt text
            // of each image is made from the images inside it.
            std::string s;
            for (int i = 0; i < 5000; ++i)
                s += "![";
            s += "deep";
            for (int i = 0; i < 5000; ++i)
                s += "](u)";
            return s;
        }(),
        [&] {
            // The elements are left open on purpose, so the nesting also has to be unwound at the
            // end of the text.
            std::string s;
            for (int i = 0; i < 5000; ++i)
                s += "<details><summary>s</summary>\n";
            return s + "deep";
        }(),
        [&] {
            std::string s;
            for (int i = 0; i < 5000; ++i)
                s += "<div align=\"center\">\n";
            s += "deep\n";
            for (int i = 0; i < 5000; ++i)
                s += "</div>\n";
            return s;
        }(),
    };
    for (const auto& markdown : cases) {
        const auto blocks = parse_gfm(markdown);
        // Only the survival of the word is checked, as the limits themselves may change. The
        // message is cut to 40 characters because the inputs run to tens of thousands.
        EXPECT_NE(dump(blocks).find("deep"), std::string::npos) << markdown.substr(0, 40);
    }
}

// Table cells in the model, quoted tables included.
std::size_t table_cells(const Blocks& blocks)
{
    // Recurses into block quotes only, which is enough for the texts below; a table inside a list
    // or a details block would not be counted.
    std::size_t cells = 0;
    for (const auto& block : blocks) {
        if (const auto* table = block.as<Block::Table>()) {
            cells += table->header.size();
            for (const auto& row : table->rows)
                cells += row.size();
        } else if (const auto* quote = block.as<Block::BlockQuote>()) {
            cells += table_cells(quote->blocks);
        }
    }
    return cells;
}

// A wide header fills every short row up to its width, so a few kilobytes could ask the
// parser for millions of cells: the cells stay in proportion to the text, a cut table
// says what it left out, and a table past the budget stays text. The model keeps no
// more columns than a reader scrolls across.
TEST(ParseGfm, TableCellsStayInProportionToTheText)
{
    // The header has 1001 pipes, which `bound_table_cells` counts as 1002 cells. The plain table
    // is 4604 bytes, so its budget is 65536 + 575 = 66111. Header and delimiter row take 2004 and
    // each row of "x" is charged the full 1002, so 63 rows fit (65130 used), a 64th would reach
    // 66132, and 237 rows are replaced by the closing note.
    std::string header = "|";
    std::string delimiter = "|";
    for (int c = 0; c < 1000; ++c)
        header += "h|", delimiter += "-|";
    const std::string table = header + "\n" + delimiter + "\n" + [] {
        std::string rows;
        for (int r = 0; r < 300; ++r)
            rows += "x\n";
        return rows;
    }();
    // The same table behind quote markers, which the bound has to look through to recognise the
    // delimiter row.
    const std::string quoted = [&] {
        std::string out;
        for (std::size_t at = 0; at < table.size();) {
            // Relies on the table ending in a newline: without one, `find` would give npos, `end`
            // would wrap to 0 and the loop would start over without end.
            const auto end = table.find('\n', at) + 1;
            out += "> " + table.substr(at, end - at);
            at = end;
        }
        return out;
    }();
    for (const auto& markdown : { table, quoted, table + "\n" + table + "\nafter\n" }) {
        const auto blocks = parse_gfm(markdown);
        // The first two terms repeat the budget formula of `bound_table_cells`. The extra 1000
        // leaves room for the note row, which is added after the budget is spent.
        EXPECT_LE(table_cells(blocks), (std::size_t(1) << 16) + markdown.size() / 8 + 1000) << markdown.size();
        const std::string model = dump(blocks);
        EXPECT_NE(model.find("more rows are not shown"), std::string::npos);
        EXPECT_NE(model.find("T\"x\""), std::string::npos) << "the first rows are kept";
    }
    // With two tables the text is 9216 bytes and the budget 66688. The first table and its note
    // bring the use to 67134, so the second cannot start: its delimiter row is escaped, and its
    // header line shows up as plain text with the pipes in it.
    const std::string model = dump(parse_gfm(table + "\n" + table + "\nafter\n"));
    EXPECT_NE(model.find("|h|h|h|"), std::string::npos) << "the second table stays text";
    EXPECT_NE(model.find("after"), std::string::npos);

    // Columns past the first 128 leave the model; the header says how many.
    const auto wide = parse_gfm(header + "\n" + delimiter + "\n" + delimiter + "\n");
    // A reference into `wide`, which has to outlive it. The repeated delimiter line is the table's
    // one body row.
    const auto& table_block = *wide.at(0).as<Block::Table>();
    // 128 columns plus one cell with the note. Body rows get no such cell and stop at 128; the
    // note counts 1000 - 128 = 872.
    EXPECT_EQ(table_block.header.size(), 129u);
    EXPECT_EQ(table_block.rows.at(0).size(), 128u);
    EXPECT_EQ(inline_to_plain_text(table_block.header.back()), "\xE2\x80\xA6 872 more columns are not shown");
}

// Pieces are converted side by side on a pool of their own, as the application's
// background pool converts them.
class IndependentPieces : public ::testing::Test {
    // Declared before `use_`, which is given this pool: members are destroyed in reverse order, so
    // the pool is still there while `use_` is torn down.
    platform::ThreadPool pool_ { 3 };
    platform::UsePartsPool use_ { platform::PartsPool::Compute, pool_ };
};

// A long text parsed on a thread of a small pool, whose other thread is then the only one
// free for its pieces, or none is: its pieces are converted and give what one pass gives.
// Pieces that waited for each other to be parsed, or a parse that waited for the pool to
// start them, would wait for ever.
TEST(ParseGfm, ConvertsInPiecesOnAThreadOfASmallPool)
{
    // At about 40,000 bytes the text is far below the 256 KB from which `kPieceRule` cuts, so the
    // test calls `parse_gfm_cut_anywhere` instead of `parse_gfm`.
    std::string text;
    for (int i = 0; text.size() < 40'000; ++i)
        text += "# Part " + std::to_string(i) + "\n\nSee www.example.com, ~~old~~ and *new* text.\n\n- a\n- b\n\n";
    const Blocks expected = parse_gfm_on_one_thread(text);
    // With 1 the parse itself occupies the only thread and has to convert the pieces there; with 2
    // one thread is left to help.
    for (const std::size_t threads : { 1, 2 }) {
        SCOPED_TRACE(threads);
        platform::ThreadPool pool(threads);
        const platform::UsePartsPool use(platform::PartsPool::Compute, pool);
        // The count carries on from earlier parses, so only the difference says something about
        // this one.
        const auto before = markdown_texts_converted_in_pieces();
        std::promise<Blocks> parsed;
        // The parse is posted so that it runs on a pool thread, while the test thread, which is no
        // part of the pool, waits for the result. A deadlock would show as a test that never ends.
        pool.post([&] { parsed.set_value(parse_gfm_cut_anywhere(text, 4)); });
        EXPECT_TRUE(parsed.get_future().get() == expected);
        EXPECT_EQ(markdown_texts_converted_in_pieces() - before, 1u);
    }
}

// A text is cut only before a top-level heading that nothing open runs across.
TEST_F(IndependentPieces, CutsOnlyWhereNothingRunsAcross)
{
    // 1280 bytes without a heading, so the only places to cut are those that `after_filler`
    // offers.
    const std::string filler = [] {
        std::string out;
        for (int i = 0; i < 40; ++i)
            out += "Some *text* of the first half.\n\n";
        return out;
    }();
    struct Cut {
        const char* name;
        std::string after_filler;
        std::size_t pieces;
        // Read only when the text is cut in two.
        const char* second_starts = "";
    };
    // The cut is stricter than the markdown grammar: a heading right below a text line or indented
    // by one space is a heading to the parser, but no place to cut. The last case gives up on the
    // whole text, since a link reference definition applies to all of a document and a piece
    // without it would leave its links unresolved.
    const Cut cuts[] = {
        { "a heading after a blank line", "# Two\ntext\n", 2, "# Two" },
        { "no blank line before it", "text\n# Two\n", 1 },
        { "an indented heading", " # Two\n", 1 },
        { "a hash without a space", "#tag\n", 1 },
        { "inside a fence", "```\n\n# comment\n```\n", 1 },
        { "after the fence closes", "```\n\n# comment\n```\n\n# After\n", 2, "# After" },
        { "a fence line with an info string does not close", "```\n```python\n\n# comment\n```\n", 1 },
        { "a tilde fence", "~~~\n\n# comment\n~~~\n", 1 },
        { "an indented fence line does not close a fence", "```\n    ```\n\n# comment\n```\n", 1 },
        { "inside an HTML comment", "<!--\n\n# hidden\n-->\n", 1 },
        { "after a comment on one line", "<!-- note -->\n\n# Two\n", 2, "# Two" },
        { "inside a script", "<script>\n\n# x\n</script>\n", 1 },
        { "inside a centred div", "<div align=\"center\">\n\n# Title\n\n</div>\n", 1 },
        { "after a centred div", "<div align=\"center\">\n\nx\n\n</div>\n\n# Two\n", 2, "# Two" },
        { "inside details", "<details>\n\n# Inside\n\n</details>\n", 1 },
        { "a text that may define link references", "# Two\n\n[a]: https://example.com\n", 1 },
    };
    for (const Cut& cut : cuts) {
        const std::string text = filler + cut.after_filler;
        const auto pieces = independent_pieces(text, 2);
        ASSERT_EQ(pieces.size(), cut.pieces) << cut.name;
        // Joined again, the pieces must be the text byte for byte: nothing dropped, repeated or
        // reordered.
        std::string joined;
        for (const auto piece : pieces)
            joined += piece;
        EXPECT_EQ(joined, text) << cut.name;
        if (pieces.size() > 1) {
            EXPECT_TRUE(pieces[1].starts_with(cut.second_starts)) << cut.name;
        }
    }
    // The same kind of heading is no cut when only one piece is asked for.
    EXPECT_EQ(independent_pieces(filler + "# Two\n", 1).size(), 1u);
}

// A long text converted in pieces side by side gives what converting it on one thread
// gives: with headings in fences, comments, centred divs and details, with lists and
// tables, with tables held to their bound and with a text too dense to show whole.
TEST_F(IndependentPieces, ConvertLikeTheWholeText)
{
    // The number in each heading makes the sections distinct, so pieces put together in the wrong
    // order would differ from the whole.
    const auto repeated = [](const std::string& section, std::size_t bytes) {
        std::string out;
        for (int i = 0; out.size() < bytes; ++i)
            out += "# Section " + std::to_string(i) + "\n\n" + section;
        return out;
    };
    const std::string mixed
        = "Some **bold** text, a [link](https://example.com/a), www.example.com and \"quotes\"...\n\n"
          "- one\n\n- two\n  continued\n\n1. first\n2. second\n\n"
          "| a | b |\n| --- | --- |\n| 1 | 2 |\n\n> quoted\n> more\n\n"
          "```sh\n# not a heading\n\n# still code\n```\n\n"
          "<!-- a comment\n\n# hidden heading\n-->\n\n"
          "<div align=\"center\">\n\n# Centred\n\nbadge\n\n</div>\n\n"
          "<details><summary>More</summary>\n\n# Inside\n\ntext\n\n</details>\n\n"
          "- [ ] task\n- [x] done\n\n~~gone~~ `code`\n\n";
    std::string wide_table = "|";
    for (int c = 0; c < 600; ++c)
        wide_table += "h|";
    wide_table += "\n|" + std::string(600 * 2, '-') + "\n";
    for (int r = 0; r < 40; ++r)
        wide_table += "x\n";
    const std::string texts[] = {
        repeated(mixed, 600'000),
        repeated(mixed + wide_table + "\n", 600'000),
        repeated(
            std::string(2000, '*') + "\n\n" +
                [] {
                    // A list item with a link takes 9 bytes here, so the blocks grow much faster
                    // than the text.
                    std::string list;
                    for (int i = 0; i < 500; ++i)
                        list += "- [a](b)\n";
                    return list;
                }(),
            600'000),
    };
    // Shows that the cut alone finds places in this text, although `parse_gfm` is expected below
    // not to convert it in pieces.
    EXPECT_GT(independent_pieces(texts[0], 4).size(), 1u);
    // Constructs that run across the middle of the text, where pieces would be cut.
    const std::string plain = repeated("Text with *emphasis* and a [link](https://example.com).\n\n", 150'000);
    // Each text is four runs of at least 150,000 bytes with the construct around the middle two,
    // so it covers the middle while the outer runs still offer headings to cut at. For the details
    // block, the run on either side is on its own short of the 262,144 bytes from which
    // `kPieceRule` cuts.
    std::vector<std::string> around;
    for (const auto& [open, close] : std::initializer_list<std::pair<const char*, const char*>> {
             { "```\n", "```\n" },
             { "<!--\n", "-->\n" },
             { "<div align=\"center\">\n\n", "</div>\n" },
             { "<details><summary>More</summary>\n\n", "</details>\n" },
             { "- a list item\n\n", "\n" },
         })
        around.push_back(plain + open + plain + plain + close + "\n" + plain);
    // The substring starts where the construct opens, which tells the texts apart; their
    // beginnings are the same.
    for (const std::string& text : around)
        EXPECT_GT(independent_pieces(text, 4).size(), 1u) << text.substr(plain.size(), 40);
    // Whether the text is converted in pieces: a details block in every section leaves
    // only short texts between them, the wide table is held to its bound, the dense text
    // does not fit in the pieces' shares, and the details block around the middle splits
    // the text before it is cut.
    const std::pair<const std::string&, bool> converted[]
        = { { texts[0], false }, { texts[1], false }, { texts[2], false }, { around[0], true }, { around[1], true },
              { around[2], true }, { around[3], false }, { around[4], true } };
    for (const auto& [text, in_pieces] : converted) {
        const auto before = markdown_texts_converted_in_pieces();
        const std::string pieces = dump(parse_gfm(text));
        // Checked on its own because equal blocks alone would not reveal that a text was converted
        // whole, or that one expected to stay whole was cut.
        EXPECT_EQ(markdown_texts_converted_in_pieces() - before, in_pieces ? 1u : 0u) << text.substr(0, 200);
        const std::string whole = dump(parse_gfm_on_one_thread(text));
        // The sizes give a short hint on failure. The dumps are compared inside `EXPECT_TRUE`, as
        // `EXPECT_EQ` would print both of them in full.
        EXPECT_EQ(pieces.size(), whole.size());
        EXPECT_TRUE(pieces == whole) << text.substr(0, 200);
    }
}

// Constructions a line scanner misreads, just before where a long text is first cut:
// converted in pieces, the text shows the blocks one pass shows, neither headings the
// one pass keeps in code or in a comment nor a centred group broken apart.
TEST_F(IndependentPieces, MisleadingConstructionsConvertLikeTheWholeText)
{
    // No headings in these 100,000 bytes, so the first possible cut lies in the construction or
    // after it. With the 200,000 bytes that follow, the text passes the 262,144 from which
    // `parse_gfm` cuts by its own rule.
    std::string before;
    while (before.size() < 100'000)
        before += "Text with *emphasis* and a [link](https://example.com).\n\n";
    std::string after;
    for (int i = 0; after.size() < 200'000; ++i)
        after += "# Section " + std::to_string(i) + "\n\nSome text of the section.\n\n";
    struct Construction {
        const char* name;
        const char* markdown;
    };
    // These work by putting a line-by-line reading out of step. In the second one the fence line
    // inside the `<p>` block is mere HTML text; taken for an opening fence, it would seem closed
    // by the one in the comment, and "# hidden" would look like a top-level heading. In the third,
    // a lone carriage return ends a line for the parser, so the tilde fence opens where a scan for
    // newlines sees only the middle of a line.
    const Construction constructions[] = {
        { "a fence in a list item closed at column 0", "- item\n  ```\n  code\n```\n\n" },
        { "fence lines in an HTML block, then a comment", "<p>\n```\n</p>\n\n<!--\n```\n\n# hidden\n-->\n\n" },
        { "a lone carriage return before a tilde fence", "text\r~~~\n\n# in code\n~~~\n\n" },
        { "a fence opened on a list marker's line, then a comment",
            "- ```\n  x\n  ```\n\n<!--\n```\n\n# hidden\n-->\n\n" },
        { "a centred div between misread fences",
            "- ```\n  ```\n<div align=\"center\">\n\n- ```\n  ```\n\n# Grouped\n\n</div>\n\n" },
        { "a closing div tag in a code span",
            "<div align=\"center\">\n\nClose it with `</div>`.\n\n# Grouped\n\n</div>\n\n" },
    };
    for (const Construction& construction : constructions) {
        const std::string text = before + construction.markdown + after;
        // Converting the text whole is a valid outcome too; what must not happen is a difference
        // between the two results.
        EXPECT_TRUE(parse_gfm(text) == parse_gfm_on_one_thread(text)) << construction.name;
    }
}

// Texts of constructs in any order (headings, fences, raw HTML, divs, details, lists,
// quotes, tables, fences in list items and HTML blocks), now and then one left open or
// closed twice: cut into pieces however short they are, they give what one pass gives.
TEST_F(IndependentPieces, RandomTextsConvertLikeTheWholeText)
{
    // Most of these close what they open, but some are chosen to mislead a line scan, such as a
    // fence on a list marker's line or a closing tag in a code span.
    const char* const whole[] = { "```\n# c\n\n```\n", "~~~\n\n# c\n~~~\n", "    ```\n", "<!-- c\n\n# h\n-->\n",
        "<div align=\"center\">\n\n# h\n\n</div>\n", "<details>\n\n# h\n\n</details>\n", "<script>\n\n# h\n</script>\n",
        "<? x\n\n# h\n?>\n", "Text *a* [l](u) www.example.com \"q\" -- `code`\n", "- item\n\n- item\n", "1. item\n",
        "> quote\n", "| a | b |\n|---|---|\n| 1 | 2 |\n", "#tag\n", "  # indented\n", "line\n# tight heading\n", "\n",
        "- item\n  ```\n", "- ```\n  ```\n", "<p>\n```\n</p>\n", "x\r~~~\n", "`</div>`\n", "> ```\n", "\r\n" };
    // Single openers and closers, so that a construct may run on over the following sections or be
    // closed without having been opened.
    const char* const dangling[] = { "```\n", "~~~\n", "<!--\n", "-->\n", "<div>\n", "</div>\n", "<details>\n",
        "</details>\n", "<pre>\n", "<!X\n", "<div align=\"center\">\n" };
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::uint32_t state = 12345;
    // The unsigned product wraps modulo 2^32 by design. The low bits of such a generator repeat
    // after a few steps, and `% 4` or `% 8` would use just those, so the lowest eight are shifted
    // out.
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 8; };
    constexpr int kRounds = 400;
    const auto before = markdown_texts_converted_in_pieces();
    for (int round = 0; round < kRounds; ++round) {
        std::string text;
        for (int section = 0; section < 12; ++section) {
            // The newline in front makes sure of a blank line before the heading when the section
            // above ends in a newline, which the cut needs.
            text += "\n# Heading\n\n";
            for (std::uint32_t n = next() % 4; n > 0; --n)
                text += whole[next() % std::size(whole)];
            if (next() % 8 == 0)
                text += dangling[next() % std::size(dangling)];
        }
        EXPECT_TRUE(parse_gfm_cut_anywhere(text, 4) == parse_gfm_on_one_thread(text)) << text;
    }
    // Enough of them are converted in pieces for the comparison to tell.
    EXPECT_GT(markdown_texts_converted_in_pieces() - before, std::uint64_t(kRounds / 4));
}

TEST(PrePass, FenceState)
{
    FenceState state;
    update_fence_state("  ``` js", state);
    // The inner parentheses are needed: braces do not keep the preprocessor from splitting the
    // macro's arguments at the comma.
    EXPECT_EQ(state, (FenceState { '`', 3 }));
    update_fence_state("~~~~", state);
    EXPECT_TRUE(state.is_open()) << "another character does not close";
    update_fence_state("``", state);
    EXPECT_TRUE(state.is_open()) << "a shorter run does not close";
    // A run of four closes a fence opened with three: the closing run has to be at least as long
    // as the opening one.
    update_fence_state("````", state);
    EXPECT_FALSE(state.is_open());
}

TEST(PrePass, SplitDetailsLine)
{
    // The second argument is the depth at the start of the line. Here it goes 0, 1, 2, 1, 0, and
    // the line is split where it returns to 0, not at the first closing tag. Tag names match in
    // either case, and a space before the `>` is allowed.
    auto split = split_details_line("<details><details>x</details>y</DETAILS >z", 0);
    EXPECT_EQ(split.head, "<details><details>x</details>y</DETAILS >");
    EXPECT_EQ(split.tail, "z");
    EXPECT_EQ(split.depth, 0u);

    split = split_details_line("<details>open", 0);
    EXPECT_EQ(split.head, "<details>open");
    // No tail at all, as opposed to an empty one, says that the element is still open when the
    // line ends.
    EXPECT_FALSE(split.tail);
    EXPECT_EQ(split.depth, 1u);

    // Starts at depth 1, as for a line inside an element opened earlier.
    split = split_details_line("a</details", 1);
    EXPECT_EQ(split.head, "a</details") << "no > ends the tag after its name";
    EXPECT_EQ(split.depth, 0u);
}

TEST(PrePass, OpenAttributeAndLastClose)
{
    EXPECT_TRUE(has_open_attribute("<details open>"));
    EXPECT_TRUE(has_open_attribute("<DETAILS\tOPEN=\"no\">"));
    // The attribute name has to match as a whole word, and the tag has to be complete: the next
    // line lacks its `>`.
    EXPECT_FALSE(has_open_attribute("<details opened>"));
    EXPECT_FALSE(has_open_attribute("<details open"));

    // The offset is one past the `>`: "a" and the first tag take 11 characters, "b" one, and
    // "</details >" another 11, which gives 23. The last tag has no `>` and is passed over here,
    // while `split_details_line` lets it close the element.
    EXPECT_EQ(find_last_details_close_end("a</details>b</details >c</details"), 23u);
    EXPECT_FALSE(find_last_details_close_end("</details"));
}

TEST(PrePass, ExtractSummary)
{
    auto split = extract_summary("a<SUMMARY class=x> S </summary>b");
    // The inner text is returned untrimmed, and what stood before and after the element is joined
    // without a separator.
    EXPECT_EQ(split.summary, " S ");
    EXPECT_EQ(split.remaining, "ab");
    split = extract_summary("<summary>never closed");
    // Without a closing tag nothing is taken out, so the text is handed back unchanged and the
    // summary stays unset.
    EXPECT_FALSE(split.summary);
    EXPECT_EQ(split.remaining, "<summary>never closed");
}

} // namespace
} // namespace gfm_markdown_viewer
