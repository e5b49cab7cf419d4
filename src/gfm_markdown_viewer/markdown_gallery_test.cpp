// Renders a document with every block and inline kind, its images served from loopback,
// into build/screenshots/markdown/ (light and dark) for a person to look at, and a long
// document scrolled to its middle.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gfm_markdown_viewer/render.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/div.h"
#include "gui/image.h"
#include "gui/scroll_handle.h"
#include "kit/theme.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/kit/kit_test_window.h"

namespace gfm_markdown_viewer {
namespace {

// Rasterises the SVG at scale 1 and returns the encoded PNG, taking a round trip through the
// scratch path because the picture is saved to a file. The file is left behind for the caller to
// delete. The checks are EXPECT, not ASSERT, since gtest's ASSERT macros need a function that
// returns void.
std::string png_of_svg(const std::string& svg, const std::filesystem::path& scratch)
{
    auto image = gui::Image::render_svg(svg, 1);
    EXPECT_TRUE(image);
    EXPECT_TRUE(image->save_png(scratch.string()));
    // Binary mode keeps the PNG bytes exact; text mode can translate line endings on some
    // platforms.
    std::ifstream in(scratch, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Draws a 96 by 20 two-tone badge. The value box starts at x 44, four pixels inside the 48 wide
// label box, so it covers the label's rounded right corners, and 44 + 52 fills the full width. The
// strings go into the XML unescaped, so they must not contain markup characters such as < or &.
std::string badge(std::string_view label, std::string_view value, std::string_view colour)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"96\" height=\"20\">"
           "<rect width=\"48\" height=\"20\" rx=\"3\" fill=\"#555\"/>"
           "<rect x=\"44\" width=\"52\" height=\"20\" rx=\"3\" fill=\""
        + std::string(colour)
        + "\"/>"
          "<g fill=\"#fff\" font-family=\"sans-serif\" font-size=\"11\">"
          "<text x=\"6\" y=\"14\">"
        + std::string(label) + "</text><text x=\"52\" y=\"14\">" + std::string(value) + "</text></g></svg>";
}

// Turned into a PNG before it is served, so the gallery shows a raster image as well as the
// badges, which are served as SVG.
const char* const kPhotoSvg
    = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"120\">"
      "<defs><linearGradient id=\"g\" x2=\"1\" y2=\"1\"><stop offset=\"0\" stop-color=\"#3b82f6\"/>"
      "<stop offset=\"1\" stop-color=\"#a855f7\"/></linearGradient></defs>"
      "<rect width=\"240\" height=\"120\" fill=\"url(#g)\"/>"
      "<circle cx=\"60\" cy=\"60\" r=\"30\" fill=\"#fde047\"/></svg>";

// Returns the gallery document with its image addresses pointing at the given base. The text is a
// raw string, so its whitespace counts: the two spaces that end the "hard break" line are what
// make the break, and an editor that strips them turns it into a soft one.
std::string fixture(const std::string& base)
{
    std::string text = R"(# Norla markdown gallery

[![build](BASE/build.svg)](https://example.com/ci) ![coverage](BASE/coverage.svg) ![broken](BASE/missing.png)

Prose with **bold**, *italic*, ~~struck~~, `inline code`, a [link](https://example.com) and issue #42.
A soft break joins lines; a hard break  
starts a new one.

## Lists and tasks

- First item
  - Nested item with `code`
    - Third level
- [x] Finished task
- [ ] Open task

1. One
2. Two

## Table

| Feature | State | Badge |
|:--------|:-----:|------:|
| Images | done | ![ok](BASE/build.svg) |
| Tables with a longer cell that wraps | ok | — |

## Code

```cpp
// Greets the world.
int main() {
	return std::puts("hello, world") < 0;
}
```

https://github.com/octo/norla/blob/main/src/app.cpp#L2-L4

> [!WARNING]
> Alerts carry a title and an icon.

> A plain quote.

<details open><summary>Details that are open</summary>

Body of the open details.

</details>

<details><summary>Closed details</summary>

Hidden.

</details>

![photo](BASE/photo.png)

---
)";
    // Each search starts again from the front, so the loop ends only if the base itself does not
    // contain BASE in capitals. The same word in the prose would be replaced too. The 4 is the
    // length of the placeholder.
    for (std::size_t at; (at = text.find("BASE")) != std::string::npos;)
        text.replace(at, 4, base);
    return text;
}

TEST(MarkdownGallery, FixtureLightAndDarkWithLoopbackImages)
{
    auto dir = kit::test::screenshot_dir("markdown");
    test_support::FakeHttpServer server;
    const auto photo = png_of_svg(kPhotoSvg, dir / "photo-source.png");
    std::filesystem::remove(dir / "photo-source.png");
    server.route("GET", "/photo.png", [&](const auto&) {
        return test_support::CannedResponse { 200, photo, "image/png" };
    });
    // Each handler copies its SVG, because the loop variables are gone by the time a request
    // arrives. No route is added for /missing.png, which gives the document its broken image.
    for (auto [path, svg] : { std::pair { "/build.svg", badge("build", "passing", "#4c1") },
             std::pair { "/coverage.svg", badge("cover", "97%", "#dfb317") } })
        server.route("GET", path, [svg](const auto&) {
            return test_support::CannedResponse { 200, svg, "image/svg+xml" };
        });

    gui::test::TestApp t;
    MarkdownRenderState state;
    auto cache = SyntaxHighlightCache::create();
    // The address comes from the running server, so the text can be built only once the server
    // exists.
    const auto text = fixture(server.base_url());
    CodeReferencePreviews previews;
    previews["https://github.com/octo/norla/blob/main/src/app.cpp#L2-L4"]
        = GithubCodeReferencePreview { { "int run(int argc) {", "    return argc > 1 ? 0 : 1;", "}" },
              "https://github.com/octo/norla/blob/main/src/app.cpp#L2-L4", "octo/norla", "src/app.cpp", "main", 2, 4,
              "#include <cstdio>\nint run(int argc) {\n    return argc > 1 ? 0 : 1;\n}\n" };
    // The callback builds the element tree anew and holds the locals by reference, so the text,
    // state, cache and previews are declared before the window and must outlive it. Keeping the
    // state outside the callback lets it carry over from one build to the next.
    auto w = kit::test::open_kit_window(t,
        [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
            // The owner and repository give the bare #42 in the prose something to refer to.
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt)
                               .with_state(state)
                               .with_syntax_cache(cache)
                               .with_github_code_reference_previews(previews)
                               .with_github_issue_reference_context("octo", "norla");
            return gui::div()
                .id("doc")
                .size_full()
                .p(gui::px(20))
                .bg(kit::Theme::of(app).colors.background)
                .child(render_markdown(text, options, window, app));
        },
        { 820, 1480 });
    // Pending work has to finish before the draw, or the checks and pictures would show the
    // document without its images and highlighting.
    t.run_until_parked();
    w.draw();
    EXPECT_TRUE(cache->take_new_highlights());
    const std::string shown = w.find("doc")->text;
    EXPECT_NE(shown.find("broken"), std::string::npos) << "a 404 keeps its placeholder";
    // The word occurs in the fixture only as alt text and in the image's address, so finding it
    // would mean the alt text still stands in for the picture.
    EXPECT_EQ(shown.find("coverage"), std::string::npos) << "a loaded badge shows its picture";
    EXPECT_NE(shown.find("octo/norla/src/app.cpp"), std::string::npos);
    EXPECT_NE(shown.find("Lines 2-4 in main"), std::string::npos);
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "fixture"));
}

TEST(MarkdownGallery, LongDocumentScrolledToItsMiddle)
{
    std::string text;
    for (int i = 1; i <= 60; ++i) {
        text += "## Section " + std::to_string(i) + "\n\nParagraph " + std::to_string(i)
            + " with enough words to wrap across the width of the window at least once, so lines break.\n\n";
        // Every fifth section gets a code block, 12 in all; section 5 gets fn section_5 with 5 as
        // its body.
        if (i % 5 == 0)
            text += "```rust\nfn section_" + std::to_string(i) + "() -> u32 {\n    " + std::to_string(i)
                + "\n}\n```\n\n";
    }
    gui::test::TestApp t;
    MarkdownRenderState state;
    auto cache = SyntaxHighlightCache::create();
    gui::ScrollHandle scroll;
    auto w = kit::test::open_kit_window(t,
        [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state).with_syntax_cache(cache);
            return gui::div()
                .id("scroll")
                .size_full()
                .overflow_y_scroll()
                .track_scroll(scroll)
                .bg(kit::Theme::of(app).colors.background)
                .child(gui::div().p(gui::px(20)).child(render_markdown(text, options, window, app)));
        },
        { 640, 480 });
    t.run_until_parked();
    w.draw();
    // Offsets run negative as the view moves down, and the extent is known only after the draw
    // above has laid the document out. Half of it lands near section 30 of 60, as the sections are
    // much alike in height.
    scroll.set_offset({ 0, scroll.max_offset().y / 2 });
    w.window().refresh();
    w.draw();
    // Guards against a document laid out too short to scroll, for which the middle would mean
    // little.
    EXPECT_LT(scroll.offset().y, -1000);
    const std::string shown = w.find("scroll")->text;
    EXPECT_NE(shown.find("Section 30"), std::string::npos);
    auto dir = kit::test::screenshot_dir("markdown");
    ASSERT_TRUE(w.render_to_image((dir / "long-middle-light.png").string()));
}

