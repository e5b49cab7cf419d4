#pragma once

// The file search palette: a modal list of files with a search field. The user types
// part of a path, picks a row, and the host's `on_open` receives that path. Success
// closes the dialog; an error text is shown under the list and the palette stays open
// with its query and selection. It knows nothing about repositories. UI thread only.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/app.h"
#include "gui/div.h"
#include "gui/subscription.h"
#include "kit/list.h"
#include "ui/shared_list_delegate.h"

namespace ui::search_file_palette {

struct SearchFileEntry {
    std::string label; // what the search runs on (hosts pass the path)
    std::string path; // handed back; its file name gives the icon and row name
    bool operator==(const SearchFileEntry&) const = default;
};

using SearchFileResult = std::expected<void, std::string>;
using SearchFileOpenHandler
    = std::shared_ptr<const std::function<SearchFileResult(std::string path, gui::Window&, gui::App&)>>;

inline SearchFileOpenHandler make_open_handler(
    std::function<SearchFileResult(std::string path, gui::Window&, gui::App&)> f)
{
    return std::make_shared<const std::function<SearchFileResult(std::string, gui::Window&, gui::App&)>>(std::move(f));
}

// Entries kept when their lower-cased label contains the lower-cased query, in the
// host's order, without limit. Labels are lower-cased once, when the delegate is made,
// so a keystroke over a large repository only scans.
class SearchFileListDelegate final : public SharedListDelegate<SearchFileEntry> {
public:
    explicit SearchFileListDelegate(std::vector<std::shared_ptr<const SearchFileEntry>> entries);

protected:
    void prepare_search(const std::string& query) override;
    bool keep(const SearchFileEntry& item, std::size_t index) const override;
    gui::AnyElement render_row(const SearchFileEntry& item, std::size_t row, bool selected, gui::App& app) override;

private:
    std::vector<std::string> lower_labels_;
    std::string lower_query_;
};

// The parts a row shows for `path`: its file name (none when it has no usable one) and
// its directory (none for a bare name, ".", or text that is not UTF-8).
struct SearchFileRowParts {
    std::optional<std::string> file_name;
    std::optional<std::string> directory;
};
SearchFileRowParts row_parts(std::string_view path);

class SearchFilePalette {
public:
    // Wraps the entries, builds the list with its search field and focuses it on the
    // next frame.
    static gui::Entity<SearchFilePalette> create(
        gui::Window& window, gui::App& app, std::vector<SearchFileEntry> entries, SearchFileOpenHandler on_open);

    // Hands `path` to `on_open` (dropped without one): success closes the top dialog, an
    // error text replaces the one shown.
    void open_file(std::string path, gui::Window& window, gui::Context<SearchFilePalette>& cx);

    gui::AnyElement render(gui::Window& window, gui::Context<SearchFilePalette>& cx);

    const std::optional<std::string>& error() const { return error_; }
    const gui::Entity<kit::ListState>& list() const { return list_; }
    const gui::FocusHandle& focus_handle() const { return focus_; }

private:
    explicit SearchFilePalette(gui::Entity<kit::ListState> list)
        : list_(std::move(list))
    {
    }

    std::optional<std::string> error_;
    gui::Entity<kit::ListState> list_;
    gui::FocusHandle focus_;
    std::vector<gui::Subscription> subscriptions_;
    SearchFileOpenHandler on_open_;
    gui::WindowId window_ = 0;
};

// Shows a new palette over `entries` as the only content of a dialog on `window`'s root.
gui::Entity<SearchFilePalette> open_search_file_palette(
    gui::Window& window, gui::App& app, std::vector<SearchFileEntry> entries, SearchFileOpenHandler on_open);

} // namespace ui::search_file_palette
