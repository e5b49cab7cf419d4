/*
 * Lays out and paints markdown text, and turns mouse input over it into a selection, a link click
 * or a clipboard copy. An interactive text takes its ordinal and declares itself to the shared
 * `TextRegistry` when constructed, builds styled runs in `request_layout`, and records its layout,
 * bounds and hitbox in `prepaint`. `MarkdownDocument::paint` then installs mouse handlers that
 * look up the pointer among those recorded entries, so the prepaint of the texts must come first.
 * The handlers write the selection to `MarkdownRenderState` and refresh the window; the next
 * `request_layout` reads it back and gives the selected runs a background.
 */
#include "gfm_markdown_viewer/selectable_text.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "gfm_markdown_viewer/text_util.h"
#include "gui/app.h"
#include "gui/clipboard.h"
#include "kit/theme.h"

namespace gfm_markdown_viewer {

namespace {

struct Hsl {
    float h, s, l; // hue in degrees
};

// Per highlight kind: the light and the dark colour.
constexpr std::array<std::pair<Hsl, Hsl>, 30> kPalette { {
    { { 210, 0.79f, 0.35f }, { 210, 0.59f, 0.63f } }, // keyword
    { { 291, 0.67f, 0.40f }, { 291, 0.47f, 0.63f } }, // keyword.control
    { { 35, 0.75f, 0.35f }, { 50, 0.61f, 0.71f } }, // function
    { { 35, 0.75f, 0.35f }, { 50, 0.61f, 0.71f } }, // function.method
    { { 210, 0.79f, 0.35f }, { 210, 0.59f, 0.63f } }, // function.special
    { { 180, 0.69f, 0.31f }, { 167, 0.49f, 0.59f } }, // type
    { { 180, 0.69f, 0.31f }, { 167, 0.49f, 0.59f } }, // type.builtin
    { { 180, 0.69f, 0.31f }, { 167, 0.49f, 0.59f } }, // type.interface
    { { 180, 0.69f, 0.31f }, { 167, 0.49f, 0.59f } }, // type.class
    { { 5, 0.73f, 0.38f }, { 25, 0.51f, 0.63f } }, // string
    { { 30, 0.65f, 0.45f }, { 50, 0.61f, 0.71f } }, // string.escape
    { { 341, 0.69f, 0.48f }, { 341, 0.79f, 0.68f } }, // string.regex
    { { 120, 0.53f, 0.31f }, { 99, 0.28f, 0.71f } }, // number
    { { 210, 0.79f, 0.35f }, { 210, 0.59f, 0.63f } }, // boolean
    { { 120, 0.43f, 0.35f }, { 113, 0.23f, 0.49f } }, // comment
    { { 120, 0.43f, 0.40f }, { 113, 0.23f, 0.55f } }, // comment.doc
    { { 0, 0, 0.20f }, { 0, 0, 0.86f } }, // operator
    { { 210, 0.76f, 0.26f }, { 215, 0.76f, 0.78f } }, // variable
    { { 210, 0.79f, 0.35f }, { 210, 0.59f, 0.63f } }, // variable.special
    { { 210, 0.76f, 0.26f }, { 215, 0.76f, 0.78f } }, // variable.parameter
    { { 210, 0.76f, 0.26f }, { 215, 0.76f, 0.78f } }, // property
    { { 210, 0.76f, 0.26f }, { 215, 0.76f, 0.78f } }, // constant
    { { 210, 0.79f, 0.35f }, { 210, 0.59f, 0.63f } }, // constant.builtin
    { { 0, 0, 0.20f }, { 0, 0, 0.83f } }, // punctuation
    { { 35, 0.75f, 0.35f }, { 50, 0.61f, 0.71f } }, // punctuation.bracket
    { { 0, 0, 0.20f }, { 0, 0, 0.83f } }, // punctuation.delimiter
    { { 210, 0.79f, 0.35f }, { 210, 0.59f, 0.63f } }, // punctuation.special
    { { 35, 0.75f, 0.35f }, { 50, 0.61f, 0.71f } }, // attribute
    { { 180, 0.69f, 0.31f }, { 167, 0.49f, 0.59f } }, // lifetime
    { { 210, 0.76f, 0.26f }, { 215, 0.76f, 0.78f } }, // embedded
} };

gui::Hsla from_hsl(Hsl c)
{
    // `gui::hsla` gets the hue as a fraction of a turn, so 210 degrees is passed as 0.583.
    return gui::hsla(c.h / 360.f, c.s, c.l, 1);
}

// Clamps `pos` to the text, then steps back to the start of the UTF-8 character it falls in. In
// "aé" (3 bytes) offset 2 is inside the é and becomes 1, while 9 is first clamped to 3. Slicing at
// the result cannot split a character.
std::size_t back_to_boundary(std::string_view text, std::size_t pos)
{
    pos = std::min(pos, text.size());
    while (pos > 0 && !is_char_boundary(text, pos))
        --pos;
    return pos;
}

// Document order: the text's ordinal decides, and the byte offset only within the same text. The
// element id plays no part.
bool point_before(const SelectionPoint& a, const SelectionPoint& b)
{
    return a.ordinal != b.ordinal ? a.ordinal < b.ordinal : a.offset < b.offset;
}

// The text of [start, end) without the thin spaces set around inline code.
std::string without_code_padding(
    std::string_view text, std::size_t start, std::size_t end, const std::vector<std::size_t>& padding)
{
    std::string out;
    std::size_t cursor = start;
    for (std::size_t p : padding) {
        // The offsets must ascend, because the cursor only moves forward. A thin space that starts
        // before the cursor or reaches past `end` is not cut out here; whatever lies inside the
        // range is copied by the final append.
        if (p < cursor || p + kThinSpace.size() > end)
            continue;
        out.append(text.substr(cursor, p - cursor));
        cursor = p + kThinSpace.size();
    }
    out.append(text.substr(cursor, end - cursor));
    return out;
}

// Where a pointer position falls among the registered texts: over a text, the index
// under it; between texts, the end of the text before (the start of the first).
std::optional<std::pair<const TextRegistry::Entry*, std::size_t>> locate(
    const TextRegistry& registry, gui::Point position, gui::Window& window, bool hovered_only)
{
    const auto& entries = registry.entries();
    // The layout works in coordinates relative to the text's own origin, hence the subtraction.
    // The index it gives is moved back to a character start before it becomes a selection offset.
    auto index_in = [&](const TextRegistry::Entry& e) {
        std::size_t index = e.layout.closest_index_for_point(position - e.bounds.origin);
        return back_to_boundary(*e.text, index);
    };
    for (const auto& e : entries)
        if (window.is_hitbox_hovered(e.hitbox.id))
            return std::pair { &e, index_in(e) };
    // Presses, hover and link clicks pass `hovered_only` and stop here; a drag goes on, so that it
    // can follow the pointer outside the texts.
    if (hovered_only || entries.empty())
        return std::nullopt;
    const TextRegistry::Entry* beside = nullptr;
    float distance = 0;
    for (const auto& e : entries) {
        if (position.y < e.bounds.top() || position.y >= e.bounds.bottom())
            continue;
        // Among texts on the pointer's height, such as the cells of a table row, the horizontally
        // nearest wins. The distance is 0 inside a text's width, and on a tie the earlier entry
        // stays because the comparison is strict.
        float d = position.x < e.bounds.left() ? e.bounds.left() - position.x
                                               : std::max(0.f, position.x - e.bounds.right());
        if (!beside || d < distance)
            beside = &e, distance = d;
    }
    if (beside)
        return std::pair { beside, index_in(*beside) };
    // No text is at this height, so the first entry that begins below the pointer marks the gap.
    // With texts at y 0–20 and 28–48, y = 24 gives the end of the first one. This relies on the
    // entries running from top to bottom. Below them all, the end of the last text is taken.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].bounds.top() > position.y) {
            if (i == 0)
                return std::pair { &entries[0], std::size_t { 0 } };
            return std::pair { &entries[i - 1], entries[i - 1].text->size() };
        }
    }
    return std::pair { &entries.back(), entries.back().text->size() };
}