// A long list held by an alert and by an item of a quoted list, built in pieces: the
// frames and markers must read as one block where the pieces meet.
TEST(MarkdownGallery, LongListsInsideQuotesAndItems)
{
    std::string text = "Before the quote.\n\n> [!NOTE]\n> A long list in an alert:\n>\n";
    for (int i = 1; i <= 200; ++i)
        text += "> " + std::to_string(i) + ". item " + std::to_string(i) + "\n";
    // The leading blank line has no quote mark, so it ends the alert, and the next line opens a
    // separate plain quote.
    text += "\n> - outer item\n>\n";
    // After the quote mark and its one space, three spaces remain. The outer item's text starts at
    // column two, so these lines nest inside that item.
    for (int i = 1; i <= 200; ++i)
        text += ">    - inner " + std::to_string(i) + "\n";
    // The marker is back at the quote's left edge, which closes the inner list and adds a second
    // outer item after it.
    text += ">\n> - next outer item\n";
    gui::test::TestApp t;
    MarkdownRenderState state;
    gui::ScrollHandle scroll;
    auto w = kit::test::open_kit_window(t,
        [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            return gui::div()
                .id("scroll")
                .size_full()
                .overflow_y_scroll()
                .track_scroll(scroll)
                .bg(kit::Theme::of(app).colors.background)
                .child(gui::div().p(gui::px(20)).child(render_markdown(text, options, window, app)));
        },
        { 640, 480 });
    t.run_until_parked();
    w.draw();
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "nested-long-top"));
    // The offset lies far past the end, so the view stops at the last content. It is set again on
    // each pass because drawing pieces near the end can change the measured height and so move the
    // end.
    for (int i = 0; i < 3; ++i) {
        scroll.set_offset({ 0, -1e7f });
        w.window().refresh();
        w.draw();
    }
    const std::string shown = w.find("scroll")->text;
    EXPECT_NE(shown.find("next outer item"), std::string::npos);
    // The quoted inner entries read "inner 100", so this text could come only from the alert's
    // list.
    EXPECT_EQ(shown.find("item 100 "), std::string::npos) << "the alert's middle is not built";
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "nested-long-end"));
}

