/*
 * Joins a searchable list of files to the host's open handler. The delegate filters entries by
 * lower-cased label and draws the rows; the palette listens for the list's confirm event, looks up
 * the matched entry and passes its path to the handler. The handler's result either closes the
 * dialog or becomes the error text that the next render puts under the list. Construction runs
 * from delegate to list to palette, and the dialog comes last, since each step needs the one
 * before.
 */
#include "ui/search_file_palette.h"

#include <filesystem>

#include "gui/img.h"
#include "gui/window.h"
#include "kit/icon.h"
#include "kit/list_item.h"
#include "kit/root.h"
#include "kit/theme.h"
#include "ui/file_icon.h"
#include "ui/palette_frame.h"
#include "ui/text_match.h"

namespace ui::search_file_palette {

namespace {

gui::AnyElement file_icon(const std::optional<std::string>& file_name, gui::App& app)
{
    // A missing name and a name without an icon of its own both end at the generic icon.
    if (file_name)
        if (auto path = icons::file_icon_path_for_name_str(*file_name, kit::Theme::of(app).is_dark()))
            return gui::img(gui::AssetImage { std::string(*path) }).size(gui::px(16)).flex_none();
    return kit::icon("file").size(gui::px(16));
}

} // namespace

SearchFileRowParts row_parts(std::string_view path)
{
    // "docs/" has no file name but the parent "docs"; "./build.rs" has the parent ".", which is
    // dropped. Each part is checked for UTF-8 by itself, so a bad directory does not cost the row
    // its name.
    std::filesystem::path p { std::string(path) };
    SearchFileRowParts parts;
    std::string name = p.filename().string();
    if (!name.empty() && is_valid_utf8(name))
        parts.file_name = std::move(name);
    std::string parent = p.parent_path().string();
    if (!parent.empty() && parent != "." && is_valid_utf8(parent))
        parts.directory = std::move(parent);
    return parts;
}

SearchFileListDelegate::SearchFileListDelegate(std::vector<std::shared_ptr<const SearchFileEntry>> entries)
    : SharedListDelegate(std::move(entries))
{
    lower_labels_.reserve(items().size());
    // Reads `items()`, as `entries` has been moved into the base. The labels keep the order of the
    // items, so one index serves both.
    for (const auto& entry : items())
        lower_labels_.push_back(lower_unicode(entry->label));
}

void SearchFileListDelegate::prepare_search(const std::string& query)
{
    // `keep` compares against this stored form, so it has to be set before a search filters its
    // entries.
    lower_query_ = lower_unicode(query);
}

bool SearchFileListDelegate::keep(const SearchFileEntry&, std::size_t index) const
{
    // `index` must be the position among all items, not among the matched rows. An empty query is
    // found in every label and keeps everything.
    return lower_labels_[index].find(lower_query_) != std::string::npos;
}

gui::AnyElement SearchFileListDelegate::render_row(
    const SearchFileEntry& entry, std::size_t row, bool selected, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    SearchFileRowParts parts = row_parts(entry.path);
    auto item = kit::list_item(gui::ElementId("search-file-item", std::int64_t(row)))
                    .selected(selected)
                    .rounded(gui::px(theme.radius))
                    .child(file_icon(parts.file_name, app))
                    .child(gui::div().flex_none().child(parts.file_name.value_or(entry.label)));
    // The name keeps its width, while the directory takes the remaining space and is cut short
    // when that runs out.
    if (parts.directory)
        item.child(gui::div()
                       .flex_1()
                       .min_w(gui::px(0))
                       .truncate()
                       .text_size(gui::rems(0.75f))
                       .text_color(theme.colors.muted_foreground)
                       .child(std::move(*parts.directory)));
    return item;
}

gui::Entity<SearchFilePalette> SearchFilePalette::create(
    gui::Window& window, gui::App& app, std::vector<SearchFileEntry> entries, SearchFileOpenHandler on_open)
{
    auto list = kit::ListState::create(window, app, SearchFileListDelegate(share_all(std::move(entries))));
    // Selects the first row at the start, so Enter works before any arrow key is pressed.
    list.update(app, [&](kit::ListState& s, kit::ListContext& cx) {
        s.set_selected_index(s.delegate().first_index(cx.app()), window, cx);
    });
    return app.new_entity<SearchFilePalette>([&](gui::Context<SearchFilePalette>& cx) {
        SearchFilePalette palette(list);
        // Keeps the id instead of the window itself; the confirm handler looks the window up and
        // does nothing if it is gone.
        palette.window_ = window.id();
        palette.on_open_ = std::move(on_open);
        palette.subscriptions_.push_back(cx.subscribe(list,
            [](SearchFilePalette& p, const gui::Entity<kit::ListState>& list, const kit::ListConfirm& e,
                gui::Context<SearchFilePalette>& cx) {
                // The row of the latest search, not of the whole list.
                auto entry = list.read(cx.app()).delegate<SearchFileListDelegate>().matched_at(e.index.row);
                gui::Window* w = cx.app().window(p.window_);
                if (entry && w)
                    p.open_file(entry->path, *w, cx);
            }));
        // Captures the list handle by value, because the callback runs after this function has
        // returned.
        window.on_next_frame([list](gui::Window& w, gui::App& app) { list.read(app).focus(w, app); });
        palette.focus_ = cx.focus_handle();
        return palette;
    });
}

void SearchFilePalette::open_file(std::string path, gui::Window& window, gui::Context<SearchFilePalette>& cx)
{
    if (!on_open_)
        return;
    SearchFileResult result = (*on_open_)(std::move(path), window, cx.app());
    if (result)
        return kit::close_dialog(window, cx.app());
    // Takes the place of any earlier error; the notification asks for a new render, which reads
    // it.
    error_ = std::move(result.error());
    cx.notify();
}

gui::AnyElement SearchFilePalette::render(gui::Window&, gui::Context<SearchFilePalette>& cx)
{
    gui::App& app = cx.app();
    const kit::Theme& theme = kit::Theme::of(app);
    // Counts the rows that match now, so the frame shrinks and grows with the query.
    std::size_t rows = list_.read(app).delegate().items_count(0, app);
    auto root = gui::v_flex()
                    .id("search-file-palette")
                    .track_focus(focus_)
                    .max_h(gui::rems(32))
                    .child(palette_list("search-file-list", list_, rows, "Search files..."));
    if (error_)
        root.child(gui::div()
                       .id("search-file-error")
                       .pt(gui::rems(0.5f))
                       .text_size(gui::rems(0.875f))
                       .text_color(theme.colors.danger)
                       .child(*error_));
    return root;
}

gui::Entity<SearchFilePalette> open_search_file_palette(
    gui::Window& window, gui::App& app, std::vector<SearchFileEntry> entries, SearchFileOpenHandler on_open)
{
    auto palette = SearchFilePalette::create(window, app, std::move(entries), std::move(on_open));
    // The builder holds its own handle to the palette, so the dialog does not depend on the caller
    // keeping the returned one.
    open_palette_dialog(
        window, app, [palette](gui::Window&, gui::App&) { return gui::view(palette); }, gui::px(640));
    return palette;
}

} // namespace ui::search_file_palette
