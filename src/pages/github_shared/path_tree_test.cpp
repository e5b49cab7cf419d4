// The file tree built from sorted paths against a plain build through ordered maps, over
// many random listings of awkward names.

#include <gtest/gtest.h>

#include "pages/github_shared/path_tree.h"

#include <map>
#include <random>
#include <span>

namespace workspace::github_shared {
namespace {

// The obvious build: a map of names per folder, folders moved before files.
struct Node {
    std::string name;
    std::string path;
    std::map<std::string, Node> children;
    bool is_file = false;
};

void insert(std::map<std::string, Node>& children, std::span<const std::string> names, const std::string& parent)
{
    auto [it, inserted] = children.try_emplace(names.front());
    Node& node = it->second;
    if (inserted) {
        node.name = names.front();
        node.path = parent.empty() ? node.name : parent + "/" + node.name;
    }
    if (names.size() == 1)
        node.is_file = true;
    else
        insert(node.children, names.subspan(1), node.path);
}

std::vector<kit::TreeItem> items_of(const std::map<std::string, Node>& children,
    const std::optional<std::set<std::string>>& expanded, std::optional<std::string>& first_file)
{
    std::vector<kit::TreeItem> items;
    for (const bool folders : { true, false }) {
        for (const auto& [name, node] : children) {
            if (node.children.empty() == folders)
                continue;
            kit::TreeItem item { .id = node.path, .label = node.name };
            if (!node.children.empty()) {
                item.children = items_of(node.children, expanded, first_file);
                item.expanded = !expanded || expanded->contains(node.path);
            }
            if (node.is_file && !first_file)
                first_file = node.path;
            items.push_back(std::move(item));
        }
    }
    return items;
}

PathTree reference(const std::vector<std::string>& paths, const std::optional<std::set<std::string>>& expanded)
{
    std::map<std::string, Node> roots;
    for (const std::string& path : paths) {
        std::vector<std::string> names;
        std::size_t start = 0;
        for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            names.push_back(path.substr(start, slash - start));
        names.push_back(path.substr(start));
        insert(roots, names, "");
    }
    PathTree tree;
    tree.items = items_of(roots, expanded, tree.first_file);
    return tree;
}

TEST(PathTree, SortedBuildMatchesAPlainBuildOfEveryListing)
{
    // Names that sort around "/" (0x2F), prefixes of each other, empty ones and bytes
    // above 0x7F, which compare as unsigned.
    const std::vector<std::string> names { "a", "b", "B", "a-b", "a.b", "a0", "ab", "", "\xC3\xA9", "\xFF", " " };
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> paths;
        const int count = static_cast<int>(rng() % 40);
        for (int i = 0; i < count; ++i) {
            std::string path = rng() % 8 == 0 ? "/" : "";
            const int depth = 1 + static_cast<int>(rng() % 4);
            for (int level = 0; level < depth; ++level)
                path += (level > 0 ? "/" : "") + names[rng() % names.size()];
            paths.push_back(path);
            if (rng() % 6 == 0)
                paths.push_back(path); // listed twice
        }
        std::optional<std::set<std::string>> expanded;
        if (round % 2 == 1) {
            expanded.emplace();
            for (const std::string& path : paths)
                if (rng() % 2 == 0)
                    expanded->insert(path.substr(0, path.rfind('/') == std::string::npos ? 0 : path.rfind('/')));
        }
        const PathTree want = reference(paths, expanded);
        const PathTree got = build_path_tree_items_with_expansion(paths, expanded);
        ASSERT_EQ(got.items, want.items) << "round " << round;
        ASSERT_EQ(got.first_file, want.first_file) << "round " << round;
    }
}

} // namespace
} // namespace workspace::github_shared
