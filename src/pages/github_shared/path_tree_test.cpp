// The file tree built from sorted paths against a plain build through ordered maps, over
// many random listings of awkward names, and paths too deep to show whole.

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
    // The names from the root joined with "/", which becomes the row's id.
    std::string path;
    // The map keeps names in byte order, the order expected of the rows, so nothing here has to
    // sort.
    std::map<std::string, Node> children;
    // May be true while `children` is not empty: the paths "a" and "a/b" make "a" both a file and
    // a folder.
    bool is_file = false;
};

// Adds one path, a name per call, going down through the folders. `names` must not be empty, since
// its front is read first.
void insert(std::map<std::string, Node>& children, std::span<const std::string> names, const std::string& parent)
{
    // Returns the node already there when the name is known, so paths with a common beginning
    // share their folders and a path listed twice adds nothing.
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
            // The first pass skips nodes without children and the second skips those with them, so
            // each node yields one row, folders first.
            if (node.children.empty() == folders)
                continue;
            kit::TreeItem item { .id = node.path, .label = node.name };
            if (!node.children.empty()) {
                // The children are visited before the node's own file flag is looked at, so in a
                // node that is both, the first file is one of those below it.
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
        // Empty names are kept: "/a" splits into "" and "a", and "a/" into "a" and "". The part
        // after the last slash is added below the loop, so there is at least one name for
        // `insert`.
        for (std::size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
            names.push_back(path.substr(start, slash - start));
        names.push_back(path.substr(start));
        insert(roots, names, "");
    }
    PathTree tree;
    tree.items = items_of(roots, expanded, tree.first_file);
    return tree;
}

// The reference has no depth limit and does not count cut paths. That does no harm here, as the
// random paths have at most five names, far below the limit.
TEST(PathTree, SortedBuildMatchesAPlainBuildOfEveryListing)
{
    // Names that sort around "/" (0x2F), prefixes of each other, empty ones and bytes
    // above 0x7F, which compare as unsigned.
    const std::vector<std::string> names { "a", "b", "B", "a-b", "a.b", "a0", "ab", "", "\xC3\xA9", "\xFF", " " };
    // The fixed seed repeats the same listings on every run, so the round number in a failure is
    // enough to find it again.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> paths;
        // Between 0 and 39 paths, so a listing may also be empty.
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
        // Even rounds pass no set, which opens every folder; odd rounds open only the folders
        // picked here.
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

// `folders` folders "d/" and then `tail`.
std::string below(std::size_t folders, std::string_view tail)
{
    std::string path;
    path.reserve(folders * 2 + tail.size());
    for (std::size_t i = 0; i < folders; ++i)
        path += "d/";
    return path + std::string(tail);
}

// The rows `depth` levels down the first row's line of first children, as "label=id" (a
// "+" after a folder), and the depth of the line's last row.
struct Line {
    std::vector<std::string> rows;
    std::size_t end_depth = 0;
};
// Goes down through the first row of each level and, at `depth`, collects all rows of that level.
// An empty list gives no rows and a depth of 0. The loop replaces recursion, so its own stack use
// does not grow with the tree.
Line line_of(const std::vector<kit::TreeItem>& items, std::size_t depth)
{
    Line line;
    const std::vector<kit::TreeItem>* level = &items;
    for (; !level->empty(); ++line.end_depth) {
        if (line.end_depth == depth)
            for (const kit::TreeItem& item : *level)
                line.rows.push_back(item.label + (item.children.empty() ? "" : "+") + "=" + item.id);
        // Leaves before the counter goes up, so `end_depth` is the depth of the last row reached
        // and not one more.
        if (level->front().children.empty())
            break;
        level = &level->front().children;
    }
    return line;
}

TEST(PathTree, PathsDeeperThanTheLimitEndInOneRowOfTheirRest)
{
    // Rows at the top have depth 0, so a row with 32 folders above it stands at depth 32, the
    // deepest level shown.
    constexpr std::size_t kLast = kMaxPathTreeDepth;
    struct Case {
        const char* name;
        std::vector<std::string> paths;
        std::vector<std::string> rows_at_last_depth;
        std::size_t cut_paths;
        std::string first_file;
    };
    // In the last case, "x/y" hides one folder and "z/w/v" two, and the file "x" follows their
    // rows. The file "g" stands one level higher, after the folder that leads down, so it does not
    // disturb the line of first children. The first file is the cut path "x/y", since cut rows are
    // read before files.
    const Case cases[] = {
        { "as deep as shown: whole", { below(kLast, "f") }, { "f=" + below(kLast, "f") }, 0, below(kLast, "f") },
        { "one folder more: cut", { below(kLast + 1, "f") }, { "… (1 more folder)/f=" + below(kLast + 1, "f") }, 1,
            below(kLast + 1, "f") },
        // A name that is a file and a folder too deep is a file row after the cut rows,
        // which stand where their folder would.
        { "cut rows, then files",
            { below(kLast, "x"), below(kLast, "z/w/v"), below(kLast, "x/y"), below(kLast - 1, "g") },
            { "… (1 more folder)/y=" + below(kLast, "x/y"), "… (2 more folders)/v=" + below(kLast, "z/w/v"),
                "x=" + below(kLast, "x") },
            2, below(kLast, "x/y") },
    };
    for (const Case& c : cases) {
        const PathTree tree = build_path_tree_items_with_expansion(c.paths, std::nullopt);
        const Line line = line_of(tree.items, kLast);
        EXPECT_EQ(line.rows, c.rows_at_last_depth) << c.name;
        EXPECT_EQ(line.end_depth, kLast) << c.name;
        EXPECT_EQ(tree.cut_paths, c.cut_paths) << c.name;
        EXPECT_EQ(tree.first_file, c.first_file) << c.name;
    }
    // The limit is written out here, so a change of `kMaxPathTreeDepth` has to change these texts
    // too.
    EXPECT_EQ(cut_paths_note(1), "1 path goes deeper than 32 folders; past them, the rest of it is one row.");
    EXPECT_EQ(cut_paths_note(3), "3 paths go deeper than 32 folders; past them, the rest of each is one row.");
}

TEST(PathTree, AHundredThousandLevelsAreBuiltCutAndFreed)
{
    std::string path;
    for (int i = 0; i < 100'000; ++i)
        path += "a/";
    path += "f.txt";
    // An empty set closes every folder, whereas no set opens them all. Only the `expanded` flags
    // may differ: the rows below a closed folder are still built, and the first file is still
    // found.
    for (const bool folded : { false, true }) {
        const PathTree tree = build_path_tree_items_with_expansion(
            { path, "b.txt" }, folded ? std::optional(std::set<std::string> {}) : std::nullopt);
        ASSERT_EQ(tree.items.size(), 2u);
        EXPECT_EQ(tree.items[1].id, "b.txt");
        EXPECT_EQ(tree.items[0].expanded, !folded);
        const Line line = line_of(tree.items, kMaxPathTreeDepth);
        // Of the 100,000 folders 32 have rows of their own, which leaves 99,968 in the cut row.
        // Its id is still the whole path.
        EXPECT_EQ(line.rows, std::vector<std::string> { "… (99968 more folders)/f.txt=" + path });
        EXPECT_EQ(tree.first_file, path);
        EXPECT_EQ(tree.cut_paths, 1u);
    } // and freed here
}

} // namespace
} // namespace workspace::github_shared
