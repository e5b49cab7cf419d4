#pragma once

// `GutterElement`: the line-number column beside a pane of an `Editor`. For the visible
// rows it draws line numbers (new-side numbers on the inline and right panes, base-line
// numbers on the left pane), tints of changed and conflicting rows, rules around
// conflict blocks and staged change groups, a 4 px change stripe (inline view only), a
// rule in place of folded runs and hatching over rows of the other side of a split
// view. It records the row height on the editor and tracks the hovered change group.

#include "editor/decorations.h"
#include "editor/editor.h"
#include "gui/element.h"
#include "gui/window.h"

namespace editor {

struct GutterLabel {
    uint64_t row = 0;
    std::string text;
    bool operator==(const GutterLabel&) const = default;
};

struct GutterFrame {
    std::vector<GutterLabel> labels;
    std::vector<Quad> row_backgrounds;
    std::vector<Quad> gap_rules;
    std::vector<Quad> change_stripes;
    std::vector<Segment> hatch;
    std::vector<Quad> conflict_edges;
    std::vector<Quad> group_edges;
    gui::Hsla label_color;
    float line_height = kDefaultRowHeight;
    float scroll_top = 0;
    float label_right_padding = 20;
};

// The label of a row on a pane: one-based line numbers, empty where the pane has none.
std::string gutter_label(const DisplayLine& row, PaneSide side);

class GutterElement final : public gui::Element {
public:
    GutterElement(gui::Entity<Editor> editor, PaneSide side)
        : editor_(std::move(editor))
        , side_(side)
    {
    }

    gui::LayoutId request_layout(gui::Window& window, gui::App& app) override;
    void prepaint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;
    void paint(gui::Bounds bounds, gui::Window& window, gui::App& app) override;

    const GutterFrame& frame() const { return frame_; }

private:
    void register_handlers(gui::Window& window);

    gui::Entity<Editor> editor_;
    PaneSide side_;
    gui::TextStyle text_style_;
    gui::Hsla muted_;
    GutterFrame frame_;
    std::optional<gui::Hitbox> hitbox_;
};

} // namespace editor