// The range is half-open: an index equal to `link.end` is already past the link. The pointer
// returned refers into `entry.links` and lasts no longer than that vector stays unchanged.
const LinkRange* link_at(const TextRegistry::Entry& entry, std::size_t index)
{
    for (const auto& link : entry.links)
        if (link.start <= index && index < link.end)
            return &link;
    return nullptr;
}

// Which link the pointer rests on, so moves refresh the window only when it changes.
struct HoveredLink {
    std::optional<std::pair<std::size_t, std::size_t>> link; // ordinal, link start
};

} // namespace

bool theme_is_dark(gui::App& app)
{
    // Goes by the lightness of the theme's background; exactly 0.5 counts as light.
    return kit::Theme::of(app).colors.background.l < 0.5f;
}

gui::Hsla markdown_link_color(gui::App& app)
{
    return theme_is_dark(app) ? gui::hsla(212 / 360.f, 1.0f, 0.67f, 1) : gui::hsla(212 / 360.f, 0.92f, 0.45f, 1);
}

gui::Hsla syntax_color(std::uint8_t kind, bool dark)
{
    // A kind beyond the table takes the last of the 30 entries instead of reading past the end, so
    // kind 200 gets the colours of index 29.
    const auto& entry = kPalette[std::min<std::size_t>(kind, kPalette.size() - 1)];
    return from_hsl(dark ? entry.second : entry.first);
}

