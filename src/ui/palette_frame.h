#pragma once

// What the two palettes share: a searchable list framed as one box that grows by one
// row height per matching row, and the dialog the palette is shown in.

#include <cstddef>
#include <string>

#include "gui/div.h"
#include "kit/list.h"
#include "kit/root.h"

namespace ui {

inline constexpr float kPaletteRowHeight = 32; // px per listed row
inline constexpr float kPaletteListChrome = 35; // the search field and the frame's two border lines

// The list of `state` in a bordered, rounded box of `rows` × 32 + 35 px, never taller
// than its container allows.
gui::AnyElement palette_list(
    gui::ElementId id, const gui::Entity<kit::ListState>& state, std::size_t rows, std::string search_placeholder);

// Opens `content` as the only content of a dialog on `window`'s root: a narrow margin, no
// title, no close button; a click outside or Escape dismisses it.
void open_palette_dialog(gui::Window& window, gui::App& app, kit::ElementBuilder content, gui::Length width);

} // namespace ui
