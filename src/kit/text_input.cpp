/*
 * Draws a text field and turns keys, mouse events, clipboard text and input-method calls into
 * edits on the `TextEdit` held by an `InputState`. `into_element` builds the box, attaches the
 * handlers and adds an `InputText`, whose paint shapes the visible lines and stores them in the
 * shared `InputLayout`. Pointer hits, vertical caret moves and input-method queries read that
 * layout back, so they work on the last painted frame. Handlers hold the state weakly and mostly
 * end in `after_edit`, which emits the change event, restarts the caret blink and asks for a
 * redraw. Paint and the blink timer also signal each other through `caret_shown`.
 */
#include "kit/text_input.h"

#include <algorithm>
#include <cmath>

#include "gui/clipboard.h"
#include "gui/input_handler.h"
#include "gui/scene.h"
#include "gui/window.h"
#include "kit/actions.h"
#include "kit/button.h"
#include "kit/focus_ring.h"
#include "kit/spinner.h"
#include "kit/theme.h"

namespace kit {
namespace {

using detail::InputLayout;

// Turns each line feed into a space and drops carriage returns, so "a\r\nb" becomes "a b" with one
// space, not two.
std::string single_line(std::string_view text)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::erase(out, '\r');
    return out;
}

// Maps a pointer position to a byte offset in the text, using the rows of the last paint. Before
// the first paint there are no rows and the answer is 0.
std::size_t offset_for_point(const InputLayout& layout, const std::string& text, gui::Point p)
{
    if (layout.lines.empty())
        return 0;
    float y = p.y - layout.bounds.top();
    // Floor, not truncation, makes a point above the box a negative row, and the clamp then brings
    // it to the first painted row. With a line height of 20, y = 45 gives row 2, and a point far
    // below gives the last painted row.
    long row = layout.line_height > 0 ? long(std::floor(y / layout.line_height)) : 0;
    row = std::clamp(row, 0L, long(layout.lines.size()) - 1);
    const auto& [start, shape] = layout.lines[std::size_t(row)];
    std::size_t index = shape.closest_index_for_x(p.x - layout.bounds.left() + layout.scroll_x);
    // The layout may be older than the text, so the result is capped in case the text has become
    // shorter since that paint.
    return std::min(start + index, text.size());
}

// The input's side of platform text input; ranges are UTF-16 as input methods count.
class Handler final : public gui::InputHandler {
public:
    Handler(gui::WeakEntity<InputState> state, bool disabled, gui::App& app)
        : state_(std::move(state))
        , disabled_(disabled)
        , app_(app)
    {
    }
    std::optional<gui::Utf16Selection> selected_text_range() override
    {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const TextEdit& e = s->read(app_).edit();
        auto sel = e.selection();
        // The second member tells the platform that the selection runs backwards, with the caret
        // at its start.
        return gui::Utf16Selection { { utf8_to_utf16(e.text(), sel.start), utf8_to_utf16(e.text(), sel.end) },
            e.cursor() < e.anchor() };
    }
    std::optional<gui::Utf16Range> marked_text_range() override
    {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const TextEdit& e = s->read(app_).edit();
        if (!e.marked())
            return std::nullopt;
        return gui::Utf16Range { utf8_to_utf16(e.text(), e.marked()->start), utf8_to_utf16(e.text(), e.marked()->end) };
    }
    std::optional<std::string> text_for_range(gui::Utf16Range range, std::optional<gui::Utf16Range>* adjusted) override
    {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const std::string& text = s->read(app_).value();
        // The end is raised to at least the start, so a reversed range such as 5 to 3 reads as
        // empty at 5 and `b - a` below does not wrap around.
        std::size_t a = utf16_to_utf8(text, range.start), b = utf16_to_utf8(text, std::max(range.start, range.end));
        // Converting the byte offsets back reports the range that was really read, which can
        // differ from the one asked for.
        if (adjusted)
            *adjusted = gui::Utf16Range { utf8_to_utf16(text, a), utf8_to_utf16(text, b) };
        return text.substr(a, b - a);
    }
    void replace_text_in_range(std::optional<gui::Utf16Range> range, const std::string& text) override
    {
        // Line breaks are flattened before the text reaches the edit, since an input method can
        // deliver them to a single-line input too.
        edit([&](TextEdit& e, bool multi) { return e.replace(to_bytes(e, range), multi ? text : single_line(text)); });
    }
    void replace_and_mark_text_in_range(
        std::optional<gui::Utf16Range> range, const std::string& text, std::optional<gui::Utf16Range> selected) override
    {
        edit([&](TextEdit& e, bool multi) {
            std::string t = multi ? text : single_line(text);
            std::optional<TextRange> sel;
            // `selected` counts from the start of the new text, not of the whole value, so it is
            // converted against `t`, whereas `range` is converted against the current text.
            if (selected)
                sel = TextRange { utf16_to_utf8(t, selected->start), utf16_to_utf8(t, selected->end) };
            return e.replace_and_mark(to_bytes(e, range), t, sel);
        });
    }
    void unmark_text() override
    {
        edit([](TextEdit& e, bool) {
            e.unmark();
            // Ending a composition leaves the text as it is, so false keeps `InputChanged` from
            // being emitted while the redraw still removes the underline.
            return false;
        });
    }
    std::optional<gui::Bounds> bounds_for_range(gui::Utf16Range range) override
    {
        auto s = state_.upgrade();
        if (!s)
            return std::nullopt;
        const auto& st = s->read(app_);
        const auto& layout = *st.layout();
        std::size_t offset = utf16_to_utf8(st.value(), range.start);
        // Walking backwards finds the last painted line that starts at or before the offset. With
        // starts 0, 6 and 12, offset 8 skips the third line and is measured at index 2 of the
        // second.
        for (std::size_t i = layout.lines.size(); i-- > 0;) {
            const auto& [start, shape] = layout.lines[i];
            if (offset < start)
                continue;
            float x = layout.bounds.left() - layout.scroll_x + shape.x_for_index(offset - start);
            return gui::bounds(x, layout.bounds.top() + float(i) * layout.line_height, 1, layout.line_height);
        }
        // Reached when nothing is laid out or the offset lies above the first visible line; the
        // whole input then stands in for the character's place.
        return layout.bounds;
    }
    bool accepts_text_input() override { return !disabled_ && state_.upgrade(); }

private:
    static std::optional<TextRange> to_bytes(const TextEdit& e, std::optional<gui::Utf16Range> range)
    {
        if (!range)
            return std::nullopt;
        return TextRange { utf16_to_utf8(e.text(), range->start), utf16_to_utf8(e.text(), range->end) };
    }
    // The common path for changes made by an input method. `f` returns whether the text changed,
    // and `after_edit` turns that into the event, the solid caret and the redraw. When the state
    // no longer exists, nothing happens.
    template<typename F> void edit(F&& f)
    {
        if (disabled_)
            return;
        (void)state_.update(app_,
            [&](InputState& s, gui::Context<InputState>& cx) { s.after_edit(f(s.edit(), s.is_multi_line()), cx); });
    }
    // Weak, so that a handler still registered with the window does not keep a dropped input
    // alive; each method therefore upgrades it and copes with failure.
    gui::WeakEntity<InputState> state_;
    bool disabled_; // as the frame that registered this handler drew the input
    gui::App& app_;
};

// Paints the text, placeholder, selection, composition underline and caret, and
// registers the input handler while focused.
class InputText final : public gui::Element {
public:
    InputText(gui::Entity<InputState> state, bool focused, bool disabled)
        : state_(std::move(state))
        , focused_(focused)
        , disabled_(disabled)
    {
    }
    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override
    {
        const InputState& s = state_.read(app);
        gui::Style style;
        style.grow = 1;
        style.shrink = 1;
        // A zero minimum lets the flex row make the input narrower than its text; the part that
        // does not fit is reached through `scroll_x`.
        style.min_width = gui::px(0);
        style.height = gui::px(window.line_height() * float(s.visible_rows()));
        return window.request_layout(style, {});
    }
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override
    {
        const InputState& s = state_.read(app);
        const Theme& theme = Theme::of(app);
        const TextEdit& edit = s.edit();
        const std::string& text = edit.text();
        gui::TextStyle style = window.text_style();
        float line_height = window.line_height();
        // The layout sits behind a shared pointer, so paint can write to it while holding the
        // state as const, without an entity update that could ask for another frame.
        auto layout = s.layout();
        layout->bounds = bounds;
        layout->line_height = line_height;
        // Only the lines are rebuilt. `scroll_x` and `first_line` carry over from the previous
        // frame, as they are the scroll position.
        layout->lines.clear();

        // Line starts of the whole text.
        std::vector<std::size_t> starts { 0 };
        // "ab\ncd\n" gives the starts 0, 3 and 6: a final line break opens an empty last line on
        // which the caret can stand.
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n')
                starts.push_back(i + 1);
        std::size_t cursor_line = 0;
        while (cursor_line + 1 < starts.size() && starts[cursor_line + 1] <= edit.cursor())
            ++cursor_line;
        std::size_t rows = std::size_t(s.visible_rows());
        if (cursor_line < layout->first_line)
            layout->first_line = cursor_line;
        if (cursor_line >= layout->first_line + rows)
            layout->first_line = cursor_line + 1 - rows;
        layout->first_line = std::min(layout->first_line, starts.size() - 1);

        auto& ts = app.text_system();
        for (std::size_t li = layout->first_line; li < starts.size() && li < layout->first_line + rows; ++li) {
            std::size_t start = starts[li];
            // Stops before the line break, so shaped lines never contain one and the last line
            // runs to the end of the text.
            std::size_t end = li + 1 < starts.size() ? starts[li + 1] - 1 : text.size();
            std::string_view line(text.data() + start, end - start);
            std::vector<gui::TextRun> runs;
            // The runs must add up to the length of the line, so a line touched by the composition
            // is split in up to three. For a line at 10 to 20 and a composition at 14 to 17, the
            // runs are 4 plain, 3 underlined and 3 plain bytes.
            if (auto marked = edit.marked(); marked && marked->end > start && marked->start < end) {
                std::size_t a = std::max(marked->start, start) - start, b = std::min(marked->end, end) - start;
                if (a > 0)
                    runs.push_back(gui::run_for(style, a));
                auto underlined = gui::run_for(style, b - a);
                underlined.underline = gui::Underline {};
                runs.push_back(underlined);
                if (b < line.size())
                    runs.push_back(gui::run_for(style, line.size() - b));
            } else {
                runs.push_back(gui::run_for(style, line.size()));
            }
            layout->lines.emplace_back(start, ts.shape_line(line, style.font_size, runs));
        }

        // Keep the caret in view horizontally.
        if (!layout->lines.empty() && cursor_line >= layout->first_line
            && cursor_line - layout->first_line < layout->lines.size()) {
            const auto& [start, shape] = layout->lines[cursor_line - layout->first_line];
            float caret_x = shape.x_for_index(edit.cursor() - start);
            // Two pixels are held back so that the 1.5 pixel caret still fits at the right edge.
            float width = bounds.size.width - 2;
            // With a usable width of 98 and the caret at 150, `scroll_x` becomes 52, which puts
            // the caret exactly at the right edge. All rows share this one value, so the caret's
            // line decides how far the others are scrolled.
            if (caret_x - layout->scroll_x > width)
                layout->scroll_x = caret_x - width;
            if (caret_x < layout->scroll_x)
                layout->scroll_x = caret_x;
            // Limits the scroll to what the caret's line needs, so that deleting text pulls the
            // rest back into view; a line that fits resets it to 0.
            layout->scroll_x = std::max(0.f, std::min(layout->scroll_x, std::max(0.f, shape.width() - width)));
        }

        window.with_content_mask(
            gui::bounds(bounds.left() - 1, bounds.top(), bounds.size.width + 2, bounds.size.height), [&] {
                auto sel = edit.selection();
                for (std::size_t i = 0; i < layout->lines.size(); ++i) {
                    const auto& [start, shape] = layout->lines[i];
                    float y = bounds.top() + float(i) * line_height;
                    float x0 = bounds.left() - layout->scroll_x;
                    std::size_t end = start + shape.len();
                    // Both comparisons include equality so that an empty line inside the
                    // selection, where `start` equals `end`, still gets its strip for the line
                    // break. For "ab\ncd" with 1 to 4 selected, the first line is marked from
                    // index 1 to 2 plus the strip, the second from 0 to 1.
                    if (!sel.empty() && sel.start <= end && sel.end >= start) {
                        float a = shape.x_for_index(std::max(sel.start, start) - start);
                        float b = shape.x_for_index(std::min(sel.end, end) - start);
                        if (sel.end > end)
                            b += style.font_size * 0.3f; // the selected line break
                        gui::QuadPrimitive quad;
                        quad.bounds = gui::bounds(x0 + a, y, std::max(0.f, b - a), line_height);
                        quad.background = theme.colors.selection;
                        window.paint_quad(quad);
                    }
                    // Painted after the selection quad so that the glyphs lie on top of it.
                    shape.paint({ x0, y }, line_height, window);
                }
                if (text.empty() && !s.placeholder().empty()) {
                    gui::TextStyle ph = style;
                    ph.color = theme.colors.muted_foreground;
                    auto runs = std::vector { gui::run_for(ph, s.placeholder().size()) };
                    ts.shape_line(s.placeholder(), style.font_size, runs)
                        .paint({ bounds.left(), bounds.top() }, line_height, window);
                }
                // A selection replaces the caret, so only an empty one shows it. The row checks
                // protect the index into the painted lines below.
                if (focused_ && s.caret_visible() && sel.empty() && cursor_line >= layout->first_line
                    && cursor_line - layout->first_line < layout->lines.size()) {
                    const auto& [start, shape] = layout->lines[cursor_line - layout->first_line];
                    gui::QuadPrimitive caret;
                    float inset = line_height * 0.1f;
                    caret.bounds
                        = gui::bounds(bounds.left() - layout->scroll_x + shape.x_for_index(edit.cursor() - start),
                            bounds.top() + float(cursor_line - layout->first_line) * line_height + inset, 1.5f,
                            line_height - 2 * inset);
                    caret.background = theme.colors.caret;
                    window.paint_quad(caret);
                }
            });
        window.record_text(text);
        // A new handler is made at every paint, which is how the disabled flag of this frame
        // reaches typed text.
        window.handle_input(s.focus_handle(), std::make_shared<Handler>(state_.downgrade(), disabled_, app));
        // The last frame decides: one drawn in a window in the background stops the blink.
        layout->caret_shown = focused_ && window.is_window_active();
        if (layout->caret_shown) {
            // Restarts only a blink that has stopped. Restarting it at every paint would make the
            // caret visible again each time, and it would never be seen to blink.
            if (s.blink_stopped())
                state_.update(app, [](InputState& state, gui::Context<InputState>& cx) { state.resume_blink(cx); });
        }
    }

private:
    gui::Entity<InputState> state_;
    bool focused_;
    bool disabled_;
};

// A disabled input still takes the action, so that it goes nowhere else.
template<typename A, typename F>
void bind_edit(gui::Div& div, const gui::WeakEntity<InputState>& weak, bool disabled, F f)
{
    // `f` returns whether the text changed. Its result goes to `after_edit` in every case, so a
    // plain caret move also makes the caret solid and redraws.
    div.on_action<A>([weak, disabled, f](const A& action, gui::Window& window, gui::App& app) {
        if (disabled)
            return;
        (void)weak.update(
            app, [&](InputState& s, gui::Context<InputState>& cx) { s.after_edit(f(s, action, window, app, cx), cx); });
    });
}

} // namespace

