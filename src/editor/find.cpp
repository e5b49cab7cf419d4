// The find panel: a literal, case-sensitive search over the lines the view shows, stepping
// through the matches and scrolling each into view with a short ease-out.

#include "editor/colors.h"
#include "editor/editor.h"
#include "editor/text_offsets.h"
#include "gui/div.h"
#include "gui/window.h"
#include "kit/button.h"
#include "kit/text_input.h"
#include "kit/theme.h"

#include <algorithm>
#include <cmath>

namespace editor {

namespace {

constexpr auto kFindScrollTick = std::chrono::milliseconds(16);
// At one tick every 16 ms, a scroll takes about 17 ticks to arrive.
constexpr float kFindScrollSeconds = 0.26f;

// Gives the byte offset just past the UTF-8 character starting at `at`, by skipping continuation
// bytes (10xxxxxx). For "é" (C3 A9) at 0 it gives 2. `at` must lie inside the text; at its end the
// result would be one past it.
size_t char_end(std::string_view text, size_t at)
{
    size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80)
        ++next;
    return next;
}

} // namespace

// Matches come out in row order and never overlap: "aa" is found twice in "aaaa" and once in
// "aaa". Each carries its document range and its columns within the row, all in characters, while
// the search itself runs on bytes. Since each line is searched alone and without its line ending,
// a query containing a newline finds nothing.
std::vector<Editor::FindMatch> Editor::collect_find_matches(std::string_view query) const
{
    std::vector<FindMatch> out;
    if (query.empty())
        return out;
    // One copy of the text and one pass over it for the line starts: looking each line up
    // in the rope costs a walk per row, which dominates on large files.
    const auto& buffer = text();
    std::string whole = buffer.slice_to_string(0, buffer.len());
    std::vector<size_t> line_bytes { 0 };
    std::vector<uint64_t> line_chars { 0 };
    uint64_t chars = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        // Counting every byte that is not a continuation byte counts characters.
        if ((static_cast<unsigned char>(whole[i]) & 0xC0) != 0x80)
            ++chars;
        if (whole[i] == '\n') {
            line_bytes.push_back(i + 1);
            line_chars.push_back(chars);
        }
    }
    uint64_t rows = display_row_count();
    const auto& projection = this->projection();
    for (uint64_t row = 0; row < rows; ++row) {
        // Under a projection a row may stand for no document line and is skipped; document lines
        // that no row shows are not searched at all.
        std::optional<uint64_t> line;
        if (projection) {
            if (row < projection->display_to_doc.size())
                line = projection->display_to_doc[row];
        } else {
            line = row;
        }
        if (!line || *line >= line_bytes.size())
            continue;
        size_t begin = line_bytes[*line];
        // The last line has no following start to end it, so it runs to the end of the text.
        size_t stop = *line + 1 < line_bytes.size() ? line_bytes[*line + 1] : whole.size();
        std::string_view content(whole.data() + begin, stop - begin);
        if (content.ends_with('\n'))
            content.remove_suffix(content.ends_with("\r\n") ? 2 : 1);
        if (content.empty())
            continue;
        uint64_t line_start = line_chars[*line];
        size_t from = 0;
        while (true) {
            size_t at = content.find(query, from);
            if (at == std::string::npos)
                break;
            size_t end = at + query.size();
            uint64_t start_column = byte_offset_to_char_offset(content, at);
            uint64_t end_column = byte_offset_to_char_offset(content, end);
            out.push_back({ line_start + start_column, line_start + end_column, row, start_column, end_column });
            // Continues after the match, and never inside the character it began with, so each
            // round moves forward and the loop ends.
            from = std::max(end, char_end(content, at));
        }
    }
    return out;
}

// Searches again and selects a match, keeping the current one if an equal match is still in the
// new list and otherwise going to the first. With an empty query or no match, the selection and
// scroll position stay as they are.
void Editor::refresh_find_matches(bool animate)
{
    if (find_query_.empty()) {
        find_matches_.clear();
        current_find_match_.reset();
        notify();
        return;
    }
    // Copied before the list is replaced, because the index means nothing in the new one.
    std::optional<FindMatch> remembered;
    if (current_find_match_ && *current_find_match_ < find_matches_.size())
        remembered = find_matches_[*current_find_match_];
    find_matches_ = collect_find_matches(find_query_);
    if (find_matches_.empty()) {
        current_find_match_.reset();
        notify();
        return;
    }
    size_t index = 0;
    if (remembered)
        if (auto found = std::find(find_matches_.begin(), find_matches_.end(), *remembered);
            found != find_matches_.end())
            index = static_cast<size_t>(found - find_matches_.begin());
    select_find_match(index, animate);
}

