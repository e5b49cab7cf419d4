/*
 * Optionally sorts the offered files by path, then hands them and the pick handler to the shared
 * palette; the list is taken by value, so sorting leaves the caller's copy alone.
 */
#include "workspace/palette/file_search_palette.h"

#include <algorithm>

namespace workspace::file_search_palette {

void open_file_search_palette(gui::Window& window, gui::App& app,
    std::vector<ui::search_file_palette::SearchFileEntry> entries,
    ui::search_file_palette::SearchFileOpenHandler on_pick, bool sort)
{
    if (sort)
        std::ranges::stable_sort(entries, {}, &ui::search_file_palette::SearchFileEntry::path);
    ui::search_file_palette::open_search_file_palette(window, app, std::move(entries), std::move(on_pick));
}

} // namespace workspace::file_search_palette