// Gives the part of one text that the selection covers, as byte offsets. For a selection from
// ordinal 2, offset 4 to ordinal 4, offset 3, text 2 gives [4, size), text 3 all of itself and
// text 4 gives [0, 3). None means that nothing in this text is selected.
std::optional<std::pair<std::size_t, std::size_t>> selection_range_for(
    const std::optional<ActiveSelection>& selection, std::uint64_t id, std::size_t ordinal, std::string_view text)
{
    if (!selection)
        return std::nullopt;
    // A backward drag has its head before its anchor. Swapping local copies lets the rest assume
    // start <= end and leaves the stored selection as it was.
    SelectionPoint start = selection->anchor, end = selection->head;
    if (point_before(end, start))
        std::swap(start, end);
    if (ordinal < start.ordinal || ordinal > end.ordinal)
        return std::nullopt;
    // Ordinals alone may name a different element once the content has changed, so the texts at
    // both ends must also match by id. Texts strictly between the ends are accepted by ordinal.
    if ((ordinal == start.ordinal && start.element_id != id) || (ordinal == end.ordinal && end.element_id != id))
        return std::nullopt;
    std::size_t from = ordinal == start.ordinal ? start.offset : 0;
    std::size_t to = ordinal == end.ordinal ? end.offset : text.size();
    from = back_to_boundary(text, from);
    to = back_to_boundary(text, to);
    // A plain click, with anchor and head equal, ends here, as does an empty text. Callers can
    // therefore take a returned range to be non-empty.
    if (from >= to)
        return std::nullopt;
    return std::pair { from, to };
}

void TextRegistry::complete(const ActiveSelection& selection, gui::App& app)
{
    if (!collect_missing_)
        return;
    // The collector is taken out and nulled before it runs, so it runs at most once per registry,
    // even if it leads back here. It receives the lower ordinal first, whichever way the drag
    // went.
    auto collect = std::move(collect_missing_);
    collect_missing_ = nullptr;
    auto [first, last] = std::minmax(selection.anchor.ordinal, selection.head.ordinal);
    collect(*this, first, last, app);
}

std::string selected_text(const TextRegistry& registry, const std::optional<ActiveSelection>& selection)
{
    // Texts built on demand for a copy come after those of the frame: order them.
    std::vector<const TextRegistry::Text*> texts;
    for (const auto& text : registry.texts())
        if (selection_range_for(selection, text.id, text.ordinal, *text.text))
            texts.push_back(&text);
    std::stable_sort(texts.begin(), texts.end(), [](const auto* a, const auto* b) { return a->ordinal < b->ordinal; });
    std::string out;
    bool first = true;
    for (const auto* text : texts) {
        // This has a value for each text in the list, since the same call admitted it above.
        auto range = selection_range_for(selection, text->id, text->ordinal, *text->text);
        // A separator belongs to the text that follows it, so the first copied text drops its own.
        // Cells h1, h2, c1 and c2 with separators newline, tab, newline and tab give
        // "h1\th2\nc1\tc2".
        if (!first)
            out += text->separator;
        first = false;
        out += without_code_padding(*text->text, range->first, range->second, text->code_padding);
    }
    return out;
}

