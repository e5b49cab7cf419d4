#include "pages/github_shared/path_tree.h"

#include <algorithm>
#include <map>
#include <span>
#include <string_view>

namespace workspace::github_shared {

namespace {

struct FileTreeNode {
    std::string name;
    std::string path;
    std::map<std::string, FileTreeNode> children; // byte order of the names
    bool is_file = false;
};

void insert_node(std::map<std::string, FileTreeNode>& children, std::span<const std::string_view> components,
    std::string_view parent_path)
{
    if (components.empty())
        return;
    const std::string name(components.front());
    auto [it, inserted] = children.try_emplace(name);
    FileTreeNode& node = it->second;
    if (inserted) {
        node.name = name;
        node.path = parent_path.empty() ? name : std::string(parent_path) + "/" + name;
    }
    if (components.size() == 1)
        node.is_file = true;
    else
        insert_node(node.children, components.subspan(1), node.path);
}

// Directories first, each group in the byte order the map already holds.
std::vector<const FileTreeNode*> ordered(const std::map<std::string, FileTreeNode>& children)
{
    std::vector<const FileTreeNode*> nodes;
    nodes.reserve(children.size());
    for (const auto& [name, node] : children)
        nodes.push_back(&node);
    std::ranges::stable_partition(nodes, [](const FileTreeNode* node) { return !node->children.empty(); });
    return nodes;
}

kit::TreeItem build_tree_item(const FileTreeNode& node, const std::optional<std::set<std::string>>& expanded,
    std::optional<std::string>& first_file)
{
    kit::TreeItem item { .id = node.path, .label = node.name };
    if (!node.children.empty()) {
        for (const FileTreeNode* child : ordered(node.children))
            item.children.push_back(build_tree_item(*child, expanded, first_file));
        item.expanded = !expanded || expanded->contains(node.path);
    }
    if (node.is_file && !first_file)
        first_file = node.path;
    return item;
}

} // namespace

PathTree build_path_tree_items_with_expansion(
    const std::vector<std::string>& paths, const std::optional<std::set<std::string>>& expanded)
{
    std::map<std::string, FileTreeNode> roots;
    std::vector<std::string_view> components;
    for (const std::string& path : paths) {
        components.clear();
        std::size_t start = 0;
        while (true) {
            const std::size_t slash = path.find('/', start);
            components.push_back(std::string_view(path).substr(start, slash - start));
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        insert_node(roots, components, "");
    }
    PathTree tree;
    for (const FileTreeNode* root : ordered(roots))
        tree.items.push_back(build_tree_item(*root, expanded, tree.first_file));
    return tree;
}

} // namespace workspace::github_shared
