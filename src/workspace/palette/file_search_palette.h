#pragma once

// Jumping to a file by typing part of its path: shows the file search palette of the UI
// components in a dialog over the window with the files a page offers. UI thread only.

#include <vector>

#include "gui/app.h"
#include "gui/window.h"
#include "ui/search_file_palette.h"

namespace workspace::file_search_palette {

// Opens the palette over `entries` — first sorted by path bytes when `sort` is set (a
// path that is a prefix of another first; equal paths keep their order) — whose chosen
// path goes to `on_pick`. With no entries it opens on its empty state.
void open_file_search_palette(gui::Window& window, gui::App& app,
    std::vector<ui::search_file_palette::SearchFileEntry> entries,
    ui::search_file_palette::SearchFileOpenHandler on_pick, bool sort);

} // namespace workspace::file_search_palette