SelectableText::SelectableText(SharedText text, std::vector<InlineSpan> spans, std::vector<LinkRange> links,
    MarkdownRenderState state, std::uint64_t id, SelectableTextFlags flags, std::shared_ptr<TextRegistry> registry)
    : text_(text ? std::move(text) : std::make_shared<const std::string>())
    , spans_(std::move(spans))
    , links_(std::move(links))
    , state_(std::move(state))
    , id_(id)
    , flags_(flags)
    , registry_(std::move(registry))
{
    // Turning the flag off here is what lets the later methods use `registry_` without a null
    // check wherever `interactive` is set.
    if (!registry_)
        flags_.interactive = false;
    if (flags_.interactive) {
        // The ordinal is taken at construction, so the order in which the texts are constructed
        // becomes the order of selection and copying. The declaration lets a text be copied
        // without having been laid out; layout and hitbox follow in `prepaint`.
        ordinal_ = registry_->take_ordinal();
        declared_ = registry_->declare({ id_, ordinal_, text_, {}, "\n" });
    }
    if (flags_.indentation_dots)
        indentation_ = collect_indentation_indicators(*text_);
}

// Changes the registry's declaration, not this element, so on a text that is not interactive the
// offsets are dropped. `copy_separator` works the same way.
SelectableText&& SelectableText::code_padding(std::vector<std::size_t> offsets)
{
    if (declared_)
        registry_->declared(*declared_).code_padding = std::move(offsets);
    return std::move(*this);
}

SelectableText&& SelectableText::copy_separator(std::string separator)
{
    if (declared_)
        registry_->declared(*declared_).separator = std::move(separator);
    return std::move(*this);
}

void SelectableText::ensure_runs_up_to_date(std::optional<std::pair<std::size_t, std::size_t>> selection, gui::App& app)
{
    // The selection is the only thing compared, so `style_` must be set before the first call.
    if (runs_built_ && selection == runs_selection_)
        return;
    const kit::Theme& theme = kit::Theme::of(app);
    bool dark = theme_is_dark(app);
    gui::Hsla link = markdown_link_color(app);
    std::vector<gui::TextRun> runs;
    runs.reserve(spans_.size() + 2);
    std::size_t covered = 0;
    for (const InlineSpan& span : spans_) {
        gui::TextRun run;
        // A run carries a length but no offset, so the spans must follow one another without gaps
        // for the styles to land on the right bytes. A reversed span counts as empty.
        run.len = span.end > span.start ? span.end - span.start : 0;
        run.font = { span.style.code ? theme.mono_font_family : style_.font_family,
            span.style.bold ? gui::FontWeight::Bold : style_.font_weight, span.style.italic || style_.italic };
        run.color = span.highlight ? syntax_color(*span.highlight, dark) : style_.color;
        // The link colour replaces any syntax colour. The strikethrough is set afterwards so that
        // it takes the final colour.
        if (span.link) {
            run.color = link;
            run.underline = gui::Underline { link, 1, false };
        }
        if (span.style.strikethrough)
            run.strikethrough = gui::Strikethrough { run.color, 1 };
        covered += run.len;
        runs.push_back(std::move(run));
    }
    // Text after the last span gets the base style. An empty text still receives one run of length
    // 0, and the `min` keeps the subtraction from wrapping if the spans add up to more than the
    // text.
    if (covered < text_->size() || runs.empty())
        runs.push_back(gui::run_for(style_, text_->size() - std::min(covered, text_->size())));

    if (selection) {
        auto [s, e] = *selection;
        std::vector<gui::TextRun> split;
        split.reserve(runs.size() + 2);
        std::size_t a = 0;
        for (auto& run : runs) {
            std::size_t b = a + run.len;
            // Cuts each run the selection overlaps into up to three pieces. A run over [0, 10)
            // with selection [3, 6) becomes lengths 3, 3 and 4, with the background on the middle
            // one. Lengths must still add up to the same total, and runs that merely touch the
            // selection pass through whole.
            if (s < b && a < e) {
                if (s > a) {
                    gui::TextRun before = run;
                    before.len = s - a;
                    split.push_back(std::move(before));
                }
                gui::TextRun middle = run;
                middle.len = std::min(b, e) - std::max(a, s);
                middle.background = theme.colors.selection;
                split.push_back(std::move(middle));
                if (e < b) {
                    gui::TextRun after = run;
                    after.len = b - e;
                    split.push_back(std::move(after));
                }
            } else {
                split.push_back(std::move(run));
            }
            a = b;
        }
        runs = std::move(split);
    }
    runs_ = std::move(runs);
    runs_selection_ = selection;
    runs_built_ = true;
}

