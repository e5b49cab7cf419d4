#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/spans.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gui/div.h"
#include "kit/theme.h"
#include "tests/support/kit/kit_test_window.h"

namespace gfm_markdown_viewer {
namespace {

const char* const kFixture = R"(# Title

Intro with **bold**, *italic*, `code` and a [link](https://example.com/x).

## Lists

- one
  - nested
- [ ] open task
- [x] done task

3. third
4. [x] fourth

| Left | Centre | Right |
|:-----|:------:|------:|
| a    | b      | c     |

<details><summary>Closed summary</summary>

Hidden body

</details>

<details open><summary>Open summary</summary>

Shown body

</details>

```rust
fn main() { let x = 1; }
```

> [!NOTE]
> Noted text

---
)";

// One document in a kit window, rendered with the options `options` makes each frame.
struct Rendered {
    gui::test::TestApp t;
    std::string text;
    MarkdownRenderState state;
    std::shared_ptr<SyntaxHighlightCache> cache = SyntaxHighlightCache::create();
    std::vector<std::string> links;
    bool handle_links = true;
    CodeReferencePreviews previews;
    std::optional<gui::test::TestWindow> window;

    explicit Rendered(std::string markdown)
        : text(std::move(markdown))
    {
        window = kit::test::open_kit_window(t, [this](gui::Window& w, gui::App& app) -> gui::AnyElement {
            auto options = MarkdownRenderOptions::with_on_link([this](const std::string& url, gui::Window&, gui::App&) {
                links.push_back(url);
                return handle_links;
            })
                               .with_state(state)
                               .with_syntax_cache(cache)
                               .with_github_code_reference_previews(previews);
            return gui::div().id("doc").size_full().p(gui::px(10)).child(render_markdown(text, options, w, app));
        });
    }