gui::Entity<InputState> InputState::create(gui::Window& window, gui::App& app)
{
    return app.new_entity<InputState>([&](gui::Context<InputState>& cx) {
        InputState s;
        // The focus handle has to exist before the two subscriptions below are made on it.
        s.focus_ = cx.focus_handle();
        // The subscriptions are stored in the state itself, so a strong handle in their callbacks
        // would make the state keep itself alive.
        auto weak = cx.weak_entity();
        s.focus_in_ = window.on_focus_in(s.focus_, [weak](gui::Window&, gui::App& app) {
            (void)weak.update(app, [](InputState& s, gui::Context<InputState>& cx) {
                s.focused_ = true;
                s.restart_blink(cx);
                cx.emit(InputFocused {});
                cx.notify();
            });
        });
        s.focus_out_ = window.on_focus_out(s.focus_, [weak](gui::Window&, gui::App& app) {
            (void)weak.update(app, [](InputState& s, gui::Context<InputState>& cx) {
                s.focused_ = false;
                // Losing focus during a drag ends it; otherwise later pointer moves with the
                // button down would go on changing the selection.
                s.selecting_ = false;
                // Must follow the change of `focused_`, which it reads to choose between starting
                // the timer and dropping it.
                s.restart_blink(cx);
                cx.emit(InputBlurred {});
                cx.notify();
            });
        });
        return s;
    });
}

