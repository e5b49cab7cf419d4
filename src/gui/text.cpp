#include "gui/text.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "gui/app.h"
#include "gui/window.h"
#include "platform/unicode/grapheme.h"

namespace gui {

AnyElement::AnyElement(std::string s)
    : AnyElement(Text(std::move(s)))
{
}

AnyElement::AnyElement(const char* s)
    : AnyElement(Text(s))
{
}

TextRun run_for(const TextStyle& style, std::size_t len)
{
    TextRun run;
    run.len = len;
    run.font = { style.font_family, style.font_weight, style.italic };
    run.color = style.color;
    run.background = style.background;
    run.underline = style.underline;
    run.strikethrough = style.strikethrough;
    return run;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The bytes at `i` a one-line text shows as something else, and what it shows; none for
// bytes shown as they are.
struct Folded {
    std::size_t length = 0;
    std::string_view shown;
};
std::optional<Folded> folded_at(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t at) { return at < text.size() ? static_cast<unsigned char>(text[at]) : 0; };
    const unsigned char c = byte(i);
    if (c == '\r')
        return Folded { byte(i + 1) == '\n' ? 2u : 1u, " " };
    if (c == '\n' || c == '\t' || c == '\v' || c == '\f')
        return Folded { 1, " " };
    if (c < 0x20 || c == 0x7F)
        return Folded { 1, kReplacement };
    if (c == 0xC2 && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) // C1 controls
        return Folded { 2, byte(i + 1) == 0x85 ? " " : kReplacement };
    if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return Folded { 3, " " };
    // Bidirectional embeddings, overrides and isolates reorder what follows them: shown,
    // they can no longer make one name read as another.
    if (c == 0xE2 && byte(i + 1) == 0x80 && byte(i + 2) >= 0xAA && byte(i + 2) <= 0xAE)
        return Folded { 3, kReplacement };
    if (c == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xA6 && byte(i + 2) <= 0xA9)
        return Folded { 3, kReplacement };
    return std::nullopt;
}

// Leads of every byte sequence `folded_at` replaces; most texts hold none, and are not copied.
bool may_fold(std::string_view text)
{
    return std::ranges::any_of(text, [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xE2;
    });
}

// Cuts the runs to the part [start, end) of the text they covered and lengthens the run
// holding byte `styled`, the cut byte beside the ellipsis, by the ellipsis. Runs short of
// `styled` leave an ellipsis at the end to the last run's style, which goes on past them;
// one at the start gets a run of that style.
void cut_runs(std::vector<TextRun>& runs, std::size_t start, std::size_t end, std::size_t styled, TextOverflow cut)
{
    std::vector<TextRun> kept;
    std::size_t at = 0;
    std::optional<std::size_t> ellipsis_run;
    for (const TextRun& run : runs) {
        const std::size_t run_end = at + run.len;
        const bool holds_styled = styled >= at && styled < run_end;
        const std::size_t from = std::max(at, start), to = std::min(run_end, end);
        if (from < to || holds_styled) {
            kept.push_back(run);
            kept.back().len = from < to ? to - from : 0;
            if (holds_styled)
                ellipsis_run = kept.size() - 1;
        }
        at = run_end;
    }
    if (ellipsis_run)
        kept[*ellipsis_run].len += kEllipsis.size();
    else if (cut == TextOverflow::EllipsisStart && !runs.empty())
        kept.insert(kept.begin(), [&] {
            TextRun run = runs.back();
            run.len = kEllipsis.size();
            return run;
        }());
    runs = std::move(kept);
}

} // namespace

bool cut_with_ellipsis(std::string& text, std::size_t max_bytes, TextOverflow cut)
{
    std::vector<TextRun> no_runs;
    return cut_with_ellipsis(text, no_runs, max_bytes, cut);
}

bool cut_with_ellipsis(std::string& text, std::vector<TextRun>& runs, std::size_t max_bytes, TextOverflow cut)
{
    assert(max_bytes >= kEllipsis.size());
    if (text.size() <= max_bytes)
        return false;
    const std::size_t room = max_bytes - kEllipsis.size();
    if (cut == TextOverflow::EllipsisEnd) {
        const std::size_t end = platform::unicode::grapheme_boundary_at_or_before(text, room);
        cut_runs(runs, 0, end, end, cut);
        text.resize(end);
        text += kEllipsis;
        return true;
    }
    const std::size_t start = platform::unicode::grapheme_boundary_at_or_after(text, text.size() - room);
    cut_runs(runs, start, text.size(), start - 1, cut);
    std::string kept;
    kept.reserve(kEllipsis.size() + text.size() - start);
    kept += kEllipsis;
    kept.append(text, start);
    text = std::move(kept);
    return true;
}