    std::string shown() { return window->find("doc")->text; }
    // Ids of the recorded elements that start with `prefix`.
    std::vector<std::string> ids(std::string_view prefix)
    {
        window->draw();
        std::vector<std::string> out;
        for (const auto& record : window->window().records())
            if (record.id.starts_with(prefix))
                out.push_back(record.id);
        return out;
    }
    gui::Point doc_origin() { return window->find("doc")->bounds.origin + gui::Point { 10, 10 }; }
    void drag(gui::Point from, gui::Point to)
    {
        window->simulate_mouse_move(from);
        window->window().dispatch_mouse_down({ gui::MouseButton::Left, from, {}, 1 });
        window->simulate_mouse_move(to, gui::MouseButton::Left);
        window->window().dispatch_mouse_up({ gui::MouseButton::Left, to, {}, 1 });
        window->draw();
    }
};

TEST(RenderMarkdown, FixtureShowsEveryBlockKind)
{
    Rendered r(kFixture);
    const std::string shown = r.shown();
    // In document order: headings, nested list with task markers, numbered items, the
    // table, both summaries with only the open body, the code, the alert's title.
    const std::vector<std::string> expected { "Title", "Intro with bold, italic,", "code", "and a link.", "Lists",
        "\xE2\x80\xA2 one", "\xE2\x80\xA2 nested", "[ ] open task", "[x] done task", "3. third", "4. fourth",
        "Left Centre Right a b c", "Closed summary", "Open summary", "Shown body", "fn main() { let x = 1; }", "Note",
        "Noted text" };
    std::size_t at = 0;
    for (const auto& piece : expected) {
        auto found = shown.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece << "\nin: " << shown;
        at = found + piece.size();
    }
    EXPECT_EQ(shown.find("Hidden body"), std::string::npos);
    EXPECT_EQ(shown.find("[!NOTE]"), std::string::npos);
    EXPECT_EQ(r.ids("markdown-table-scroll-").size(), 1u);
    EXPECT_EQ(r.ids("markdown-code-block-scroll-").size(), 1u);
    EXPECT_EQ(r.ids("markdown-code-block-copy").size(), 1u);

    // The code block was highlighted in the background; the page learns of it by polling.
    r.t.run_until_parked();
    EXPECT_TRUE(r.cache->take_new_highlights());
    EXPECT_FALSE(r.cache->has_pending());
    const auto document = parse_markdown_for_render(kFixture);
    const Block::CodeBlock* code = nullptr;
    for (const Block& block : *document)
        if (const auto* c = block.as<Block::CodeBlock>())
            code = c;
    ASSERT_TRUE(code);
    auto highlighted = r.cache->get(*code);
    ASSERT_TRUE(highlighted);
    EXPECT_EQ(*highlighted->text, "fn main() { let x = 1; }");
    bool keyword = false;
    for (const auto& run : highlighted->runs)
        keyword |= highlighted->text->substr(run.start, run.end - run.start) == "fn" && run.highlight.has_value();
    EXPECT_TRUE(keyword);
}

TEST(RenderMarkdown, DetailsToggleAndStayToggledAcrossFrames)
{
    Rendered r("<details><summary>A</summary>\n\nBody A\n\n</details>\n\n<details open><summary>B</summary>\n\nBody "
               "B\n\n</details>");
    const auto toggles = r.ids("gfm-details-toggle-");
    ASSERT_EQ(toggles.size(), 2u);
    EXPECT_EQ(r.shown(), "A B Body B");
    r.window->simulate_click(toggles[0]);
    r.window->simulate_click(toggles[1]);
    EXPECT_EQ(r.shown(), "A Body A B");
    r.window->window().refresh();
    EXPECT_EQ(r.shown(), "A Body A B");
    EXPECT_FALSE(r.state.selection()) << "a summary click starts no selection";
}

TEST(RenderMarkdown, AlertsNeedAnUpperCaseMarkerAtTheStart)
{
    struct Case {
        const char* markdown;
        const char* shown;
    };
    const std::vector<Case> cases {
        { "> [!TIP] rest", "Tip  rest" }, // the body keeps its leading space
        { ">   [!WARNING]\n> next line", "Warning next line" },
        { "> [!note] lower", "[!note] lower" },
        { "> plain [!NOTE]", "plain [!NOTE]" },
        { "> [!CAUTION]", "Caution " },
    };
    for (const auto& c : cases) {
        Rendered r(c.markdown);
        EXPECT_EQ(r.shown(), c.shown) << c.markdown;
    }
}

TEST(RenderMarkdown, ElementIdsAreStablePerStateAndDistinctAcrossStates)
{
    const std::string text = "para\n\n```\na\n```\n\n```\nb\n```";
    Rendered first(text);
    auto ids = first.ids("markdown-code-block-scroll-");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_NE(ids[0], ids[1]);
    first.window->window().refresh();
    EXPECT_EQ(first.ids("markdown-code-block-scroll-"), ids);
    first.state = MarkdownRenderState {};
    first.window->window().refresh();
    EXPECT_NE(first.ids("markdown-code-block-scroll-"), ids);
}

// A row of badges wider than the paragraph wraps onto more lines, each badge inside the
// paragraph's width.
TEST(RenderMarkdown, ARowOfBadgesWrapsWithinTheParagraph)
{
    std::string row;
    for (int i = 0; i < 40; ++i)
        row += "![badge " + std::to_string(i) + "](b" + std::to_string(i) + ".svg) ";
    Rendered r(row + "\n\nAfter the badges.");
    const gui::Bounds doc = r.window->find("doc")->bounds;
    const auto badges = r.ids("markdown-inline-image-");
    ASSERT_EQ(badges.size(), 40u);
    float top = 1e9f, bottom = 0;
    for (const auto& id : badges) {
        const gui::Bounds badge = r.window->find(id)->bounds;
        EXPECT_LE(badge.right(), doc.right() - 10 + 0.5f) << id;
        top = std::min(top, badge.top());
        bottom = std::max(bottom, badge.bottom());
    }
    EXPECT_GT(bottom - top, 3 * 18.f) << "the badges take several lines";
}

// A body longer than a comment may be is parsed off the UI thread: the frame that first
// shows it says it loads, and once the parse is done the windows are drawn again with it.
TEST(RenderMarkdown, ABodyLongerThanACommentIsParsedInTheBackground)
{
    Rendered r("A short body.");
    std::string body = "The opening words of a long body.";
    while (body.size() <= kBackgroundParseBytes)
        body += " More words of the long body, which no other test shows.";
    r.text = body;
    ASSERT_FALSE(find_parsed_markdown(body));
    // One attempt at the frame: a second one could find the parse done already.
    r.window->window().set_view_caching(false);
    r.window->window().refresh();
    r.window->window().draw();
    // Read without drawing again (which would wait for the parse).
    const gui::ElementRecord* shown = r.window->window().find_record("doc");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Loading\xE2\x80\xA6");
    r.t.run_until_parked();
    EXPECT_TRUE(r.shown().starts_with("The opening words")) << r.shown().substr(0, 80);
    EXPECT_TRUE(find_parsed_markdown(body));
}

// So is a long part of a body between code cards: the card shows at once, the part the
// loading line until its parse lands.
TEST(RenderMarkdown, ALongPartBetweenCodeCardsIsParsedInTheBackground)
{
    Rendered r("A short body.");
    const std::string url = "https://github.com/octo/norla/blob/main/src/app.cpp#L2-L3";
    r.previews[url] = GithubCodeReferencePreview { { "int run() {", "}" }, url, "octo/norla", "src/app.cpp", "main", 2,
        3, std::nullopt };
    std::string part = "The opening words of a long part before a card.";
    while (part.size() <= kBackgroundParseBytes)
        part += " More words of the long part, which no other test shows.";
    const std::uint64_t parses = markdown_parses_on_this_thread();
    r.text = part + "\n\n" + url + "\n";
    r.window->window().set_view_caching(false);
    r.window->window().refresh();
    r.window->window().draw();
    const gui::ElementRecord* shown = r.window->window().find_record("doc");
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->text.starts_with("Loading\xE2\x80\xA6")) << shown->text.substr(0, 80);
    EXPECT_NE(shown->text.find("int run() {"), std::string::npos) << shown->text.substr(0, 200);
    r.t.run_until_parked();
    EXPECT_TRUE(r.shown().starts_with("The opening words")) << r.shown().substr(0, 80);
    EXPECT_EQ(markdown_parses_on_this_thread(), parses);
}

// A code card highlights its file on the pool, never in a frame: its lines show plain
// until the colours arrive, then take those of the whole file's highlight (a line inside
// a comment opened above the card too). A card gone before they arrive drops them.
TEST(RenderMarkdown, ACodeCardIsHighlightedOnThePool)
{
    // Each run its own file: the highlights of the last files shown are kept for the process.
    static int run = 0;
    const std::string content = "int budget = 3;\n/* retries\nstill the comment\nend */\nint limit = 3;\n// run "
        + std::to_string(++run) + "\n";
    const std::vector<std::string> lines { "still the comment", "end */", "int limit = 3;" };
    const std::string url = "https://github.com/octo/norla/blob/main/src/retry.cpp#L3-L5";
    Rendered r("A short body.");
    r.previews[url] = GithubCodeReferencePreview { lines, url, "octo/norla", "src/retry.cpp", "main", 3, 5, content };
    r.window->window().set_view_caching(false);

    // The colours the card drew when it highlighted in the frame, of each line's first run
    // (the colour a frame's text keeps for tests).
    gui::App& app = r.t.app();
    const gui::Hsla plain = kit::Theme::of(app).colors.foreground;
    auto runs = highlight_code_now(code_block_language_config("cpp"), content);
    ASSERT_TRUE(runs);
    std::vector<gui::Hsla> highlighted;
    for (const LineSpans& line : split_spans_per_line(lines, content, *runs, { 2, 3, 4 })) {
        const InlineSpan& first = line.spans.at(0);
        highlighted.push_back(first.highlight ? syntax_color(*first.highlight, theme_is_dark(app)) : plain);
        EXPECT_NE(highlighted.back(), plain) << *line.text << " has a coloured start";
    }
    // Read from the last frame without drawing again: `find` would settle.
    auto shown_colours = [&] {
        std::vector<gui::Hsla> out;
        for (const std::string& line : lines)
            for (const gui::Primitive& primitive : r.window->window().scene().primitives())
                if (const auto* text = std::get_if<gui::TextPrimitive>(&primitive.kind); text && text->text == line)
                    out.push_back(text->color);
        return out;
    };
    const std::vector<gui::Hsla> all_plain(lines.size(), plain);
    auto show = [&](std::string text) {
        r.text = std::move(text);
        r.window->window().refresh();
        r.window->window().draw();
    };

    show(url + "\n");
    EXPECT_EQ(shown_colours(), all_plain) << "the first frame waits for no highlight";
    show("The card is gone.");
    r.t.run_until_parked();
    show(url + "\n");
    EXPECT_EQ(shown_colours(), all_plain) << "the highlight of a card gone was dropped";
    r.t.run_until_parked();
    EXPECT_EQ(shown_colours(), highlighted);
}

TEST(SelectableText, DragSelectsAcrossBlocksAndCopiesPlainText)
{
    Rendered r("First para\n\nSecond `x` para\n\n| h1 | h2 |\n|---|---|\n| c1 | c2 |\n\nAfter");
    const auto origin = r.doc_origin();
    const auto table = r.window->find(r.ids("markdown-table-scroll-").at(0))->bounds;
    // From the start of the first paragraph to just past the table's last row.
    r.drag(origin + gui::Point { 0.5f, 6 }, { table.right() - 2, table.bottom() - 6 });
    auto copied = r.t.app().clipboard().read_text();
    ASSERT_TRUE(copied);
    EXPECT_EQ(*copied, "First para\nSecond x para\nh1\th2\nc1\tc2");
    EXPECT_TRUE(r.links.empty());

    // Dragging backwards selects the same text.
    r.drag({ table.right() - 2, table.bottom() - 6 }, origin + gui::Point { 0.5f, 6 });
    EXPECT_EQ(r.t.app().clipboard().read_text(), copied);
}

TEST(SelectableText, ClickOnALinkGoesToThePageThenToTheSystemForWebLinksOnly)
{
    Rendered r("[web](https://example.com/a)\n\n[file](file:///etc/passwd)\n\nplain");
    const auto origin = r.doc_origin();
    const float line = 20 + 8; // a 14 px paragraph line and the 0.5 rem gap
    r.window->simulate_click_at(origin + gui::Point { 4, 8 });
    EXPECT_EQ(r.links, (std::vector<std::string> { "https://example.com/a" }));
    EXPECT_TRUE(r.t.platform().opened_urls.empty()) << "handled by the page";

    r.handle_links = false;
    r.window->simulate_click_at(origin + gui::Point { 4, 8 });
    r.window->simulate_click_at(origin + gui::Point { 4, 8 + line });
    r.window->simulate_click_at(origin + gui::Point { 4, 8 + 2 * line });
    EXPECT_EQ(r.links.size(), 3u) << "the plain text is no link";
    EXPECT_EQ(r.t.platform().opened_urls, (std::vector<std::string> { "https://example.com/a" }));
    EXPECT_FALSE(r.t.app().clipboard().read_text()) << "a click copies nothing";
}

// The copy button sits over the code's own text: the press is the button's, so the click
// copies the code and starts no selection in the text underneath.
TEST(SelectableText, CopyButtonOverTheCodeCopiesIt)
{
    const std::string code = std::string(300, 'x') + "\nsecond line";
    Rendered r("```\n" + code + "\n```\n");
    const auto buttons = r.ids("markdown-code-block-copy");
    ASSERT_EQ(buttons.size(), 1u);
    const auto button = r.window->find(buttons[0])->bounds;
    const auto block = r.window->find(r.ids("markdown-code-block-scroll-").at(0))->bounds;
    ASSERT_TRUE(block.contains(button.center())) << "the button is drawn over the code";
    r.window->simulate_click(buttons[0]);
    EXPECT_EQ(r.t.app().clipboard().read_text(), code + "\n");
}

} // namespace
} // namespace gfm_markdown_viewer