void InputState::set_value(std::string value, gui::Context<InputState>& cx)
{
    // Whether line breaks survive depends on the mode at the time of the call, so `multi_line` or
    // `auto_grow` has to come before a value with several lines. Bypassing `after_edit` is what
    // keeps this silent.
    edit_.set_text(is_multi_line() ? std::move(value) : single_line(value));
    cx.notify();
}

void InputState::set_placeholder(std::string text, gui::Context<InputState>& cx)
{
    placeholder_ = std::move(text);
    cx.notify();
}

void InputState::set_loading(bool loading, gui::Context<InputState>& cx)
{
    loading_ = loading;
    cx.notify();
}

InputState& InputState::multi_line(int rows)
{
    // Equal limits fix the height: 4 gives 4 and 4. Zero and negative counts are treated as 1.
    min_rows_ = max_rows_ = std::max(1, rows);
    if (max_rows_ == 1)
        max_rows_ = 2; // one row that still takes line breaks
    return *this;
}

InputState& InputState::auto_grow(int min_rows, int max_rows)
{
    min_rows_ = std::max(1, min_rows);
    // The maximum is kept at 2 or more because `is_multi_line` tests `max_rows_ > 1`, and it never
    // falls below the minimum: (1, 1) becomes 1 to 2, and (3, 2) becomes 3 to 3.
    max_rows_ = std::max({ 2, min_rows_, max_rows });
    return *this;
}

