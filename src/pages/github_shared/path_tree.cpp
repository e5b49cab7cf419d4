#include "pages/github_shared/path_tree.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace workspace::github_shared {

namespace {

// Byte order with "/" below every byte, so that sorted paths list each folder's content
// together, in the byte order of the names at every level. Paths share long beginnings,
// so the common part is skipped eight bytes at a time.
bool path_less(std::string_view a, std::string_view b)
{
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= common; i += 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x == y)
            continue;
        if constexpr (std::endian::native == std::endian::little)
            i += static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        else
            i += static_cast<std::size_t>(std::countl_zero(x ^ y)) / 8;
        break;
    }
    for (; i < common && a[i] == b[i]; ++i) { }
    if (i == common)
        return a.size() < b.size();
    if (a[i] == '/')
        return true;
    if (b[i] == '/')
        return false;
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
}

// One name at one level: the sorted paths that pass through it, whether one of them ends
// there, and where the rest of those that go on begins.
struct Group {
    std::string_view name;
    std::size_t first = 0; // the first path that goes on below, or `end`
    std::size_t end = 0;
    bool is_file = false;
    [[nodiscard]] bool is_directory() const { return first < end; }
};

class Builder {
public:
    Builder(std::span<const std::string_view> sorted, const std::optional<std::set<std::string>>& expanded)
        : paths_(sorted)
        , expanded_(expanded)
    {
    }

    // The rows of paths [begin, end), which share their first `offset` bytes, under the
    // node at `parent_path`, `depth` folders down: folders first, then files, each in byte
    // order. Calls itself for each folder, so never more than `kMaxPathTreeDepth` + 1 deep.
    std::vector<kit::TreeItem> level(std::size_t begin, std::size_t end, std::size_t offset, std::size_t depth,
        const std::string& parent_path, std::optional<std::string>& first_file)
    {
        std::vector<Group> groups;
        for (std::size_t i = begin; i < end;) {
            const std::string_view path = paths_[i];
            const std::size_t slash = path.find('/', offset);
            Group group { .name = path.substr(offset, slash == std::string_view::npos ? slash : slash - offset) };
            const std::size_t name_end = offset + group.name.size();
            // Sorted, a path that ends at this name comes before those that go on.
            for (; i < end && paths_[i].size() == name_end && paths_[i].substr(offset) == group.name; ++i)
                group.is_file = true;
            group.first = i;
            for (; i < end && paths_[i].size() > name_end && paths_[i][name_end] == '/'
                 && paths_[i].substr(offset, group.name.size()) == group.name;
                 ++i) { }
            group.end = i;
            groups.push_back(group);
        }
        const bool last_folder_level = depth == kMaxPathTreeDepth;
        std::vector<kit::TreeItem> items;
        items.reserve(groups.size());
        for (const bool directories_pass : { true, false }) {
            for (const Group& group : groups) {
                if (directories_pass && last_folder_level && group.is_directory()) {
                    add_cut_rows(group, offset, items, first_file);
                    continue;
                }
                const bool folder = group.is_directory() && !last_folder_level;
                if (directories_pass ? !folder : folder || !group.is_file)
                    continue;
                std::string path
                    = parent_path.empty() ? std::string(group.name) : parent_path + "/" + std::string(group.name);
                kit::TreeItem item { .id = {}, .label = std::string(group.name) };
                if (folder) {
                    item.children
                        = level(group.first, group.end, offset + group.name.size() + 1, depth + 1, path, first_file);
                    item.expanded = !expanded_ || expanded_->contains(path);
                }
                if (group.is_file && !first_file)
                    first_file = path;
                item.id = std::move(path);
                items.push_back(std::move(item));
            }
        }
        return items;
    }

    [[nodiscard]] std::size_t cut_paths() const { return cut_paths_; }

private:
    // One row for each of the group's paths that go on below its name, which would be
    // the first folder too deep to show.
    void add_cut_rows(const Group& group, std::size_t offset, std::vector<kit::TreeItem>& items,
        std::optional<std::string>& first_file)
    {
        for (std::size_t i = group.first; i < group.end; ++i) {
            const std::string_view path = paths_[i];
            const std::string_view rest = path.substr(offset);
            const auto hidden = static_cast<std::size_t>(std::ranges::count(rest, '/'));
            items.push_back({ .id = std::string(path),
                .label = "… (" + std::to_string(hidden) + (hidden == 1 ? " more folder)/" : " more folders)/")
                    + std::string(rest.substr(rest.rfind('/') + 1)) });
            if (!first_file)
                first_file = std::string(path);
            ++cut_paths_;
        }
    }

    std::span<const std::string_view> paths_;
    const std::optional<std::set<std::string>>& expanded_;
    std::size_t cut_paths_ = 0;
};

} // namespace

std::string cut_paths_note(std::size_t cut_paths)
{
    return (cut_paths == 1 ? std::string("1 path goes") : std::to_string(cut_paths) + " paths go") + " deeper than "
        + std::to_string(kMaxPathTreeDepth) + " folders; past them, the rest of " + (cut_paths == 1 ? "it" : "each")
        + " is one row.";
}

PathTree build_path_tree_items_with_expansion(
    const std::vector<std::string>& paths, const std::optional<std::set<std::string>>& expanded)
{
    std::vector<std::string_view> views(paths.begin(), paths.end());
    return build_path_tree_items_of_views(std::move(views), expanded);
}

PathTree build_path_tree_items_of_views(
    std::vector<std::string_view> paths, const std::optional<std::set<std::string>>& expanded)
{
    std::ranges::sort(paths, path_less);
    const auto [unique_end, end] = std::ranges::unique(paths);
    paths.erase(unique_end, end);
    PathTree tree;
    Builder builder(paths, expanded);
    tree.items = builder.level(0, paths.size(), 0, 0, std::string(), tree.first_file);
    tree.cut_paths = builder.cut_paths();
    return tree;
}

} // namespace workspace::github_shared
