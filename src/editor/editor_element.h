#pragma once

// `EditorElement`: lays out and paints the text rows of one pane of an `Editor`. Each
// frame it takes the visible display rows, reuses their shaped text from the editor's
// caches (document rows by document line, all other rows by display row) and shapes
// the rest with syntax colours, feeds the measured sizes back into the editor, builds
// the decorations, and paints. The left pane of a split view is secondary: it records
// no sizes, draws no selection or caret and takes only hover and wheel input.

#include "editor/decorations.h"
#include "editor/editor.h"
#include "gui/element.h"
#include "gui/input_handler.h"
#include "gui/window.h"

#include <memory>
#include <optional>

namespace editor {

// The frame's map from window points to positions, handed to the mouse handlers.
struct PositionMap {
    std::unordered_map<uint64_t, gui::ShapedLine> shaped;
    std::unordered_map<uint64_t, std::string> row_texts;
    gui::Bounds bounds;
    RowRange rows;
    std::shared_ptr<const Projection> projection;
    float line_height = kDefaultRowHeight;
    float scroll_top = 0;

    // The display row under `y` (limited to the last visible row), or none above the
    // text.
    std::optional<uint64_t> row_at(float y) const;
    // The document offset under the point, or none outside the bounds, on rows without a
    // document line and on rows not laid out.
    std::optional<uint64_t> point_for_position(const buffer::TextBuffer& text, gui::Point point) const;
    // The display row and column under the point, or none outside the bounds.
    std::optional<DisplayCursor> display_cursor_for_position(gui::Point point) const;
};

// The platform text-input handler of an editor (typing and input methods).
std::shared_ptr<gui::InputHandler> make_input_handler(gui::WeakEntity<Editor> editor, gui::App& app);

class EditorElement final : public gui::Element {
public:
    EditorElement(gui::Entity<Editor> editor, PaneSide side)
        : editor_(std::move(editor))
        , side_(side)
        , secondary_(side == PaneSide::Left)
    {
    }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

    // The frame laid out last (for tests).
    const FrameRows& frame() const { return frame_; }
    const Decorations& decorations() const { return decorations_; }

private:
    void layout_pass(Editor& editor, gui::Context<Editor>& cx, gui::Window& window, gui::App& app);
    gui::ShapedLine shape_row(Editor& editor, const DisplayLine& line, gui::App& app) const;
    void measure_fonts(Editor& editor, gui::App& app);
    void refresh_hover(Editor& editor, gui::Context<Editor>& cx);
    void build_caret_and_selection(Editor& editor, bool focused, bool caret_visible);
    void register_handlers(gui::Window& window, gui::App& app);

    gui::Entity<Editor> editor_;
    PaneSide side_;
    bool secondary_;
    gui::TextStyle text_style_;
    float rem_ = 16;
    gui::Hsla muted_;

    // Per frame.
    FrameRows frame_;
    RowRange rows_;
    std::shared_ptr<const Projection> projection_;
    SharedConflictLineKinds conflict_kinds_;
    Decorations decorations_;
    std::vector<Quad> selection_;
    std::vector<Quad> find_matches_;
    std::optional<Quad> caret_;
    std::optional<gui::Hitbox> hitbox_;
    std::shared_ptr<PositionMap> position_map_;
};

} // namespace editor