int InputState::visible_rows() const
{
    if (!is_multi_line())
        return 1;
    // Counts line breaks only, as long lines scroll sideways instead of wrapping. With limits 2
    // and 5, one line takes 2 rows, four take 4 and nine take 5.
    int lines = int(std::count(value().begin(), value().end(), '\n')) + 1;
    return std::clamp(lines, min_rows_, std::max(min_rows_, max_rows_));
}

void InputState::after_edit(bool changed, gui::Context<InputState>& cx)
{
    if (changed)
        cx.emit(InputChanged {});
    restart_blink(cx);
    cx.notify();
}

void InputState::restart_blink(gui::Context<InputState>& cx)
{
    caret_visible_ = true;
    // An unfocused input counts as stopped, so the first paint that shows it focused in an active
    // window can start the blink.
    blink_stopped_ = !focused_;
    if (!focused_) {
        blink_ = {};
        return;
    }
    // The new task takes the place of the pending one, so each edit gives the caret a full
    // interval of being solid.
    blink_ = gui::timer(kCaretBlink).then(cx.weak_entity(), [](InputState& s, gui::Context<InputState>& cx) {
        s.blink(cx);
    });
}

// One timer tick. Each tick clears `caret_shown` and asks for a redraw, and the paint sets it
// again if the input is still focused in the active window. If the flag is still false at the next
// tick, no such frame came, and the timer is not renewed, so an input that is out of sight causes
// no endless redraws.
void InputState::blink(gui::Context<InputState>& cx)
{
    if (!focused_)
        return;
    if (!layout_->caret_shown) {
        blink_stopped_ = true;
        blink_ = {};
        // The caret must not stay stuck in its hidden half, so a last redraw is requested only
        // when it was hidden.
        if (!caret_visible_) {
            caret_visible_ = true;
            cx.notify();
        }
        return;
    }
    layout_->caret_shown = false;
    caret_visible_ = !caret_visible_;
    blink_ = gui::timer(kCaretBlink).then(cx.weak_entity(), [](InputState& s, gui::Context<InputState>& cx) {
        s.blink(cx);
    });
    cx.notify();
}

