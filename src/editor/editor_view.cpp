// The editor's view tree: one pane (inline) or two resizable panes (split), each a
// gutter column and a horizontally scrolling text area, with the fold buttons over the
// gutter and the notice strip above the text.

#include "editor/colors.h"
#include "editor/editor.h"
#include "editor/editor_actions.h"
#include "editor/editor_element.h"
#include "editor/gutter_element.h"
#include "gui/div.h"
#include "gui/window.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/resizable.h"
#include "kit/theme.h"
#include "ui/ui_icon_name.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace editor {

namespace {

// Each render builds the whole tree anew from the editor's state, after first running work held
// back by the pause flags and refreshing what depends on theme and wrap width. Buttons for hidden
// lines are worked out from the projection, so any rebuild of it has to come before them. Small
// local builders then assemble a gutter and a text area per pane, whose contents are left to
// GutterElement and EditorElement. Click handlers reach the editor through weak handles and change
// its state, which a later render picks up.
constexpr uint64_t kGapExpandCount = 5;

std::string pane_name(PaneSide side)
{
    switch (side) {
    case PaneSide::Inline:
        return "inline";
    case PaneSide::Left:
        return "left";
    case PaneSide::Right:
        return "right";
    }
    // Reached only by a value outside the three cases above.
    return "inline";
}

} // namespace

// Buttons for a gap row sit on its neighbours: the row before gets Down and the row after gets Up.
// For the rows line, gap, line this yields Down on row 0 and Up on row 2, both carrying the same
// hidden range.
std::vector<GapExpander> gap_expanders(const Projection& projection)
{
    std::vector<GapExpander> out;
    const auto& rows = projection.lines;
    uint64_t n = rows.size();
    auto gap_at = [&](uint64_t row) { return std::get_if<projection::Gap>(&rows[row]); };
    // The loop below looks one row ahead and so never examines row 0 as a gap. A gap there has no
    // row before it and gets only the Up button, provided a second row exists to hold it.
    if (n > 1)
        if (const auto* gap = gap_at(0))
            out.push_back({ 1, { gap->hidden_start, gap->hidden_end }, GapExpander::Direction::Up });
    // Written as k + 1 < n because n is unsigned: n - 1 would wrap to a huge count for an empty
    // projection.
    for (uint64_t k = 0; k + 1 < n; ++k) {
        const auto* gap = gap_at(k + 1);
        if (!gap)
            continue;
        out.push_back({ k, { gap->hidden_start, gap->hidden_end }, GapExpander::Direction::Down });
        // A gap in the last row has no row after it, so it keeps only its Down button.
        if (k + 2 < n)
            out.push_back({ k + 2, { gap->hidden_start, gap->hidden_end }, GapExpander::Direction::Up });
    }
    // Leading and trailing hidden lines come as ranges of the projection and not as gap rows, so
    // their buttons go on the first and last rows themselves. The check for n > 0 also keeps n - 1
    // from wrapping.
    if (projection.leading_hidden && n > 0)
        out.push_back({ 0, *projection.leading_hidden, GapExpander::Direction::Up });
    if (projection.trailing_hidden && n > 0)
        out.push_back({ n - 1, *projection.trailing_hidden, GapExpander::Direction::Down });
    return out;
}

