/*
 * Checks the raw HTML layer at three levels: plain searches over tag text, conversion of
 * hand-built node trees, and fragments that run through the HTML parser first. The small builders
 * below make the trees, so the conversion cases do not depend on how the parser splits its input.
 * Converted inlines and blocks are compared as the compact strings of `dump`, where `T` is text,
 * `BR` a line break, `L` a link, `I` an image and `P` a paragraph. The tests share no state and
 * can run in any order.
 */
#include "gfm_markdown_viewer/parse_html.h"

#include "gfm_markdown_viewer/model_dump_test_helper.h"

#include <gtest/gtest.h>

namespace gfm_markdown_viewer {
namespace {

using test::dump;

// Takes the text as HTML source, so the cases write references such as `&nbsp;` undecoded and
// leave the decoding to the code under test.
HtmlNode text(std::string t)
{
    return HtmlNode { HtmlNode::Text { std::move(t) } };
}
// Tag and attribute names go in as given, without the lowering the parser layer does; the `HREF`
// row below uses this to check that the lookup ignores case.
HtmlNode element(std::string tag, std::vector<HtmlAttribute> attributes, HtmlNodes children = {})
{
    return HtmlNode { HtmlNode::Element { std::move(tag), std::move(attributes), std::move(children) } };
}
// `std::nullopt` is an attribute written without a value and "" one with an empty value; the tests
// below tell the two apart.
HtmlAttribute attr(std::string name, std::optional<std::string> value)
{
    return { std::move(name), std::move(value) };
}

TEST(HtmlText, ExtractAttribute)
{
    struct Case {
        std::string tag;
        std::string name;
        std::optional<std::string> expected;
    };
    // `data-align` must not answer for `align`, so the first row gives `center` and not `left`. An
    // unquoted value stops at "/", which cuts `a/b.png` to `a`. An unclosed quote runs to the end
    // of the text. `src=>` has an empty value, while `src=` at the end of the text has none.
    const Case cases[] = {
        { "<div data-align=\"left\" align=center>", "align", "center" },
        { "<img src=a/b.png>", "src", "a" },
        { "<img SRC = 'x'>", "src", std::nullopt }, // no white space before "="
        { "<img src=  \"Mixed Case.png\">", "src", "Mixed Case.png" },
        { "<img src=\"unterminated", "src", "unterminated" },
        { "<img src=>", "src", "" },
        { "<img src=", "src", std::nullopt },
        { "<img alt=x>", "src", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(extract_html_attribute(c.tag, c.name), c.expected) << c.tag;
}

TEST(HtmlText, Recognisers)
{
    for (const char* yes : { "<br>", "<BR/>", "< br / >", "  <br >\n" })
        EXPECT_TRUE(is_html_line_break_tag(yes)) << yes;
    // In turn: attributes, no tag name, no brackets, and a name that is only the beginning of
    // `br`.
    for (const char* no : { "<br class=x>", "<>", "br", "<b>" })
        EXPECT_FALSE(is_html_line_break_tag(no)) << no;

    // At least one complete comment is needed: empty text and an unclosed comment both give false.
    EXPECT_TRUE(is_html_comment_only_block(" <!-- a -->  <!--b--> "));
    EXPECT_FALSE(is_html_comment_only_block("<!-- a --> word"));
    EXPECT_FALSE(is_html_comment_only_block("<!-- unclosed"));
    EXPECT_FALSE(is_html_comment_only_block(""));
    EXPECT_TRUE(is_details_close_only_block("</details>\n</DETAILS >"));
    EXPECT_FALSE(is_details_close_only_block("</details> x"));

    // The div tag must be all there is apart from white space: the self-closing form and the one
    // with content after it are refused although their align is centred.
    EXPECT_TRUE(is_centered_div_open_tag(" <div align=\"CENTER\">"));
    EXPECT_TRUE(is_centered_div_open_tag("<DIV style=\"TEXT-ALIGN : Center\">"));
    EXPECT_FALSE(is_centered_div_open_tag("<div align=\"middle\">"));
    EXPECT_FALSE(is_centered_div_open_tag("<div align=center/>"));
    EXPECT_FALSE(is_centered_div_open_tag("<div align=center>x</div>"));
    EXPECT_TRUE(is_centered_div_close_tag("  </DIV>"));
    EXPECT_FALSE(is_centered_div_close_tag("<div>"));

    // The lone ">" goes but the spaces on both sides of it stay, hence two spaces before `c`;
    // `<unclosed` has no ">" and is dropped to the end.
    EXPECT_EQ(strip_html_tags("a <b>bold</b> > c <unclosed"), "a bold  c ");
}

TEST(HtmlText, InlineImage)
{
    // Each attribute has its own rule: width is trimmed to `120`, an empty height counts as
    // absent, and an empty title is kept as an empty string.
    const auto image
        = parse_inline_html_image("x <IMG alt=' A ' src=\" s.png \" width=\" 120 \" height=\"\" title=\"\">");
    // Ends the test here when there is no image, since the next line dereferences it.
    ASSERT_TRUE(image);
    const auto& i = *image->as<Inline::Image>();
    EXPECT_EQ(i.src, " s.png ") << "src and alt stay untrimmed";
    EXPECT_EQ(i.alt, " A ");
    EXPECT_EQ(i.width, "120");
    EXPECT_FALSE(i.height);
    EXPECT_EQ(i.title, "");
    // Without src, or without the closing ">", there is no image.
    EXPECT_FALSE(parse_inline_html_image("<img alt=x>"));
    EXPECT_FALSE(parse_inline_html_image("<img src=x"));
}

TEST(HtmlTree, InlinesCollapseWhiteSpaceAndDecodeOnce)
{
    struct Case {
        const char* name;
        HtmlNodes nodes;
        std::string expected;
    };
    // Decoding is a single pass: `&amp;amp;` becomes `&amp;` and stops there, `&copy;` and
    // `&#169;` are not among the decoded references, and a decoded `<x>` stays text. For repeated
    // attributes the first one counts even without a value, so that anchor yields its content and
    // no link. A space due at the end of one text is written before a following image, but dropped
    // after a line break.
    const Case cases[] = {
        { "white space runs collapse, ends drop", { text("  a \n\t b  ") }, "T\"a b\"" },
        { "nbsp collapses like a space", { text("a&nbsp;&nbsp;b") }, "T\"a b\"" },
        { "references decode once", { element("b", {}, { text("Tom &amp;amp; Jerry &copy; &#169; &lt;x&gt;") }) },
            "T\"Tom &amp; Jerry &copy; &#169; <x>\"" },
        { "anchors keep the spaces around a bar",
            { element("a", { attr("href", "/x") }, { text("X") }), text(" | "),
                element("a", { attr("href", "/y") }, { text("Y") }) },
            "L(/x){T\"X\"} T\" | \" L(/y){T\"Y\"}" },
        { "anchor without content shows its address", { element("a", { attr("href", " /x ") }) }, "T\"/x\"" },
        { "anchor without href is its content", { element("a", { attr("name", "n") }, { text("c") }) }, "T\"c\"" },
        { "anchor title", { element("a", { attr("HREF", "/x"), attr("title", " T ") }, { text("c") }) },
            "L(/x \"T\"){T\"c\"}" },
        { "valueless first attribute hides later ones",
            { element("a", { attr("href", std::nullopt), attr("href", "/x") }, { text("c") }) }, "T\"c\"" },
        { "no space after a line break", { text("a"), element("br", {}), text(" b") }, "T\"a\" BR T\"b\"" },
        { "space before an image", { text("a "), element("img", { attr("src", "i.png"), attr("alt", " A ") }) },
            "T\"a \" I(i.png alt=\"A\")" },
        { "image without src is nothing", { element("img", { attr("alt", "x") }) }, "" },
        { "unknown elements are transparent", { element("span", {}, { element("code", {}, { text("x") }) }) },
            "T\"x\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump(html_nodes_to_inlines(c.nodes)), c.expected) << c.name;
}

TEST(HtmlTree, PictureMergesColourSchemeSources)
{
    // The first dark source wins, so `ignored.png` never shows. From the srcset " , d.png 1x,
    // d2.png 2x" the leading comma is skipped and the first address taken without its `1x`.
    const HtmlNodes nodes { element("picture", {},
        {
            element(
                "source", { attr("media", "(prefers-color-scheme: dark)"), attr("srcset", " , d.png 1x, d2.png 2x") }),
            element("source", { attr("media", "(PREFERS-COLOR-SCHEME: light)"), attr("srcset", "l.png") }),
            element("source", { attr("media", "(prefers-color-scheme: dark)"), attr("srcset", "ignored.png") }),
            element("img", { attr("src", "x.png"), attr("width", "10") }),
        }) };
    EXPECT_EQ(dump(html_nodes_to_inlines(nodes)), "I(x.png w=10 dark=d.png light=l.png)");

    // With no img inside, the picture yields what its other children show, and the source adds
    // nothing.
    const HtmlNodes no_image { element(
        "picture", {}, { element("source", { attr("srcset", "s.png") }), text("fallback") }) };
    EXPECT_EQ(dump(html_nodes_to_inlines(no_image)), "T\"fallback\"");
}

TEST(HtmlTree, Blocks)
{
    struct Case {
        const char* name;
        HtmlNodes nodes;
        std::string expected;
    };
    // Loose text gathers until a block element starts, then becomes a paragraph of its own, so "a
    // ", a p and " c" give three paragraphs. A plain div adds no group around its content, while a
    // centred one inside it keeps its group and its place before `out`.
    const Case cases[] = {
        { "centred paragraph with an image",
            { element("p", { attr("align", "center") },
                { element("img", { attr("src", "logo.png"), attr("width", "120"), attr("alt", "Logo") }) }) },
            "Center[P[I(logo.png alt=\"Logo\" w=120)]]" },
        { "centred heading", { element("h2", { attr("align", "center") }, { text("Title") }) },
            "Center[H2[T\"Title\"]]" },
        { "empty heading gives nothing", { element("h3", {}, { text("  ") }) }, "" },
        { "style centring ignores case and spaces",
            { element("div", { attr("style", "TEXT-ALIGN : Center") }, { text("x") }) }, "Center[P[T\"x\"]]" },
        { "align middle is not centred", { element("div", { attr("align", "middle") }, { text("x") }) }, "P[T\"x\"]" },
        { "text around a paragraph becomes paragraphs", { text("a "), element("p", {}, { text("b") }), text(" c") },
            "P[T\"a\"] P[T\"b\"] P[T\"c\"]" },
        { "nested divs flatten unless centred",
            { element("div", {}, { element("div", { attr("align", "center") }, { text("in") }), text("out") }) },
            "Center[P[T\"in\"]] P[T\"out\"]" },
        { "only white space gives nothing", { text(" \n ") }, "" },
        { "a lone line break is visible", { element("br", {}) }, "P[BR]" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump(html_nodes_to_blocks(c.nodes)), c.expected) << c.name;
}

TEST(HtmlFragment, Blocks)
{
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    // A removed comment leaves no space behind, so `x` and `y` join; the spaces on both sides of
    // the script collapse into one. The line feed between the two table cells is what separates
    // `b` from `c`.
    const Case cases[] = {
        { "centred paragraph", "<p align=\"center\">\n  <img src=\"logo.png\" width=\"120\" alt=\"Logo\">\n</p>",
            "Center[P[I(logo.png alt=\"Logo\" w=120)]]" },
        { "text after void elements is kept", "<p>one<br>two <img src=x>three<br/>four</p>",
            "P[T\"one\" BR T\"two \" I(x) T\"three\" BR T\"four\"]" },
        { "unknown elements are transparent", "<table><tr><td>a &amp; b</td>\n<td>c</td></tr></table>",
            "P[T\"a & b c\"]" },
        { "comments, scripts and styles vanish but separate words",
            "<p>x<!-- c -->y <script>alert(1)</script> z<style>p{}</style></p>", "P[T\"xy z\"]" },
        { "headings", "<h1 align=center>Title</h1>\n<h3></h3>", "Center[H1[T\"Title\"]]" },
        { "anchors around a bar", "<a href=\"/a\">A</a> | <a href=\"/b\">B</a>",
            "P[L(/a){T\"A\"} T\" | \" L(/b){T\"B\"}]" },
        { "picture",
            "<picture><source media=\"(prefers-color-scheme: dark)\" srcset=\"d.png 1x, d2.png 2x\">"
            "<source media=\"(prefers-color-scheme: light)\" srcset=\"l.png\"><img src=\"x.png\"></picture>",
            "P[I(x.png dark=d.png light=l.png)]" },
        { "doubly escaped reference stays escaped", "<b>Tom &amp;amp; Jerry</b>", "P[T\"Tom &amp; Jerry\"]" },
        // A comment hides everything from the tree; the raw-text scan still finds the image.
        { "text scan when the tree shows nothing", "<!-- <img src=\"i.png\"> -->", "P[I(i.png) T\" -->\"]" },
        { "only a comment", "<!-- only a comment -->", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(dump(blocks_from_html_fragment(c.html)), c.expected) << c.name;
}

TEST(HtmlFragment, NodesKeepRawTextAndAttributes)
{
    const auto nodes = parse_html_fragment_nodes("<IMG Src='a.png' hidden data-x=\"\">&amp; x");
    ASSERT_TRUE(nodes);
    // The comparison covers order and splitting too: the parser hands over the reference, the
    // space and the word as three text nodes, and none of them is merged or decoded at this stage.
    const HtmlNodes expected {
        element("img", { attr("src", "a.png"), attr("hidden", std::nullopt), attr("data-x", "") }),
        text("&amp;"),
        text(" "),
        text("x"),
    };
    EXPECT_EQ(*nodes, expected);
}

// Hostile nesting neither exhausts the stack nor takes quadratic time, and keeps the text.
TEST(HtmlFragment, DeepNestingIsCappedAndKeepsTheText)
{
    // Each level opens two elements that are never closed, so the trees would be 200 and 40000
    // deep.
    for (const int levels : { 100, 20000 }) {
        std::string html;
        for (int i = 0; i < levels; ++i)
            html += "<div><b>";
        html += "deep";
        // The blocks are the same at both depths, though by different routes, as the next check
        // shows.
        EXPECT_EQ(dump(blocks_from_html_fragment(html)), "P[T\"deep\"]") << levels;
        // Going through the nodes alone, the deeper text shows nothing, so its paragraph above
        // comes from the plain scan that `blocks_from_html_fragment` falls back to. `value_or`
        // lets a parse without a tree count as showing nothing too.
        EXPECT_EQ(dump(html_nodes_to_inlines(parse_html_fragment_nodes(html).value_or(HtmlNodes {}))),
            levels == 100 ? "T\"deep\"" : "")
            << levels;
    }
}

} // namespace
} // namespace gfm_markdown_viewer