// Unlike refresh_find_matches, this leaves selection and scroll position alone, so an edit does
// not throw the caret onto a match. It also does not notify. The new current match is the first
// one starting at or after the old start: with 40 before and matches now at 12, 38 and 45, it is
// the one at 45.
void Editor::refresh_find_after_edit()
{
    if (!find_panel_open_ || find_query_.empty())
        return;
    std::optional<uint64_t> near;
    if (current_find_match_ && *current_find_match_ < find_matches_.size())
        near = find_matches_[*current_find_match_].start;
    find_matches_ = collect_find_matches(find_query_);
    current_find_match_.reset();
    // If every match now lies before the old place, none is current, and the next step starts from
    // the first or last.
    if (near)
        for (size_t i = 0; i < find_matches_.size(); ++i)
            if (find_matches_[i].start >= *near) {
                current_find_match_ = i;
                break;
            }
}

// Makes the match current, selects its text and scrolls to it. An index past the end clears the
// current match and leaves the selection.
void Editor::select_find_match(size_t index, bool animate)
{
    if (index >= find_matches_.size()) {
        current_find_match_.reset();
        notify();
        return;
    }
    current_find_match_ = index;
    const FindMatch& match = find_matches_[index];
    uint64_t len = text().len();
    // Clamped to the text's length, so the selection stays in range even if the matches were
    // collected from a longer text.
    selection_ = { std::min(match.start, len), std::min(match.end, len) };
    selection_reversed_ = false;
    display_selection_.reset();
    goal_column_ = match.end_column;
    pause_blinking();
    uint64_t rows = display_row_count();
    if (rows == 0) {
        notify();
        return;
    }
    // Scroll positions are counted in rows. With 100 rows and 20 visible, the margin is 3 and the
    // highest position 83: a match on row 50 scrolls to 47, one on row 99 to 83, one on row 1 to
    // 0. In a view one row high the margin falls to 0, or the match itself would be out of sight.
    float visible = std::max(metrics_.viewport_height / effective_row_height(metrics_.line_height), 1.0f);
    float margin = std::clamp(visible - 1, 0.0f, 3.0f);
    float highest = std::max(static_cast<float>(rows) - visible + margin, 0.0f);
    float target = std::min(highest, std::max(static_cast<float>(match.display_row) - margin, 0.0f));
    if (animate && std::abs(target - scroll_top_) > 0.01f) {
        // A new number retires any scroll still running: its next tick finds that the number
        // differs and stops.
        uint64_t generation = ++find_scroll_generation_;
        scroll_to_find_match(generation, scroll_top_, target, app_->dispatcher().clock().now());
    } else {
        scroll_top_ = target;
    }
    notify();
}

// Runs one tick and has that tick schedule the next until the time is up. The position follows
// from the time elapsed, not from the number of ticks, so late ticks make the motion coarser but
// not longer. `from` and `started` must therefore stay the same through the whole chain.
void Editor::scroll_to_find_match(uint64_t generation, float from, float target, gui::TimePoint started)
{
    find_scroll_task_ = gui::timer(kFindScrollTick).then(self_, [=](Editor& editor, gui::Context<Editor>& cx) {
        if (editor.find_scroll_generation_ != generation)
            return;
        float elapsed = std::chrono::duration<float>(editor.app_->dispatcher().clock().now() - started).count();
        float t = std::min(elapsed / kFindScrollSeconds, 1.0f);
        // A cubic ease-out: halfway through the time, 0.875 of the way is done, so from 10 to 50
        // the view is at 45. The last tick sets the target itself, free of rounding.
        editor.scroll_top_ = t >= 1 ? target : from + (target - from) * (1 - std::pow(1 - t, 3.0f));
        cx.notify();
        if (t < 1)
            editor.scroll_to_find_match(generation, from, target, started);
    });
}

// Steps wrap around. With five matches, forward from index 4 goes to 0 and backwards from 0 goes
// to 4; with none current, forward starts at 0 and backwards at 4.
void Editor::step_find_match(bool backwards)
{
    size_t n = find_matches_.size();
    if (n == 0)
        return;
    size_t index;
    if (backwards)
        index = current_find_match_ && *current_find_match_ > 0 ? *current_find_match_ - 1 : n - 1;
    else
        index = current_find_match_ ? (*current_find_match_ + 1) % n : 0;
    select_find_match(index, true);
}

// Creates the input on first use and keeps it, so the two subscriptions are made once and not
// again at each opening.
void Editor::ensure_find_input(gui::Window& window)
{
    if (find_input_)
        return;
    auto input = kit::InputState::create(window, *app_);
    input.update(*app_, [](kit::InputState& state, gui::Context<kit::InputState>& cx) {
        state.set_placeholder("Find in file...", cx);
    });
    // The callbacks hold the editor weakly, so they do not keep it alive.
    auto weak = self_;
    find_input_subscriptions_.push_back(app_->subscribe<kit::InputChanged>(
        input, [weak](const gui::Entity<kit::InputState>& input, const kit::InputChanged&, gui::App& app) {
            std::string value = input.read(app).value();
            (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>&) {
                editor.find_query_ = value;
                editor.refresh_find_matches(true);
            });
        }));
    // Enter steps forward, or backwards when the event is marked secondary.
    find_input_subscriptions_.push_back(app_->subscribe<kit::InputPressEnter>(
        input, [weak](const gui::Entity<kit::InputState>&, const kit::InputPressEnter& enter, gui::App& app) {
            (void)weak.update(
                app, [&](Editor& editor, gui::Context<Editor>&) { editor.step_find_match(enter.secondary); });
        }));
    find_input_ = input;
}