bool fold_to_one_line(std::string& text, std::vector<TextRun>& runs)
{
    if (!may_fold(text))
        return false;
    // Where each run ends in the text, so the ends can be moved to the folded text.
    std::vector<std::size_t> ends;
    std::size_t end = 0;
    for (const auto& run : runs)
        ends.push_back(end += run.len);
    std::string out;
    bool changed = false;
    std::size_t next_end = 0;
    auto close_runs = [&](std::size_t at) {
        for (; next_end < ends.size() && ends[next_end] <= at; ++next_end)
            ends[next_end] = out.size();
    };
    for (std::size_t i = 0; i < text.size();) {
        close_runs(i);
        const auto folded = folded_at(text, i);
        if (!folded) {
            out += text[i++];
            continue;
        }
        if (!changed) {
            out.reserve(text.size() + 8);
            changed = true;
        }
        out += folded->shown;
        i += folded->length;
    }
    if (!changed)
        return false;
    // What is left ends inside the last folded sequence or at (or past) the end.
    for (; next_end < ends.size(); ++next_end)
        ends[next_end] = out.size();
    std::size_t start = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        runs[r].len = std::max(ends[r], start) - start;
        start = std::max(ends[r], start);
    }
    text = std::move(out);
    return true;
}

std::vector<TextRun> Text::effective_runs() const
{
    if (!runs_.empty())
        return runs_;
    return { run_for(style_, text_.size()) };
}

LayoutId Text::request_layout(Window& window, App& app)
{
    style_ = window.text_style();
    line_height_ = style_.line_height_px(window.rem_size());
    // Texts from outside reach one-line boxes (titles, logins, names): of a long one only
    // what a window can show is laid out, and what would break, garble or reorder the line
    // is shown as a space or a symbol instead.
    if (style_.white_space == WhiteSpace::NoWrap) {
        cut_with_ellipsis(text_, runs_, kOneLineMaxBytes, style_.overflow.value_or(TextOverflow::EllipsisEnd));
        fold_to_one_line(text_, runs_);
    }
    // Everything the measure needs, in one allocation. Measures repeat with the same
    // constraints during one layout; it remembers the answers.
    struct Measure {
        TextSystem* text_system;
        std::string text;
        std::vector<TextRun> runs;
        float font_size;
        WhiteSpace white_space;
        bool truncates;
        float line_height;
        std::optional<float> line_width;
        std::vector<std::pair<float, Size>> wrapped; // by wrap width (-1: none)
    };
    auto m = std::make_shared<Measure>(Measure { &app.text_system(), text_, effective_runs(), style_.font_size,
        style_.white_space, style_.overflow.has_value(), line_height_, std::nullopt, {} });
    Style layout_style;
    return window.request_measured_layout(layout_style,
        [m = std::move(m)](std::optional<float> known_width, std::optional<float>, AvailableSpace avail_width,
            AvailableSpace) -> Size {
            if (m->white_space == WhiteSpace::NoWrap) {
                if (!m->line_width)
                    m->line_width = m->text_system->shape_line(m->text, m->font_size, m->runs).width();
                float width = *m->line_width;
                if (m->truncates) {
                    // Truncated text gives way: it shrinks to whatever space it gets.
                    if (known_width)
                        width = *known_width;
                    else if (avail_width.kind == AvailableSpace::Kind::MinContent)
                        width = 0;
                    else if (avail_width.kind == AvailableSpace::Kind::Definite)
                        width = std::min(width, avail_width.value);
                }
                return { width, m->line_height };
            }
            std::optional<float> wrap_width = known_width;
            if (!wrap_width) {
                if (avail_width.kind == AvailableSpace::Kind::Definite)
                    wrap_width = avail_width.value;
                else if (avail_width.kind == AvailableSpace::Kind::MinContent)
                    wrap_width = 0.f;
            }
            float key = wrap_width.value_or(-1);
            Size size;
            auto found
                = std::find_if(m->wrapped.begin(), m->wrapped.end(), [&](const auto& e) { return e.first == key; });
            if (found != m->wrapped.end()) {
                size = found->second;
            } else {
                size
                    = m->text_system->layout_wrapped(m->text, m->font_size, m->runs, wrap_width, m->line_height).size();
                m->wrapped.emplace_back(key, size);
            }
            if (known_width)
                size.width = *known_width;
            return size;
        });
}

void Text::prepaint(Bounds bounds, Window&, App&)
{
    bounds_ = bounds;
}

void Text::paint(Bounds bounds, Window& window, App& app)
{
    window.record_text(text_);
    TextSystem& text_system = app.text_system();
    // Without runs of its own the text is one run in its style; no list needed.
    TextRun own_run;
    std::span<const TextRun> runs = runs_;
    if (runs_.empty()) {
        own_run = run_for(style_, text_.size());
        runs = std::span<const TextRun>(&own_run, 1);
    }
    if (style_.white_space == WhiteSpace::NoWrap) {
        ShapedLine line = style_.overflow && !runs.empty()
            ? text_system.shape_truncated(text_, style_.font_size, runs.front(), bounds.size.width, *style_.overflow)
            : text_system.shape_line(text_, style_.font_size, runs);
        float x = bounds.left();
        if (style_.align == TextAlign::Center)
            x += (bounds.size.width - line.width()) / 2;
        else if (style_.align == TextAlign::Right)
            x += bounds.size.width - line.width();
        line.paint({ x, bounds.top() }, line_height_, window);
        return;
    }
    WrappedText layout
        = text_system.layout_wrapped(text_, style_.font_size, runs, bounds.size.width, line_height_, style_.align);
    layout.paint(bounds.origin, window);
}

} // namespace gui
