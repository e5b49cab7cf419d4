/*
 * Turns markdown into a tree of gui elements. Source text enters through render_markdown, which
 * either cuts it at code-card lines and renders each piece, or passes one parsed document to
 * render_parsed_markdown. From there blocks go through render_blocks and render_block, which call
 * back into each other for quotes and containers, and prose ends in render_inline_selectable_text.
 * One RenderIds is passed by reference through a rendering and advances as text is built, so the
 * order of building decides the ids. The text pieces and the enclosing MarkdownDocument share one
 * TextRegistry, made anew for each rendering.
 */
#include "gfm_markdown_viewer/render.h"

#include <array>

#include "gfm_markdown_viewer/background_parse.h"
#include "gfm_markdown_viewer/image.h"
#include "gfm_markdown_viewer/image_render.h"
#include "gfm_markdown_viewer/lazy_column.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/spans.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gui/app.h"
#include "gui/div.h"
#include "gui/task.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "platform/hash/stable_hasher.h"

namespace gfm_markdown_viewer {

gui::AnyElement render_centered_frame(gui::AnyElement block)
{
    return gui::h_flex()
        .w_full()
        .min_w(gui::px(0))
        .justify_center()
        .child(gui::div().text_center().min_w(gui::px(0)).child(std::move(block)));
}

namespace {

// Multiplies a state's id before it is XORed into a seed, so that one document shown under two
// states gets different text ids.
constexpr std::uint64_t kStateMix = 2654435761ULL;

struct AlertKind {
    std::string_view marker;
    std::string_view title;
    std::string_view icon;
    float hue, saturation, lightness;
};

// Markers are matched exactly, including case, so "[!note]" stays an ordinary quote. Hue,
// saturation and lightness are passed unchanged to gui::hsla as fractions. The array has static
// storage, which is why find_alert can return pointers into it.
constexpr std::array<AlertKind, 5> kAlerts { {
    { "[!NOTE]", "Note", "info", 0.58f, 0.80f, 0.55f },
    { "[!TIP]", "Tip", "circle-check", 0.38f, 0.70f, 0.45f },
    { "[!IMPORTANT]", "Important", "info", 0.75f, 0.70f, 0.55f },
    { "[!WARNING]", "Warning", "triangle-alert", 0.12f, 0.80f, 0.50f },
    { "[!CAUTION]", "Caution", "circle-x", 0.00f, 0.75f, 0.55f },
} };

// The alert a quote opens with ("[!NOTE]" … as the start of its first text).
const AlertKind* find_alert(const Block::BlockQuote& quote)
{
    if (quote.blocks.empty())
        return nullptr;
    // An alert must open with a paragraph whose first inline is plain text; a quote that starts
    // with a list, a heading or styled text is not one.
    const auto* paragraph = quote.blocks.front().as<Block::Paragraph>();
    if (!paragraph || paragraph->inlines.empty())
        return nullptr;
    const auto* first = paragraph->inlines.front().as<Inline::Text>();
    if (!first)
        return nullptr;
    std::string_view text = trim_unicode_start(first->text);
    for (const AlertKind& kind : kAlerts)
        if (text.starts_with(kind.marker))
            return &kind;
    return nullptr;
}

// An alert quote's first block without the marker.
Block without_marker(const Block& first, const AlertKind& kind)
{
    // The quote is const and may belong to a parse used again on the next frame, so the marker is
    // removed from a local block. The unchecked accesses below rely on find_alert having accepted
    // this same block with this same kind.
    Block opening = first;
    auto& inlines = opening.as<Block::Paragraph>()->inlines;
    auto* text = inlines.front().as<Inline::Text>();
    // Trimming the start exactly as find_alert did puts the marker at offset 0, so substr stays in
    // range. "  [!TIP] Use it" leaves " Use it", with the space after the marker kept.
    std::string rest(trim_unicode_start(text->text).substr(kind.marker.size()));
    // A marker alone on its line leaves an empty text node followed by a soft break. Both are
    // dropped, or the alert's body would begin with a blank or a line break. The paragraph may end
    // up with no inlines at all.
    if (rest.empty()) {
        inlines.erase(inlines.begin());
        if (!inlines.empty() && inlines.front().as<Inline::SoftBreak>())
            inlines.erase(inlines.begin());
    } else {
        text->text = std::move(rest);
    }
    return opening;
}

gui::AnyElement render_block_quote(const Block::BlockQuote& quote, const MarkdownRenderOptions& options,
    std::size_t depth, gui::App& app, RenderIds& ids)
{
    const AlertKind* alert = find_alert(quote);
    if (!alert)
        return render_quote_frame(quote, true, render_blocks(quote.blocks, options, depth + 1, app, ids), app);
    Blocks body;
    body.reserve(quote.blocks.size());
    body.push_back(without_marker(quote.blocks.front(), *alert));
    body.insert(body.end(), quote.blocks.begin() + 1, quote.blocks.end());
    // The frame receives the original quote, not the stripped body: render_quote_frame looks for
    // the marker again to choose the colour and title.
    return render_quote_frame(quote, true, render_blocks(body, options, depth + 1, app, ids), app);
}

gui::AnyElement render_centered(const Block::Container& container, const MarkdownRenderOptions& options,
    std::size_t depth, gui::App& app, RenderIds& ids)
{
    gui::Div column = gui::v_flex().w_full().min_w(gui::px(0)).gap(gui::rems(0.5f));
    // Each block is centred in a frame of its own. The depth is passed on unchanged, since
    // centring is not a nesting level.
    for (const Block& block : container.blocks)
        column.child(render_centered_frame(render_block(block, options, depth, app, ids)));
    return column;
}

bool any_image(const Inlines& inlines)
{
    for (const Inline& node : inlines)
        if (inline_contains_image(node))
            return true;
    return false;
}

gui::AnyElement render_document(
    const ParsedDocument& document, MarkdownRenderOptions options, std::uint64_t seed, gui::App& app)
{
    ensure_markdown_image_fetcher(app);
    // The registry replaces whatever the caller's options held, so the texts built below register
    // with the one the returned MarkdownDocument receives.
    auto registry = std::make_shared<TextRegistry>();
    options.text_registry = registry;
    // State and link callback are copied out first, because the lazy path moves the options away
    // while MarkdownDocument still needs both.
    MarkdownRenderState state = options.state;
    auto on_link = options.on_link;
    // A document that qualifies gets only the seed here and no RenderIds, as its blocks are built
    // later by the column and not in this call.
    if (document && wants_lazy_column(*document))
        return MarkdownDocument(
            LazyBlockColumn(document, std::move(options), seed), std::move(state), std::move(on_link), registry);
    // Stands in for a null document, which thus renders as an empty column.
    static const Blocks kNoBlocks;
    RenderIds ids { seed, 0, 0 };
    return MarkdownDocument(render_blocks(document ? *document : kNoBlocks, options, 0, app, ids), std::move(state),
        std::move(on_link), registry);
}

} // namespace

SelectableText render_inline_selectable_text(
    const Inlines& inlines, const MarkdownRenderOptions& options, bool interactive, RenderIds& ids)
{
    SpanBuilder builder(options.github_issue_reference_context, options.soft_breaks_as_newlines);
    builder.push_inlines(inlines, {}, nullptr);
    // The link ranges are computed from the builder's spans, so this has to come before take_spans
    // hands them over.
    auto links = link_ranges_for_spans(builder.spans());
    // Takes exactly one id per call, even for empty inlines, so the ids of later texts depend only
    // on how many texts came before.
    std::uint64_t id = ids.take_text_id();
    auto padding = builder.take_code_padding();
    auto spans = builder.take_spans();
    auto text = std::make_shared<const std::string>(builder.take_text());
    SelectableText element(std::move(text), std::move(spans), std::move(links), options.state, id,
        { interactive, false, true }, options.text_registry);
    element.code_padding(std::move(padding));
    return element;
}

gui::AnyElement render_inline_content(
    const Inlines& inlines, const MarkdownRenderOptions& options, bool interactive, gui::App& app, RenderIds& ids)
{
    // A single image anywhere in the inlines sends the whole run to the image renderer; otherwise
    // it becomes one selectable text.
    if (any_image(inlines))
        return render_inline_with_images(inlines, options, interactive, app, ids);
    return render_inline_selectable_text(inlines, options, interactive, ids);
}

gui::Div render_heading_frame(std::uint8_t level, gui::App& app)
{
    struct Look {
        float size;
        gui::FontWeight weight;
    };
    // Sizes are in rem. Level 4 and deeper share the last look, so level 6 is drawn like level 4.
    Look look = level == 1 ? Look { 1.875f, gui::FontWeight::Bold }
        : level == 2       ? Look { 1.5f, gui::FontWeight::Bold }
        : level == 3       ? Look { 1.25f, gui::FontWeight::Semibold }
                           : Look { 1.125f, gui::FontWeight::Medium };
    return gui::div()
        .whitespace_normal()
        .text_color(kit::Theme::of(app).colors.foreground)
        .text_size(gui::rems(look.size))
        .font_weight(look.weight);
}

gui::Div render_paragraph_frame(gui::App& app)
{
    return gui::div()
        .whitespace_normal()
        .overflow_hidden()
        .text_size(gui::rems(0.875f))
        .text_color(kit::Theme::of(app).colors.foreground);
}

gui::AnyElement render_heading_text(
    std::uint8_t level, const Inlines& inlines, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    return render_heading_frame(level, app).child(render_inline_content(inlines, options, true, app, ids));
}

bool is_alert(const Block::BlockQuote& quote)
{
    return find_alert(quote) != nullptr;
}

std::optional<Block> alert_opening_block(const Block::BlockQuote& quote)
{
    const AlertKind* alert = find_alert(quote);
    if (!alert)
        return std::nullopt;
    return without_marker(quote.blocks.front(), *alert);
}

gui::AnyElement render_quote_frame(const Block::BlockQuote& quote, bool opens, gui::AnyElement content, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    gui::Div box = gui::div().border_l(gui::px(2)).pl(gui::px(8));
    // Recomputed on each call, so every piece of a long alert gets the same border colour. Only
    // the piece with `opens` set shows the icon and title; without that flag the title would
    // repeat on each piece.
    const AlertKind* alert = find_alert(quote);
    if (!alert)
        return std::move(box).border_color(theme.colors.muted_foreground).child(std::move(content));
    gui::Hsla color = gui::hsla(alert->hue, alert->saturation, alert->lightness, 1);
    box.border_color(color);
    if (opens)
        box.child(gui::h_flex()
                      .gap(gui::rems(0.375f))
                      .pb(gui::rems(0.25f))
                      .child(kit::icon(std::string(alert->icon)).size(gui::rems(1)).color(color))
                      .child(gui::div()
                                 .text_size(gui::rems(0.875f))
                                 .font_weight(gui::FontWeight::Semibold)
                                 .text_color(color)
                                 .child(std::string(alert->title))));
    return std::move(box).child(std::move(content));
}

gui::AnyElement render_block(
    const Block& block, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids)
{
    const kit::Theme& theme = kit::Theme::of(app);
    // The kinds are tried in turn and the first match returns. Quotes and details receive the
    // depth because their bodies nest, while lists and tables are not given it. A kind without a
    // branch here falls through to an empty element.
    if (const auto* paragraph = block.as<Block::Paragraph>())
        return render_paragraph_frame(app).child(render_inline_content(paragraph->inlines, options, true, app, ids));
    if (const auto* heading = block.as<Block::Heading>())
        return render_heading_text(heading->level, heading->inlines, options, app, ids);
    if (const auto* list = block.as<Block::List>())
        return render_list(*list, options, app, ids);
    if (const auto* code = block.as<Block::CodeBlock>())
        return render_code_block(*code, options, app, ids);
    if (const auto* quote = block.as<Block::BlockQuote>())
        return render_block_quote(*quote, options, depth, app, ids);
    if (block.as<Block::ThematicBreak>())
        return gui::div().h(gui::px(1)).w_full().bg(theme.colors.border).rounded(gui::rems(0.375f));
    if (const auto* table = block.as<Block::Table>())
        return render_table(*table, options, app, ids);
    if (const auto* details = block.as<Block::Details>())
        return render_details(*details, options, depth, app, ids);
    // A plain container adds no frame and no depth; it only stacks its blocks in a column.
    if (const auto* container = block.as<Block::Container>()) {
        if (container->centered)
            return render_centered(*container, options, depth, app, ids);
        return render_blocks(container->blocks, options, depth, app, ids);
    }
    return gui::empty();
}

gui::AnyElement render_blocks(
    const Blocks& blocks, const MarkdownRenderOptions& options, std::size_t depth, gui::App& app, RenderIds& ids)
{
    gui::Div column = gui::v_flex().gap(gui::rems(0.5f));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        gui::AnyElement element = render_block(blocks[i], options, depth, app, ids);
        // Headings get 10 px above them on top of the column's gap, except as the first block,
        // where the space would push the whole column down.
        if (i > 0 && blocks[i].as<Block::Heading>())
            element = gui::div().mt(gui::px(10)).child(std::move(element));
        column.child(std::move(element));
    }
    // The padding belongs to this column: depth 2 gives 24 px, and a top-level column at depth 0
    // gets none.
    if (depth > 0)
        column.pl(gui::px(float(depth) * 12));
    return column;
}