namespace {

// Edits, caret moves within a line and the clipboard, each ignored while disabled.
void bind_editing(gui::Div& box, const gui::WeakEntity<InputState>& weak, bool disabled)
{
    using namespace input;
    // Adapts a function on `TextEdit` alone to the five arguments that `bind_edit` passes.
    auto edit = [](auto f) {
        return
            [f](InputState& s, const auto&, gui::Window&, gui::App&, gui::Context<InputState>&) { return f(s.edit()); };
    };
    bind_edit<Backspace>(box, weak, disabled, edit([](TextEdit& e) { return e.backspace(); }));
    bind_edit<Delete>(box, weak, disabled, edit([](TextEdit& e) { return e.delete_forward(); }));
    bind_edit<DeleteWordLeft>(box, weak, disabled, edit([](TextEdit& e) { return e.delete_word_left(); }));
    bind_edit<DeleteWordRight>(box, weak, disabled, edit([](TextEdit& e) { return e.delete_word_right(); }));
    // The comma operator discards the result of the move and returns false, so this and the other
    // caret and selection moves below emit no `InputChanged`.
    bind_edit<Left>(box, weak, disabled, edit([](TextEdit& e) { return e.move_left(false), false; }));
    bind_edit<Right>(box, weak, disabled, edit([](TextEdit& e) { return e.move_right(false), false; }));
    bind_edit<SelectLeft>(box, weak, disabled, edit([](TextEdit& e) { return e.move_left(true), false; }));
    bind_edit<SelectRight>(box, weak, disabled, edit([](TextEdit& e) { return e.move_right(true), false; }));
    bind_edit<WordLeft>(box, weak, disabled, edit([](TextEdit& e) { return e.move_word_left(false), false; }));
    bind_edit<WordRight>(box, weak, disabled, edit([](TextEdit& e) { return e.move_word_right(false), false; }));
    bind_edit<SelectWordLeft>(box, weak, disabled, edit([](TextEdit& e) { return e.move_word_left(true), false; }));
    bind_edit<SelectWordRight>(box, weak, disabled, edit([](TextEdit& e) { return e.move_word_right(true), false; }));
    bind_edit<Home>(box, weak, disabled, edit([](TextEdit& e) { return e.move_line_start(false), false; }));
    bind_edit<End>(box, weak, disabled, edit([](TextEdit& e) { return e.move_line_end(false), false; }));
    bind_edit<SelectToHome>(box, weak, disabled, edit([](TextEdit& e) { return e.move_line_start(true), false; }));
    bind_edit<SelectToEnd>(box, weak, disabled, edit([](TextEdit& e) { return e.move_line_end(true), false; }));
    bind_edit<SelectAll>(box, weak, disabled, edit([](TextEdit& e) { return e.select_all(), false; }));
    bind_edit<Undo>(box, weak, disabled, edit([](TextEdit& e) { return e.undo(); }));
    bind_edit<Redo>(box, weak, disabled, edit([](TextEdit& e) { return e.redo(); }));
    bind_edit<Copy>(box, weak, disabled, [](InputState& s, const Copy&, gui::Window&, gui::App& app, auto&) {
        // With nothing selected the clipboard keeps its content instead of being overwritten with
        // an empty string.
        if (!s.edit().selection().empty())
            app.clipboard().write_text(s.edit().selected_text());
        return false;
    });
    bind_edit<Cut>(box, weak, disabled, [](InputState& s, const Cut&, gui::Window&, gui::App& app, auto&) {
        std::string cut;
        // The clipboard is written only after the cut has succeeded, so a cut that does nothing
        // leaves it alone.
        if (!s.edit().cut(&cut))
            return false;
        app.clipboard().write_text(cut);
        return true;
    });
    bind_edit<Paste>(box, weak, disabled, [](InputState& s, const Paste&, gui::Window&, gui::App& app, auto&) {
        auto text = app.clipboard().read_text();
        if (!text)
            return false;
        return s.edit().paste(s.is_multi_line() ? *text : single_line(*text));
    });
    bind_edit<Newline>(box, weak, disabled, edit([](TextEdit& e) { return e.insert("\n"); }));
}

// Vertical moves: between lines when multi-line, else left to a list around the input.
void bind_vertical_moves(gui::Div& box, const gui::WeakEntity<InputState>& weak, bool disabled)
{
    using namespace input;
    auto vertical = [](int dir, bool select) {
        return [dir, select](InputState& s, const auto&, gui::Window&, gui::App& app, auto&) {
            if (!s.is_multi_line()) {
                app.propagate();
                return false;
            }
            TextEdit& e = s.edit();
            const auto& layout = *s.layout();
            std::size_t start = e.line_start(e.cursor());
            float x = 0;
            // Lines are matched by start offset because the layout holds only the visible rows.
            // `x` comes from the present caret on every move and is not remembered, so passing
            // through a short line loses the original column.
            for (const auto& [ls, shape] : layout.lines)
                if (ls == start)
                    x = shape.x_for_index(e.cursor() - ls);
            std::size_t target_start;
            if (dir < 0) {
                // Up on the first line goes to the start of the text, and Down on the last line,
                // below, goes to its end.
                if (start == 0)
                    return e.move_to(0, select), false;
                // `start - 1` is the line break that ends the previous line, so its line start is
                // the target. In "ab\ncdef" with the caret at 5, the line starts at 3 and the
                // target is `line_start(2)`, which is 0.
                target_start = e.line_start(start - 1);
            } else {
                std::size_t end = e.line_end(e.cursor());
                if (end >= e.text().size())
                    return e.move_to(e.text().size(), select), false;
                target_start = end + 1;
            }
            std::size_t target_end = e.line_end(target_start);
            std::size_t offset = target_start;
            for (const auto& [ls, shape] : layout.lines)
                if (ls == target_start)
                    offset = target_start + shape.closest_index_for_x(x);
            if (offset == target_start && x > 0) {
                // Line not laid out yet (scrolled away): keep the column by characters.
                std::size_t column = e.cursor() - start;
                // The column is a count of bytes, so the result may fall inside a multi-byte UTF-8
                // character; the loop steps back over continuation bytes to its first byte. At the
                // end of the text the index reads the string's terminating null, which ends the
                // loop.
                offset = std::min(target_start + column, target_end);
                while (offset > target_start && (static_cast<unsigned char>(e.text()[offset]) & 0xc0) == 0x80)
                    --offset;
            }
            e.move_to(std::min(offset, target_end), select);
            return false;
        };
    };
    bind_edit<Up>(box, weak, disabled, vertical(-1, false));
    bind_edit<Down>(box, weak, disabled, vertical(1, false));
    bind_edit<SelectUp>(box, weak, disabled, vertical(-1, true));
    bind_edit<SelectDown>(box, weak, disabled, vertical(1, true));
}

// Enter: a line break in a multi-line input, else (and always with the secondary
// modifier) the owner's event. Escape: ends composing, else goes to the owner.
void bind_enter_and_escape(gui::Div& box, const gui::WeakEntity<InputState>& weak, bool disabled)
{
    using namespace input;
    // Bound directly instead of through `bind_edit`, because Enter may raise the owner's event
    // without being an edit. A disabled input returns without propagating, so the key does not
    // reach the owner either.
    box.on_action<Enter>([weak, disabled](const Enter& enter, gui::Window&, gui::App& app) {
        if (disabled)
            return;
        (void)weak.update(app, [&](InputState& s, gui::Context<InputState>& cx) {
            if (s.is_multi_line() && !enter.secondary) {
                s.after_edit(s.edit().insert("\n"), cx);
                return;
            }
            cx.emit(InputPressEnter { enter.secondary });
        });
    });
    box.on_action<Escape>([weak](const Escape&, gui::Window&, gui::App& app) {
        // Set only inside the update, so the action also propagates when the state no longer
        // exists.
        bool handled = false;
        (void)weak.update(app, [&](InputState& s, gui::Context<InputState>& cx) {
            if (s.edit().marked()) {
                s.edit().unmark();
                handled = true;
                cx.notify();
            }
        });
        if (!handled)
            app.propagate();
    });
}

} // namespace