// A long list in an open details block and a long table in a centred group, built in
// pieces: the summary, the list below it and the centred rows as the whole blocks draw them.
TEST(MarkdownGallery, LongListsInsideDetailsAndGroups)
{
    // The blank line after the summary ends the HTML block, so that the numbered lines are parsed
    // as a Markdown list.
    std::string text = "Before the details.\n\n<details open><summary>Every step</summary>\n\n";
    for (int i = 1; i <= 200; ++i)
        text += std::to_string(i) + ". step " + std::to_string(i) + "\n";
    // The blank lines around the tags matter here as well: without one after the div, the table
    // rows would be taken as raw HTML.
    text += "\n</details>\n\n<div align=\"center\">\n\n| Name | Value |\n|---|---|\n";
    for (int i = 1; i <= 200; ++i)
        text += "| row " + std::to_string(i) + " | " + std::to_string(i * 7) + " |\n";
    text += "\n</div>\n";
    gui::test::TestApp t;
    MarkdownRenderState state;
    gui::ScrollHandle scroll;
    auto w = kit::test::open_kit_window(t,
        [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            return gui::div()
                .id("scroll")
                .size_full()
                .overflow_y_scroll()
                .track_scroll(scroll)
                .bg(kit::Theme::of(app).colors.background)
                .child(gui::div().p(gui::px(20)).child(render_markdown(text, options, window, app)));
        },
        { 640, 480 });
    t.run_until_parked();
    w.draw();
    // Checked before scrolling, while the window still shows the top of the list.
    EXPECT_EQ(w.find("scroll")->text.find("step 150 "), std::string::npos) << "the list's middle is not built";
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "details-long-top"));
    for (int i = 0; i < 3; ++i) {
        scroll.set_offset({ 0, -1e7f });
        w.window().refresh();
        w.draw();
    }
    // This is the table's last row, so finding it shows that the scroll got to the end of the
    // second block.
    EXPECT_NE(w.find("scroll")->text.find("row 200"), std::string::npos);
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "details-long-end"));
}

