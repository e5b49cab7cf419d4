#include "gui/text.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

#include "gui/app.h"
#include "gui/window.h"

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
