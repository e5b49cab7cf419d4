#pragma once

// Moving the keyboard with Tab and Shift+Tab.
//
// Elements that Tab can reach join the tab order as they paint (`Div::tab_stop`), so the
// order is the frame's reading order, overlays last. While a focus trap is on screen (a
// modal dialog, a sheet, a popover: `Div::focus_trap`), the topmost one, the last painted,
// holds the order: Tab and Shift+Tab move only among the stops inside it, and wrap there
// as they wrap around the whole window otherwise.
//
// The window answers `FocusNext` and `FocusPrevious` itself, behind every element on the
// focus path; the kit binds Tab and Shift+Tab to them with the keymap's fallback
// precedence, so an element that handles Tab itself (an editor, a terminal) keeps it.
// `Activate` is what Enter or Space does to a focused control: a focused tab stop with
// click listeners is clicked.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "gui/action.h"
#include "gui/focus.h"

namespace gui {

struct FocusNext : ActionBase<FocusNext> {
    static constexpr std::string_view kName = "gui::FocusNext";
};
struct FocusPrevious : ActionBase<FocusPrevious> {
    static constexpr std::string_view kName = "gui::FocusPrevious";
};
struct Activate : ActionBase<Activate> {
    static constexpr std::string_view kName = "gui::Activate";
};

// Registers the three actions above.
void register_focus_actions();

// How an element of the dispatch tree takes part in the tab order.
enum class FocusRole : std::uint8_t { None, TabStop, Trap };

enum class TabDirection : std::uint8_t { Forward, Backward };

// One node of a frame's dispatch tree as the tab order sees it; nodes come in paint order,
// each after its parent.
struct TabNode {
    int parent = -1; // index of the parent node, -1 for the root
    FocusId focus = 0; // the handle it tracks, 0 for none
    FocusRole role = FocusRole::None;
};

// The stops that came after and before the focused element in the last frame that painted
// it: where Tab and Shift+Tab go on from once it is gone (a suggestion button that a press
// took away), as long as they are still on screen.
struct TabNeighbours {
    FocusId next = 0;
    FocusId previous = 0;
};

// The handle Tab (Forward) or Shift+Tab (Backward) gives the keyboard to when `focused`
// has it: the next stop in paint order inside the topmost trap (the whole tree without
// one), wrapping at its ends. From a focused element that is no stop (a dialog's frame, a
// page) it is the first stop painted after it, or the last before it; from one no longer
// on screen, its neighbour in `gone` when that is. From an element outside the trap or
// from nothing, the first or the last stop. None when there is no stop.
std::optional<FocusId> next_tab_stop(
    std::span<const TabNode> nodes, std::optional<FocusId> focused, TabDirection direction, TabNeighbours gone = {});

} // namespace gui