gui::LayoutId SelectableText::request_layout(gui::Window& window, gui::App& app)
{
    style_ = window.text_style();
    line_height_ = style_.line_height_px(window.rem_size());
    std::optional<std::pair<std::size_t, std::size_t>> selection;
    if (flags_.interactive)
        selection = selection_range_for(state_.selection(), id_, ordinal_, *text_);
    ensure_runs_up_to_date(selection, app);

    // The measuring callback owns this data through a shared pointer and does not capture the
    // element. The text system is held by plain pointer and must outlive the callback.
    struct Measure {
        gui::TextSystem* text_system;
        SharedText text;
        std::vector<gui::TextRun> runs;
        float font_size;
        bool wraps;
        float line_height;
        std::vector<std::pair<float, gui::Size>> sizes; // by wrap width (-1: none)
    };
    auto m = std::make_shared<Measure>(Measure { &app.text_system(), text_, runs_, style_.font_size,
        style_.white_space == gui::WhiteSpace::Normal, line_height_, {} });
    return window.request_measured_layout(gui::Style {},
        [m = std::move(m)](std::optional<float> known_width, std::optional<float>, gui::AvailableSpace avail,
            gui::AvailableSpace) -> gui::Size {
            std::optional<float> wrap;
            // A width already fixed by the layout comes first, then the definite space on offer.
            // Min-content wraps at 0 to find the narrowest form, and max-content leaves the text
            // unwrapped.
            if (m->wraps) {
                wrap = known_width;
                if (!wrap && avail.kind == gui::AvailableSpace::Kind::Definite)
                    wrap = avail.value;
                else if (!wrap && avail.kind == gui::AvailableSpace::Kind::MinContent)
                    wrap = 0.f;
            }
            float key = wrap.value_or(-1);
            for (const auto& [width, size] : m->sizes)
                if (width == key)
                    return known_width ? gui::Size { *known_width, size.height } : size;
            gui::Size size
                = m->text_system->layout_wrapped(*m->text, m->font_size, m->runs, wrap, m->line_height).size();
            // The measured size is stored before `known_width` overrides it. Text that does not
            // wrap uses key -1 for every width, so storing the override would hand one caller's
            // width to another.
            m->sizes.emplace_back(key, size);
            if (known_width)
                size.width = *known_width;
            return size;
        });
}

// Uses the same runs, font size and line height as the measurement, so at an equal wrap width the
// painted lines match the height that was reserved.
gui::WrappedText SelectableText::layout_at(float width, gui::App& app)
{
    std::optional<float> wrap;
    if (style_.white_space == gui::WhiteSpace::Normal)
        wrap = width;
    return app.text_system().layout_wrapped(*text_, style_.font_size, runs_, wrap, line_height_);
}

void SelectableText::prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    layout_ = layout_at(bounds.size.width, app);
    hitbox_ = window.insert_hitbox(bounds);
    // Only interactive texts are recorded, so `locate` cannot find the others and they take no
    // part in selection or links.
    if (flags_.interactive) {
        window.take_presses(hitbox_);
        registry_->record({ id_, ordinal_, text_, links_, layout_, bounds, hitbox_ });
    }
}

void SelectableText::paint(gui::Bounds bounds, gui::Window& window, gui::App& app)
{
    // Painted whole even outside the clip: a piece reused after a scroll shows what it
    // painted here.
    window.record_text(*text_);
    // Comes before the glyphs because later painting covers earlier painting.
    if (flags_.inline_code_backgrounds)
        paint_inline_code_backgrounds(bounds.origin, window, app);
    layout_.paint(bounds.origin, window);
    if (flags_.indentation_dots) {
        paint_indentation_dots(bounds.origin, window, app);
        if (!flags_.interactive)
            paint_tab_arrows(bounds.origin, window, app);
    }
}