// The query is the first line of the selected text if there is any, else what the input already
// holds. The input must exist before it is read, hence ensure_find_input first.
void Editor::open_find_panel(gui::Window& window, gui::Context<Editor>& cx)
{
    find_panel_open_ = true;
    ensure_find_input(window);
    std::string query = find_input_->read(cx).value();
    if (auto selected = selected_text_for_copy()) {
        // The carriage return of a CRLF selection would otherwise stay at the end of the first
        // line, and the searched lines have theirs removed.
        std::erase(*selected, '\r');
        std::string first = selected->substr(0, selected->find('\n'));
        if (!first.empty())
            query = first;
    }
    find_input_->update(
        cx, [&](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value(query, icx); });
    // Set here directly, so the refresh below works with the new query whether or not the input
    // reports the change.
    find_query_ = query;
    refresh_find_matches(false);
    auto input = *find_input_;
    window.on_next_frame([input](gui::Window& window, gui::App& app) { input.read(app).focus(window); });
    cx.notify();
}

// Drops the query and matches but keeps the input for the next opening. The selection is not
// touched, so the last match stays selected.
void Editor::close_find_panel(gui::Window& window, gui::Context<Editor>& cx)
{
    if (!find_panel_open_)
        return;
    find_panel_open_ = false;
    find_query_.clear();
    find_matches_.clear();
    current_find_match_.reset();
    // Together with dropping the task, this stops a scroll still under way from moving the view
    // after the panel has closed.
    ++find_scroll_generation_;
    find_scroll_task_ = {};
    if (find_input_)
        find_input_->update(
            cx, [](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value("", icx); });
    focus_handle_.focus(window);
    cx.notify();
}

// Dereferences the input without a check, so open_find_panel must have run before the panel is
// drawn.
gui::AnyElement Editor::render_find_panel(const kit::Theme& theme, const gui::Entity<Editor>& self)
{
    const auto& c = theme.colors;
    auto weak = self.downgrade();
    size_t n = find_matches_.size();
    // Counted from 1 for display: index 2 of 7 shows as "3/7". 0 stands for no current match, as
    // in "0/5" after an edit that left none.
    size_t current = current_find_match_ ? std::min(*current_find_match_ + 1, n) : 0;
    auto step = [weak](bool backwards) {
        return [weak, backwards](const gui::ClickEvent&, gui::Window&, gui::App& app) {
            (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>&) { editor.step_find_match(backwards); });
        };
    };
    // The panel keeps mouse events from what lies beneath it, so a hover highlight there would not
    // learn that the pointer has left; it is cleared from here instead.
    auto clear_hover = [weak](gui::App& app) {
        (void)weak.update(app, [](Editor& editor, gui::Context<Editor>& cx) {
            editor.hovered_group_id_.reset();
            editor.hovered_conflict_line_.reset();
            cx.notify();
        });
    };
    return gui::h_flex()
        .id("editor-find-panel")
        .absolute()
        .top(gui::px(8))
        .right(gui::px(12))
        .w(gui::px(360))
        .gap(gui::px(4))
        .p(gui::px(4))
        .bg(c.popover)
        .text_color(c.popover_foreground)
        .border()
        .border_color(c.border)
        .rounded(gui::px(theme.radius + 2))
        .shadow_md()
        .font_family(theme.font_family)
        .occlude()
        .on_mouse_down(gui::MouseButton::Left,
            [clear_hover](const gui::MouseDownEvent&, gui::Window& window, gui::App& app) {
                clear_hover(app);
                // Otherwise a press on the panel would go on to handlers beneath it.
                window.stop_propagation();
            })
        .on_mouse_move([clear_hover](const gui::MouseMoveEvent&, gui::Window& window, gui::App& app) {
            clear_hover(app);
            window.stop_propagation();
        })
        .child(gui::div()
                   .flex_1()
                   .min_w(gui::px(0))
                   .child(kit::text_input(*find_input_).id("editor-find-input").size(kit::ControlSize::Small)))
        .child(gui::div()
                   .w(gui::px(52))
                   .flex_none()
                   .text_size(gui::rems(0.75f))
                   .text_color(c.muted_foreground)
                   .text_center()
                   .child(std::to_string(current) + "/" + std::to_string(n)))
        .child(kit::icon_button("editor-find-prev", "arrow-up")
                   .ghost()
                   .small()
                   .tooltip("Previous match")
                   .disabled(n == 0)
                   .on_click(step(true)))
        .child(kit::icon_button("editor-find-next", "arrow-down")
                   .ghost()
                   .small()
                   .tooltip("Next match")
                   .disabled(n == 0)
                   .on_click(step(false)))
        .child(kit::icon_button("editor-find-close", "x")
                   .ghost()
                   .small()
                   .tooltip("Close find")
                   .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                       (void)weak.update(
                           app, [&](Editor& editor, gui::Context<Editor>& cx) { editor.close_find_panel(window, cx); });
                   }));
}

} // namespace editor