gui::AnyElement TextInput::into_element() &&
{
    auto& app = gui::App::current();
    const InputState& s = state_.read(app);
    auto weak = state_.downgrade();
    auto box = frame(s, app);
    bind_editing(box, weak, disabled_);
    bind_vertical_moves(box, weak, disabled_);
    bind_enter_and_escape(box, weak, disabled_);
    bind_mouse(box, weak, disabled_);
    // Comes last because it moves the prefix and suffix out of this object.
    std::move(*this).add_children(box, s, app);
    return box;
}

gui::Div TextInput::frame(const InputState& s, gui::App& app) const
{
    const Theme& theme = Theme::of(app);
    const auto& c = theme.colors;
    const bool multi = s.is_multi_line();
    auto box = gui::h_flex()
                   .id(id_.value_or(gui::ElementId("text-input")))
                   .key_context(multi ? "Input multi_line" : "Input")
                   .track_focus(s.focus_handle())
                   .tab_stop(!disabled_)
                   .state_enabled(!disabled_)
                   .gap(gui::rems(0.375f))
                   .text_size(gui::rems(control_text_rem(size_)))
                   .cursor(gui::CursorStyle::IBeam);
    // Keeps the prefix, suffix and buttons at the top row when the text has several rows.
    if (multi)
        box.items_start();
    if (width_)
        box.w(*width_);
    // Without the appearance no height or padding is set here, so the size comes from the children
    // and the surrounding layout.
    if (appearance_) {
        box.bg(c.background)
            .border()
            .border_color(s.focused_ ? c.ring : c.input)
            .rounded(gui::px(theme.radius))
            .p_x(gui::rems(0.625f));
        if (s.focused_)
            box.style().outline = input_focus_ring(theme);
        // A multi-line box takes its height from the rows that `InputText` requests, plus this
        // padding, while a single-line one has the fixed height of its control size.
        if (multi)
            box.p_y(gui::px(6));
        else
            box.h(gui::px(control_height(size_, theme.font_size)));
    }
    if (disabled_)
        box.opacity(0.5f);
    return box;
}