void SelectableText::paint_inline_code_backgrounds(gui::Point origin, gui::Window& window, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    gui::Hsla color = theme.is_dark() ? theme.colors.muted : theme.colors.muted_foreground.opacity(0.1f);
    float line_height = layout_.line_height();
    for (const InlineSpan& span : spans_) {
        if (!span.style.code || span.start >= span.end)
            continue;
        gui::Point start = layout_.position_for_index(span.start);
        gui::Point end = layout_.position_for_index(span.end);
        // A code span whose ends lie on different lines gets no background, as one rectangle could
        // not follow the wrap.
        if (std::abs(start.y - end.y) >= 1)
            continue;
        gui::QuadPrimitive quad;
        // The box reaches 5 px past the span on each side and stays 3 px inside the line at top
        // and bottom: a 40 px span on a 20 px line gets 50 by 14.
        quad.bounds = gui::Bounds { { origin.x + start.x - 5, origin.y + start.y + 3 },
            { end.x - start.x + 10, line_height - 6 } };
        quad.radii = { 6, 6, 6, 6 };
        quad.background = color;
        window.paint_quad(quad);
    }
}

void SelectableText::paint_indentation_dots(gui::Point origin, gui::Window& window, gui::App& app)
{
    if (indentation_.spaces.empty())
        return;
    gui::Hsla color = kit::Theme::of(app).colors.muted_foreground.opacity(0.45f);
    float line_height = layout_.line_height();
    std::optional<float> last_center;
    std::optional<std::size_t> last_position;
    for (std::size_t p : indentation_.spaces) {
        if (p + 1 > text_->size())
            continue;
        gui::Point a = layout_.position_for_index(p), b = layout_.position_for_index(p + 1);
        float width = b.x - a.x;
        if (width <= 0 || a.y != b.y)
            continue;
        float center = a.x + width / 2;
        // Thins the dots where spaces are narrow. With 4 px spaces the centres are 2, 6, 10 and
        // 14: the second is under 5 px from the first and is skipped, and clearing `last_center`
        // lets the third be drawn, so every other space has a dot. At 8 px each space has one.
        if (last_position && p == *last_position + 1 && last_center && center - *last_center < 5) {
            last_position = p;
            last_center.reset();
            continue;
        }
        gui::QuadPrimitive dot;
        dot.bounds = { { origin.x + center - 1, origin.y + a.y + (line_height - 2) / 2 }, { 2, 2 } };
        dot.radii = { 1, 1, 1, 1 };
        dot.background = color;
        window.paint_quad(dot);
        last_center = center;
        last_position = p;
    }
}

void SelectableText::paint_tab_arrows(gui::Point origin, gui::Window& window, gui::App& app)
{
    if (indentation_.tabs.empty())
        return;
    const kit::Theme& theme = kit::Theme::of(app);
    gui::TextRun run;
    // The length counts UTF-8 bytes, and the arrow takes three.
    run.len = 3; // "→"
    run.font = { theme.font_family, gui::FontWeight::Normal, false };
    run.color = theme.colors.muted_foreground.opacity(0.35f);
    gui::ShapedLine arrow = app.text_system().shape_line("→", theme.mono_font_size, std::span(&run, 1));
    float line_height = layout_.line_height();
    for (std::size_t p : indentation_.tabs) {
        if (p + 1 > text_->size())
            continue;
        gui::Point a = layout_.position_for_index(p), b = layout_.position_for_index(p + 1);
        float width = b.x - a.x;
        if (width <= 0)
            continue;
        arrow.paint({ origin.x + a.x + (width - arrow.width()) / 2, origin.y + a.y }, line_height, window);
    }
}

gui::LayoutId MarkdownDocument::request_layout(gui::Window& window, gui::App& app)
{
    return child_.request_layout(window, app);
}

void MarkdownDocument::prepaint(gui::Bounds, gui::Window& window, gui::App& app)
{
    child_.prepaint(window, app);
}