gui::AnyElement Editor::render(gui::Window& window, gui::Context<Editor>& cx)
{
    // The flag is cleared before the call, so the held-back work runs once per pause, and a flag
    // set again during the call survives for the next render.
    if (std::exchange(bases_paused_, false))
        reload_git_bases();
    if (std::exchange(poll_paused_, false))
        poll_tick();
    const kit::Theme& theme = kit::Theme::of(cx);
    bool dark = theme.is_dark();
    // Cached lines were shaped under the other theme, so both caches are emptied when it flips.
    if (dark != dark_) {
        dark_ = dark;
        line_cache_.clear();
        row_cache_.clear();
        seen_highlight_revision_ = 0;
    }
    // Negating the comparison catches NaN as well as zero and negative heights.
    if (!(metrics_.line_height > 0))
        metrics_.line_height = kDefaultRowHeight;
    (void)cursor_blink_.read(cx);

    gui::Entity<Editor> self = cx.entity();
    gui::Hsla background = colors::pane_background(dark);
    RowRange rows = visible_rows();
    auto wrap_columns = review_wrap_columns();
    // Comparing with the stored value keeps the projection from being rebuilt on every frame;
    // without diffs only the value is recorded.
    if (wrap_columns != review_.wrap_columns) {
        review_.wrap_columns = wrap_columns;
        if (has_diffs())
            projection_->rebuild_projection();
    }
    float gutter_width = review_.create_handler ? kGutterWidth + 10 : kGutterWidth;
    std::vector<GapExpander> expanders;
    if (const auto& projection = this->projection())
        expanders = gap_expanders(*projection);

    auto gutter_column = [&](PaneSide side) {
        auto column = gui::div()
                          .relative_position()
                          .w(gui::px(gutter_width))
                          .h_full()
                          .flex_none()
                          .bg(background)
                          .overflow_hidden()
                          .child(GutterElement(self, side));
        std::string name = pane_name(side);
        // The handlers are stored in the editor's own tree, so a strong handle there would let the
        // editor keep itself alive.
        gui::WeakEntity<Editor> weak = self.downgrade();
        for (const auto& expander : expanders) {
            // Only buttons on visible rows are built, which bounds the work by the viewport and
            // not by the number of gaps.
            if (!rows.contains(expander.row))
                continue;
            bool up = expander.direction == GapExpander::Direction::Up;
            // Pane, direction and hidden range together tell the buttons apart, as one gap can
            // have two of them and split mode repeats both per pane. A range of 10 to 40 gives
            // "gap-expand-left-up-10-40" in the left gutter.
            std::string id = "gap-expand-" + name + (up ? "-up-" : "-down-") + std::to_string(expander.hidden.first)
                + "-" + std::to_string(expander.hidden.second);
            auto icon = std::string(ui::icons::path(
                up ? ui::icons::UiIconName::ArrowUpFromLine : ui::icons::UiIconName::ArrowDownFromLine));
            // The handler takes its own copy of the range, because the list it comes from is gone
            // by the time of a click.
            projection::LineSpan hidden = expander.hidden;
            // With scroll_top_ at 10.5 and 20 pixel rows, row 12 lies at 30. A row partly scrolled
            // off the top gets a negative value and is clipped by the column.
            float top = (static_cast<float>(expander.row) - scroll_top_) * metrics_.line_height;
            column.child(
                gui::div()
                    .absolute()
                    .top(gui::px(top))
                    .left(gui::px(6))
                    .w(gui::px(20))
                    .h(gui::px(metrics_.line_height))
                    .flex_row()
                    .items_center()
                    .justify_center()
                    .child(kit::icon_button(id, icon)
                               .ghost()
                               .xsmall()
                               .tooltip(up ? "Expand 5 lines up" : "Expand 5 lines down")
                               .on_click([weak, hidden, up](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                   (void)weak.update(app, [&](Editor& editor, gui::Context<Editor>& cx) {
                                       if (up)
                                           editor.expand_gap_up(hidden, kGapExpandCount);
                                       else
                                           editor.expand_gap_down(hidden, kGapExpandCount);
                                       cx.notify();
                                   });
                               })));
        }
        if (auto plus = render_review_comment_plus(side, rows, metrics_.line_height))
            column.child(std::move(*plus));
        return column;
    };
    // The review cards lie over the pane, outside the text that scrolls sideways, so that
    // layout sizes them to the pane in the same frame (a mode change halves it).
    auto content = [&](PaneSide side, const char* id) {
        // The minimum width keeps the area wider than the content even in a narrow pane, which
        // gives the scroll container something to scroll; in a wide pane it fills the full width.
        auto area = gui::div()
                        .relative_position()
                        .h_full()
                        .min_w(gui::px(metrics_.content_width + 200))
                        .w_full()
                        .child(EditorElement(self, side));
        // The zero minimum width lets this flex item shrink below its wide content, leaving the
        // overflow to the inner scroll container. Both split panes track the same scroll_handle_,
        // so they move sideways together.
        auto view = gui::div()
                        .relative_position()
                        .flex_1()
                        .min_w(gui::px(0))
                        .h_full()
                        .overflow_hidden()
                        .child(gui::div()
                                   .id(id)
                                   .size_full()
                                   .overflow_x_scroll()
                                   .track_scroll(scroll_handle_)
                                   .child(std::move(area)));
        // Added to the view and not to the scrolled area, and after the text so that it lies on
        // top.
        if (auto threads = render_review_comments_overlay(side, window, cx, metrics_.line_height))
            view.child(std::move(*threads));
        if (auto create = render_review_comment_create_overlay(side, metrics_.line_height, cx))
            view.child(std::move(*create));
        return view;
    };
    auto pane = [&](PaneSide side, const char* content_id) {
        return gui::div().flex_row().size_full().child(gutter_column(side)).child(content(side, content_id));
    };

    gui::AnyElement panes;
    // Split mode without diffs still shows the single inline pane. The right pane shares its
    // content id with the inline one, which is unambiguous because only one of them is built per
    // render.
    if (diff_view_mode() == DiffViewMode::Split && has_diffs()) {
        panes = kit::h_resizable("editor-diff-split")
                    .flex_1()
                    .min_h(gui::px(0))
                    .child(kit::resizable_panel().size_range(100).child(pane(PaneSide::Left, "editor-content-left")))
                    .child(kit::resizable_panel().size_range(100).child(pane(PaneSide::Right, "editor-content")));
    } else {
        panes = gui::div().flex_1().min_h(gui::px(0)).child(pane(PaneSide::Inline, "editor-content"));
    }

    auto root = gui::div()
                    .id("editor")
                    .relative_position()
                    .key_context("Editor")
                    .track_focus(focus_handle_)
                    .size_full()
                    .flex_col()
                    .bg(background)
                    .text_color(dark ? gui::white() : gui::black())
                    .text_size(gui::rems(0.875f))
                    .line_height(gui::rems(1.25f))
                    .font_family(theme.mono_font_family);
    auto focused = [&](const std::optional<gui::Entity<kit::InputState>>& input) {
        return input && input->read(cx).focus_handle().is_focused(window);
    };
    // An input counts only while its panel or review form is open, so focus left on a closed one
    // is ignored. The result has to be known before the actions are bound.
    bool inner_input_focused = (find_panel_open_ && focused(find_input_))
        || (review_.editing_id && focused(review_.edit_input))
        || (review_.replying_to_id && focused(review_.reply_input))
        || (review_.new_range && focused(review_.create_input));
    actions::bind(root, self, inner_input_focused);
    // The root is a column, so the order of these children is the order on screen: notice, panes,
    // then the find panel.
    if (auto message = notice())
        root.child(render_notice(*message, theme, self));
    root.child(std::move(panes));
    if (find_panel_open_) {
        // The input must exist before the panel that shows it is rendered. On the first frame
        // after opening it may still have been absent in the focus check above, which is why that
        // check accepts an empty optional.
        ensure_find_input(window);
        root.child(render_find_panel(theme, self));
    }
    return root;
}