// A paragraph of 40 KB of prose with links and code, one of lines joined by hard breaks
// and one of 300 badges, each built in pieces: where two pieces of prose meet the line
// before ends short, where lines meet nothing shows, and the badges wrap in rows.
TEST(MarkdownGallery, HugeParagraphsInPieces)
{
    // The size is tested before each addition, so the text ends slightly above 40,000 bytes. The
    // three remainders spread links, code and full stops unevenly: step 0 adds all three, step 35
    // a link and a full stop, step 11 only code. With no newline added, it stays one paragraph.
    std::string prose = "A huge paragraph";
    for (int i = 0; prose.size() < 40'000; ++i)
        prose += " with words" + std::string(i % 7 == 0 ? " and a [link](https://example.com)" : "")
            + (i % 11 == 0 ? " and `code`" : "") + (i % 5 == 0 ? "." : "");
    std::string lines = "Lines";
    // Two spaces before the newline make a hard break, so the lines stay within a single
    // paragraph.
    for (int i = 1; lines.size() < 20'000; ++i)
        lines += "  \nline " + std::to_string(i) + " of a paragraph of hard breaks";
    std::string badges;
    // The addresses are relative and nothing serves them, so the alt text stays visible, and the
    // search for "badge 299" below depends on that.
    for (int i = 0; i < 300; ++i)
        badges += "![badge " + std::to_string(i) + "](b" + std::to_string(i) + ".svg) ";
    const std::string text = prose + "\n\n" + lines + "\n\n" + badges + "\n";
    gui::test::TestApp t;
    MarkdownRenderState state;
    gui::ScrollHandle scroll;
    auto w = kit::test::open_kit_window(t,
        [&](gui::Window& window, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            return gui::div()
                .id("scroll")
                .size_full()
                .overflow_y_scroll()
                .track_scroll(scroll)
                .bg(kit::Theme::of(app).colors.background)
                .child(gui::div().p(gui::px(20)).child(render_markdown(text, options, window, app)));
        },
        { 640, 960 });
    t.run_until_parked();
    w.draw();
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "huge-paragraph-top"));
    for (int i = 0; i < 3; ++i) {
        scroll.set_offset({ 0, -1e7f });
        w.window().refresh();
        w.draw();
    }
    EXPECT_NE(w.find("scroll")->text.find("badge 299"), std::string::npos);
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "huge-paragraph-end"));
    // The hard breaks in the middle.
    for (int i = 0; i < 3; ++i) {
        // The target is a fraction of the extent, so it is worked out afresh on each pass in case
        // the last draw changed the height.
        scroll.set_offset({ 0, scroll.max_offset().y * 0.8f });
        w.window().refresh();
        w.draw();
    }
    ASSERT_TRUE(kit::test::capture_light_and_dark(t, w, "markdown", "huge-paragraph-lines"));
}

} // namespace
} // namespace gfm_markdown_viewer