void MarkdownDocument::paint(gui::Bounds, gui::Window& window, gui::App& app)
{
    child_.paint(window, app);
    // The handlers capture these copies instead of `this`, so they keep the registry and state
    // alive and do not depend on the element outliving the paint.
    auto registry = registry_;
    auto state = state_;
    auto on_link = on_link_;
    if (registry->entries().empty())
        return;

    // The pointer's place matters only over the text; asking for it anywhere else would keep
    // the document from being reused once the pointer moves.
    const bool over_text = std::ranges::any_of(
        registry->entries(), [&](const auto& e) { return window.is_hitbox_hovered(e.hitbox.id); });
    auto hovered = over_text ? locate(*registry, window.mouse_position(), window, true) : std::nullopt;
    if (hovered && link_at(*hovered->first, hovered->second))
        window.set_cursor_style(gui::CursorStyle::PointingHand, hovered->first->hitbox);
    // The key includes the state's id, so documents with different states in one window track
    // their hovered links separately.
    std::string hover_key = "markdown-hovered-link-" + std::to_string(state.id());
    window.state_by_key<HoveredLink>(hover_key);

    window.on_mouse_event<gui::MouseDownEvent>(
        [registry, state](const gui::MouseDownEvent& e, gui::DispatchPhase phase, gui::Window& w, gui::App&) {
            if (phase != gui::DispatchPhase::Bubble || e.button != gui::MouseButton::Left)
                return;
            // Only a press on the text itself: one on a button drawn over it is the button's.
            auto at = locate(*registry, e.position, w, true);
            if (!at || !at->first->hitbox.is_press_target(w))
                return;
            SelectionPoint point { at->first->id, at->first->ordinal, at->second };
            // Anchor and head start at the same point, which selects nothing and so clears the
            // previous highlight. `selecting` makes the move and release handlers treat what
            // follows as a drag.
            state.set_selection(ActiveSelection { point, point, true });
            w.refresh();
            w.stop_propagation();
        });
    window.on_mouse_event<gui::MouseMoveEvent>([registry, state, hover_key](const gui::MouseMoveEvent& e,
                                                   gui::DispatchPhase phase, gui::Window& w, gui::App&) {
        if (phase != gui::DispatchPhase::Bubble)
            return;
        auto selection = state.selection();
        if (selection && selection->selecting) {
            auto at = locate(*registry, e.position, w, false);
            if (!at)
                return;
            SelectionPoint head { at->first->id, at->first->ordinal, at->second };
            // Moves within the same character position change nothing, so they cause no refresh.
            if (head == selection->head)
                return;
            selection->head = head;
            state.set_selection(selection);
            w.refresh();
            return;
        }
        auto at = locate(*registry, e.position, w, true);
        HoveredLink now;
        if (at)
            if (const LinkRange* link = link_at(*at->first, at->second))
                now.link = std::pair { at->first->ordinal, link->start };
        auto& last = w.state_by_key<HoveredLink>(hover_key);
        if (last.link != now.link) {
            last = now;
            w.refresh();
        }
    });
    window.on_mouse_event<gui::MouseUpEvent>([registry, state, on_link](const gui::MouseUpEvent& e,
                                                 gui::DispatchPhase phase, gui::Window& w, gui::App& app) {
        if (phase != gui::DispatchPhase::Bubble)
            return;
        auto selection = state.selection();
        if (!selection || !selection->selecting)
            return;
        // The release may come at a place no move event reported, so the head is updated once
        // more. If nothing is found, the last head stands.
        if (auto at = locate(*registry, e.position, w, false))
            selection->head = { at->first->id, at->first->ordinal, at->second };
        selection->selecting = false;
        state.set_selection(selection);
        if (selection->anchor == selection->head) {
            // The lookup above may have snapped to a text from outside it. Asking again for
            // hovered texts only keeps a click in the margin from opening the nearest link.
            auto over = locate(*registry, e.position, w, true);
            if (over && over->first->ordinal == selection->head.ordinal) {
                if (const LinkRange* link = link_at(*over->first, over->second)) {
                    std::string url = *link->url;
                    // The page's callback gets the link first. If it is absent or answers false,
                    // the system opens the URL, provided that `is_openable_link` accepts it; a
                    // `file:` link, for one, goes no further.
                    bool handled = on_link && *on_link && (*on_link)(url, w, app);
                    if (!handled && is_openable_link(url))
                        app.open_url(url);
                }
            }
        } else {
            // Must precede `selected_text`: it adds the texts between the two ends that this frame
            // did not build, which the copy would otherwise leave out. An empty result leaves the
            // clipboard as it was.
            registry->complete(*selection, app);
            if (std::string text = selected_text(*registry, selection); !text.empty())
                app.clipboard().write_text(text);
        }
        w.refresh();
    });
}

} // namespace gfm_markdown_viewer
