#pragma once

// One row of a tree of files, as a tree's renderer puts it in its `ListItem`: indented by
// its depth, a chevron and an open or closed folder for a folder, for a file a gap under
// the chevrons and the file's own icon, then the name cut with "…" and whatever the owner
// puts after it (counts, a status letter). Names come from repositories, so the name shows
// as valid UTF-8 without line breaks. UI thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/div.h"
#include "kit/theme.h"
#include "kit/tree.h"

namespace kit {

class FilesTreeRow {
public:
    FilesTreeRow(const TreeEntry& entry, const Theme& theme)
        : entry_(entry)
        , theme_(theme)
    {
    }
    // What a file shows before its name; nothing by default. Folders show their own.
    FilesTreeRow&& file_icon(gui::AnyElement icon)
    {
        file_icon_ = std::move(icon);
        return std::move(*this);
    }
    // After the name, in order.
    FilesTreeRow&& trailing(gui::AnyElement element)
    {
        trailing_.push_back(std::move(element));
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    const TreeEntry& entry_;
    const Theme& theme_;
    std::optional<gui::AnyElement> file_icon_;
    std::vector<gui::AnyElement> trailing_;
};

inline FilesTreeRow files_tree_row(const TreeEntry& entry, const Theme& theme)
{
    return FilesTreeRow(entry, theme);
}

// A name as a row shows it: ill-formed UTF-8 replaced by U+FFFD, line breaks dropped.
[[nodiscard]] std::string files_tree_row_label(std::string_view name);

} // namespace kit