// A press places the caret (two select a word, three everything); a drag from a single
// press selects.
void TextInput::bind_mouse(gui::Div& box, const gui::WeakEntity<InputState>& weak, bool disabled)
{
    box.on_mouse_down(
        gui::MouseButton::Left, [weak, disabled](const gui::MouseDownEvent& e, gui::Window& window, gui::App& app) {
            if (disabled)
                return;
            (void)weak.update(app, [&](InputState& s, gui::Context<InputState>& cx) {
                s.focus(window);
                // Uses the layout of the last paint, which is the picture the user clicked on.
                std::size_t offset = offset_for_point(*s.layout(), s.value(), e.position);
                if (e.click_count >= 3)
                    s.edit().select_all();
                else if (e.click_count == 2)
                    s.edit().select_word_at(offset);
                else
                    s.edit().move_to(offset, e.modifiers.shift);
                // Only a single press starts a drag. After a double or triple click, the next
                // small pointer move would otherwise replace the selected word or text with a
                // range ending at the pointer.
                s.selecting_ = e.click_count == 1;
                s.restart_blink(cx);
                cx.notify();
            });
        });
    // Needs no disabled test of its own, since `selecting_` is set only by a press that an enabled
    // input accepted.
    box.on_mouse_move([weak](const gui::MouseMoveEvent& e, gui::Window&, gui::App& app) {
        if (e.pressed_button != gui::MouseButton::Left)
            return;
        (void)weak.update(app, [&](InputState& s, gui::Context<InputState>& cx) {
            if (!s.selecting_)
                return;
            // Passing true extends the selection and leaves its anchor where the press put it.
            s.edit().move_to(offset_for_point(*s.layout(), s.value(), e.position), true);
            cx.notify();
        });
    });
    box.on_any_mouse_up([weak](const gui::MouseUpEvent&, gui::Window&, gui::App& app) {
        (void)weak.update(app, [](InputState& s, gui::Context<InputState>&) { s.selecting_ = false; });
    });
}