gui::AnyElement render_parsed_markdown(
    const ParsedDocument& document, const MarkdownRenderOptions& options, gui::Window&, gui::App& app)
{
    // Without an explicit seed the parsed document's address is the identity, so the ids hold from
    // frame to frame as long as the same parse object is passed in. A caller that parses afresh
    // each frame should set id_seed to keep them stable.
    std::uint64_t identity = options.id_seed.value_or(std::uint64_t(reinterpret_cast<std::uintptr_t>(document.get())));
    return render_document(document, options, identity ^ (options.state.id() * kStateMix), app);
}

gui::AnyElement render_markdown(
    std::string_view text, const MarkdownRenderOptions& options, gui::Window& window, gui::App& app)
{
    const auto& previews = options.github_code_reference_previews;
    if (previews && !previews->empty()) {
        auto segments = split_markdown_preview_segments(text, *previews);
        // Previews may exist without any line of this text naming one. The splitter then returns a
        // single markdown segment, and the text takes the ordinary path below.
        bool any_card = std::any_of(segments.begin(), segments.end(),
            [](const auto& s) { return std::holds_alternative<GithubCodeReferencePreview>(s.node); });
        if (any_card) {
            // The text's hash serves as identity here, since a cut text has no single parsed
            // document whose address could be used.
            std::uint64_t base
                = (options.state.id() * kStateMix) ^ options.id_seed.value_or(platform::hash::hash_text(text));
            std::uint64_t j = base * 1'000'003ULL;
            // This branch does not go through render_document, so it has to set up the image
            // fetcher and the shared registry itself.
            ensure_markdown_image_fetcher(app);
            MarkdownRenderOptions segment_options = options;
            auto registry = std::make_shared<TextRegistry>();
            segment_options.text_registry = registry;
            gui::Div column = gui::v_flex();
            std::uint64_t n = 0;
            for (const auto& segment : segments) {
                // Counted before any `continue`, so cards, empty pieces and pieces still loading
                // use up a number too. A segment's seed therefore stays the same when an earlier
                // one finishes parsing.
                ++n;
                if (const auto* card = std::get_if<GithubCodeReferencePreview>(&segment.node)) {
                    column.child(render_github_code_reference_preview_card(*card, app));
                    continue;
                }
                const auto& markdown = std::get<MarkdownRenderSegment::Markdown>(segment.node).text;
                if (markdown.empty())
                    continue;
                segment_options.id_seed = j + n;
                RenderIds ids { (j + n) ^ (options.state.id() * kStateMix), 0, 0 };
                // A long part between cards parses on the pool, as a long body does.
                std::optional<ParsedDocument> parsed = markdown.size() <= kBackgroundParseBytes
                    ? parse_markdown_for_render(markdown)
                    : find_parsed_markdown(markdown);
                // Only this segment shows the loading line; cards and pieces already parsed around
                // it are drawn at once. The lookup is repeated whenever the text is rendered
                // again.
                if (!parsed) {
                    (void)parse_in_background(markdown);
                    column.child(render_parse_loading_line(app));
                    continue;
                }
                // The segment is built in full at depth 0; the lazy column is not considered on
                // this path.
                column.child(render_blocks(**parsed, segment_options, 0, app, ids));
            }
            // One document wraps all segments, so they share one registry, state and link
            // callback.
            return MarkdownDocument(std::move(column), options.state, options.on_link, registry);
        }
    }
    // The limit is inclusive: 65,536 bytes still parse during this call, and one byte more goes to
    // the pool.
    if (text.size() <= kBackgroundParseBytes)
        return render_parsed_markdown(parse_markdown_for_render(text), options, window, app);
    // A finished background parse is looked up first, so a new one is requested only when none is
    // found.
    if (auto parsed = find_parsed_markdown(text))
        return render_parsed_markdown(*parsed, options, window, app);
    (void)parse_in_background(text);
    return render_parse_loading_line(app);
}

} // namespace gfm_markdown_viewer