gui::AnyElement Editor::render_notice(
    const std::string& message, const kit::Theme& theme, const gui::Entity<Editor>& self)
{
    const auto& c = theme.colors;
    gui::WeakEntity<Editor> weak = self.downgrade();
    // A failed save or a pending disk change gets the warning colour and icon; other notices are
    // shown as information.
    bool problem = save_error_ || disk_change_pending_;
    gui::Hsla tint = problem ? c.warning : c.info;
    auto bar = gui::h_flex()
                   .id("editor-notice")
                   .flex_none()
                   .gap(gui::rems(0.5f))
                   .p_x(gui::rems(0.75f))
                   .p_y(gui::rems(0.375f))
                   .bg(tint.opacity(0.14f))
                   .border_b()
                   .border_color(tint.opacity(0.45f))
                   .font_family(theme.font_family)
                   .text_size(gui::rems(0.8125f))
                   .text_color(c.foreground)
                   .child(kit::icon(problem ? "triangle-alert" : "info").size(gui::rems(1)).color(tint))
                   .child(gui::div().flex_1().min_w(gui::px(0)).child(message));
    // The choice between the two versions is offered only for a disk change alone. While a save
    // error is set, the bar carries just its message, even if a disk change is pending too.
    if (disk_change_pending_ && !save_error_) {
        bar.child(kit::button("editor-reload")
                      .label("Reload")
                      .small()
                      .outline()
                      .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                          (void)weak.update(app,
                              [](Editor& editor, gui::Context<Editor>& cx) { editor.reload_discarding_edits(cx); });
                      }));
        bar.child(kit::button("editor-keep-edits")
                      .label("Keep My Edits")
                      .small()
                      .ghost()
                      .on_click([weak](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                          (void)weak.update(
                              app, [](Editor& editor, gui::Context<Editor>& cx) { editor.keep_edits(cx); });
                      }));
    }
    return bar;
}

} // namespace editor