// Prefix, the text, the loading spinner, the clear button and suffix, in that order.
void TextInput::add_children(gui::Div& box, const InputState& s, gui::App& app) &&
{
    const auto& c = Theme::of(app).colors;
    auto weak = state_.downgrade();
    if (prefix_)
        box.child(gui::div().flex_none().text_color(c.muted_foreground).child(std::move(prefix_)));
    // Focus and the disabled flag are copied in here, so the whole frame is painted with the same
    // values that `frame` used.
    box.child(gui::AnyElement(std::make_unique<InputText>(state_, s.focused_, disabled_)));
    if (s.loading_)
        box.child(spinner().small());
    if (cleanable_ && !s.value().empty() && !disabled_)
        box.child(icon_button("input-clear", "circle-x")
                      .xsmall()
                      .tab_stop(false)
                      .tooltip("Clear")
                      .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                          (void)weak.update(app, [&](InputState& s, gui::Context<InputState>& cx) {
                              s.edit().select_all();
                              // Inserting an empty string over the full selection deletes it.
                              // Going through the edit and `after_edit`, not `set_value`, lets the
                              // owner hear of the change.
                              s.after_edit(s.edit().insert(""), cx);
                              // Puts the keyboard back in the text after the click on the button,
                              // so typing can go on at once.
                              s.focus(window);
                          });
                      }));
    if (suffix_)
        box.child(gui::div().flex_none().child(std::move(suffix_)));
}

} // namespace kit
