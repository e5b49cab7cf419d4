// The page's plain rules: the code tree, branch entries, README links and image base,
// and the Overview's facts.

#include <gtest/gtest.h>

#include "pages/github_repo_page/branch_items.h"
#include "pages/github_repo_page/code_tree.h"
#include "pages/github_repo_page/overview_facts.h"
#include "pages/github_repo_page/readme_links.h"

namespace workspace::github_repo_page {
namespace {

// Builds shared file refs from bare paths. The sha is made from the path, so "x/y" gets "sha-x/y"
// and different paths never share one.
std::vector<CodeFileRef> files(std::initializer_list<const char*> paths)
{
    std::vector<CodeFileRef> out;
    for (const char* path : paths)
        out.push_back(
            std::make_shared<const GithubRepoCodeFile>(GithubRepoCodeFile { path, std::string("sha-") + path }));
    return out;
}

// "label(children...)" for a row and what it holds, to compare whole trees at once.
std::string outline(const std::vector<kit::TreeItem>& items)
{
    std::string out;
    for (const auto& item : items) {
        // The separator goes in only before a second or later sibling, so the text never starts
        // with a space. The inner call starts with its own empty string, so the rule holds inside
        // the brackets too.
        if (!out.empty())
            out += ' ';
        out += item.label;
        // A folder shows itself only through its children. Ids and the expanded flag are left out
        // of the text, which is why the first test checks them separately.
        if (!item.children.empty())
            out += "(" + outline(item.children) + ")";
    }
    return out;
}

TEST(RepoCodeTree, FoldersComeFirstThenNamesByBytes)
{
    struct Case {
        const char* name;
        std::vector<CodeFileRef> files;
        std::string outline;
    };
    // Names compare by byte value: 'R' is 0x52, 'Z' 0x5A and 'a' 0x61, which gives README.md,
    // Zeta, a.md, b.md. Folders still win over names, so in the first case c, a folder, stands
    // before b.txt.
    const Case cases[] = {
        { "folders before files, inside too", files({ "a/b.txt", "a/c/d.txt", "z.txt" }), "a(c(d.txt) b.txt) z.txt" },
        { "upper case before lower case", files({ "b.md", "README.md", "a.md", "Zeta" }), "README.md Zeta a.md b.md" },
        { "a file that is also a folder is one node", files({ "x", "x/y" }), "x(y)" },
        { "listing order does not matter", files({ "src/z.rs", "src/a.rs", "docs/x.md" }),
            "docs(x.md) src(a.rs z.rs)" },
    };
    for (const Case& c : cases) {
        RepoCodeTree tree = build_repo_code_tree_items(c.files);
        EXPECT_EQ(outline(tree.items), c.outline) << c.name;
        // The map keeps one entry per listed file, even where the tree merges nodes: "x" and "x/y"
        // draw as x(y), yet both paths can be looked up.
        EXPECT_EQ(tree.files_by_path.size(), c.files.size()) << c.name;
    }
    // A node's id is its full path while its label is the last part only: the row labelled "a.rs"
    // has the id "src/a.rs".
    RepoCodeTree tree = build_repo_code_tree_items(files({ "src/a.rs" }));
    ASSERT_EQ(tree.items.size(), 1u);
    EXPECT_EQ(tree.items[0].id, "src");
    EXPECT_FALSE(tree.items[0].expanded) << "a big repository opens folded";
    EXPECT_EQ(tree.items[0].children[0].id, "src/a.rs");
}

TEST(RepoCodeTree, OnlyBlobEntriesBecomeFiles)
{
    // The type is compared without regard to case, so "BLOB" counts as a file. Folders ("tree")
    // and submodules ("commit") are dropped, which leaves two of the four entries, in listing
    // order and with their own shas.
    api::GithubRepositoryTree listing;
    listing.tree = { { .path = "src", .type = "tree", .sha = "t1" },
        { .path = "src/a.rs", .type = "blob", .sha = "b1" }, { .path = "vendor/lib", .type = "commit", .sha = "c1" },
        { .path = "LICENSE", .type = "BLOB", .sha = "b2" } };
    auto listed = code_files_from_tree(listing);
    // A wrong size ends the test here, before the indexing below could read past the end.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(*listed[0], (GithubRepoCodeFile { "src/a.rs", "b1" }));
    EXPECT_EQ(*listed[1], (GithubRepoCodeFile { "LICENSE", "b2" }));
}

TEST(RepoCodeTree, PathLookupFallsBackToTheFoldersReadme)
{
    // The map is initialised from a member of a temporary tree, so it holds its own entries and
    // does not depend on the tree living on.
    const CodeFilesByPath map
        = build_repo_code_tree_items(files({ "docs/README.md", "guide/readme.md", "notes/Readme.md", "src/main.rs" }))
              .files_by_path;
    struct Case {
        const char* path;
        const char* found; // "" for none
    };
    // Spaces and slashes around the path are stripped first, so "  /src/main.rs/ " becomes
    // "src/main.rs". If no file has that path, it is taken as a folder, and README.md or readme.md
    // inside it is the answer: "docs" gives docs/README.md.
    const Case cases[] = {
        { "src/main.rs", "src/main.rs" },
        { "  /src/main.rs/ ", "src/main.rs" },
        { "docs", "docs/README.md" },
        { "/docs/", "docs/README.md" },
        { "guide", "guide/readme.md" },
        { "notes", "" }, // another spelling is not found through the folder
        { "SRC/main.rs", "" }, // paths are case-sensitive
        { "", "" },
        { "///", "" },
    };
    for (const Case& c : cases) {
        CodeFileRef file = find_code_file_for_repo_path(map, c.path);
        // A null ref means nothing was found. It is turned into an empty string here so that it
        // can be compared with the "" of the table.
        EXPECT_EQ(file ? file->path : std::string(), c.found) << '"' << c.path << '"';
    }
}

TEST(RepoCodeTree, ReadmeFolder)
{
    // No folder, rather than an empty one, stands for a README at the root, and a leading slash
    // does not change that. Deeper down, everything before the last slash is kept.
    EXPECT_EQ(readme_relative_link_folder("README.md"), std::nullopt);
    EXPECT_EQ(readme_relative_link_folder("/README.md"), std::nullopt);
    EXPECT_EQ(readme_relative_link_folder("docs/api/README.md"), "docs/api");
    // Whitespace at both ends goes, line breaks included, and text that is blank after that
    // becomes nullopt instead of an empty string.
    EXPECT_EQ(normalize_non_empty_string("  main \n"), "main");
    EXPECT_EQ(normalize_non_empty_string(" \t"), std::nullopt);
}

// Keeps the order of the items, so comparing the result checks the sorting as well as the content.
std::vector<std::string> values(const std::vector<GithubRepoBranchSelectItem>& items)
{
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item.value);
    return out;
}

TEST(RepoBranchItems, TrimmedSortedByBytesAndDeduplicatedExactly)
{
    using Names = std::vector<std::string>;
    struct Case {
        const char* name;
        Names branches;
        std::optional<std::string> selected;
        Names items;
    };
    // Trimming has to come before merging, or " main" and "main" would stay two entries. The
    // selected branch joins the same sorted list, so "gone" lands between "dev" and "main" and not
    // at an end.
    const Case cases[] = {
        { "trimmed, empty dropped, duplicates merged", { " main", "main", "dev", "" }, std::nullopt,
            { "dev", "main" } },
        { "case-sensitive: both kept, upper case first", { "main", "Main" }, std::nullopt, { "Main", "main" } },
        { "a selected branch missing from the answer is offered", { "main", "dev" }, "gone",
            { "dev", "gone", "main" } },
        { "the default branch keeps its sorted place", { "zeta", "main", "alpha" }, "main",
            { "alpha", "main", "zeta" } },
        { "a blank selection adds nothing", { "main" }, "  ", { "main" } },
        { "nothing at all", {}, std::nullopt, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(values(build_repo_branch_select_items(c.branches, c.selected)), c.items) << c.name;
}

TEST(RepoBranchItems, SelectAndDropdownSearches)
{
    GithubRepoBranchSelect select;
    // After trimming and sorting, the items stand as feature/x, lead, main; the dropdown indexes
    // further down rely on that order.
    select.set_items(build_repo_branch_select_items({ "main", "feature/x", " lead" }, std::nullopt), "main");
    EXPECT_EQ(select.selected_value(), "main");
    // The search hands back pointers to items, so the values are copied out for comparison by
    // content.
    auto found = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const auto* item : select.search(query))
            out.push_back(item->value);
        return out;
    };
    // Case is ignored, but blanks count: " ma" matches nothing because no branch name holds a
    // space before "ma". An empty query returns all three items.
    EXPECT_EQ(found("MAIN"), std::vector<std::string> { "main" });
    EXPECT_EQ(found(" ma"), std::vector<std::string> {}) << "the select does not trim its query";
    EXPECT_EQ(found("").size(), 3u);
    // Choosing a value that is not in the list clears the selection; the earlier "main" does not
    // stay.
    select.select_value("nope");
    EXPECT_EQ(select.selected_value(), std::nullopt);

    // The mark comes from the second argument, not from the select, whose selection was just
    // cleared. Unlike the select, dropdown items trim the query, so "  MA " finds main and a blank
    // query matches.
    auto dropdown = branch_dropdown_items(select.items, "feature/x");
    ASSERT_EQ(dropdown.size(), 3u);
    EXPECT_TRUE(dropdown[0].selected);
    EXPECT_EQ(dropdown[0].value(), "feature/x");
    EXPECT_TRUE(dropdown[2].matches("  MA "));
    EXPECT_FALSE(dropdown[0].matches("ma"));
    EXPECT_TRUE(dropdown[0].matches("   "));
}

TEST(ReadmeLinks, RelativeLinksResolveInsideTheRepository)
{
    struct Case {
        const char* link;
        std::optional<std::string> readme_path;
        std::optional<std::string> target; // none: the web route
    };
    const std::optional<std::string> docs = "docs/README.md";
    const std::optional<std::string> root = "README.md";
    // A link is joined to the README's folder and then its dot parts are resolved:
    // "../src/main.rs" in docs becomes docs/../src/main.rs and so src/main.rs. The query and
    // fragment are cut off, and an escape is decoded only if it is valid hex, so %20 turns into a
    // space while %zz stays as written.
    const Case cases[] = {
        { "guide.md", docs, "docs/guide.md" },
        { "../src/main.rs", docs, "src/main.rs" },
        { "/LICENSE", docs, "LICENSE" },
        { "./a/./b.md?plain=1#top", docs, "docs/a/b.md" },
        { "my%20file.md", docs, "docs/my file.md" },
        { "bad%zzname.md", docs, "docs/bad%zzname.md" },
        { "docs/a:b.md", root, "docs/a:b.md" }, // not a scheme: a path
        { "https://example.com/x", docs, std::nullopt },
        { "mailto:someone@example.com", docs, std::nullopt },
        { "#usage", docs, std::nullopt },
        { "//cdn.example.com/x.png", docs, std::nullopt },
        { "../x.md", root, std::nullopt }, // above the root
        { "../", docs, std::nullopt }, // names no file
        { ".", docs, std::nullopt },
        { "a\\b.md", docs, std::nullopt },
        { "   ", docs, std::nullopt },
        { "src/lib.rs", std::nullopt, "src/lib.rs" },
        { "/docs/../src/x.rs", root, "src/x.rs" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(readme_link_repo_path(c.link, c.readme_path), c.target) << '"' << c.link << '"';
}

TEST(ReadmeLinks, ImageBaseFollowsTheReadmesFolder)
{
    struct Case {
        std::optional<std::string> branch;
        std::optional<std::string> readme_path;
        std::optional<std::string> base;
    };
    // The expected base ends in a slash, so a relative image name can be put straight after it.
    const std::string raw = std::string(kRawContentBaseUrl) + "acme/widgets/main/";
    // A blank or absent README path falls back to the root of the branch, but an absent or blank
    // branch gives no base at all. Backslashes in the path count as folder separators.
    const Case cases[] = {
        { "main", "docs/README.md", raw + "docs/" },
        { "main", "README.md", raw },
        { "main", "   ", raw },
        { "main", std::nullopt, raw },
        { "main", "/docs/README.md", raw + "docs/" },
        { "main", "docs\\api/README.md", raw + "docs/api/" },
        { std::nullopt, "README.md", std::nullopt },
        { " ", "README.md", std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(readme_image_base_url("acme", "widgets", c.branch, c.readme_path), c.base)
            << (c.readme_path ? *c.readme_path : "<none>");
    // A blank owner has the same effect as a missing branch.
    EXPECT_EQ(readme_image_base_url(" ", "widgets", "main", std::nullopt), std::nullopt);
}

TEST(ReadmeLinks, DocumentKeyIsStableAndIgnoresAsciiCase)
{
    EXPECT_EQ(readme_document_key("acme", "widgets", "main"), readme_document_key("ACME", "Widgets", "MAIN"));
    EXPECT_NE(readme_document_key("acme", "widgets", "main"), readme_document_key("acme", "widgets", "dev"));
    // Simply joined, both sides would read "acmewidgets". The key must keep its parts apart so
    // that different repositories do not share one.
    EXPECT_NE(readme_document_key("acme", "widgets", std::nullopt), readme_document_key("acmew", "idgets", ""));
}

TEST(OverviewFacts, SizesAcrossTheUnitThresholds)
{
    struct Case {
        std::uint64_t kilobytes;
        const char* text;
    };
    // The unit is chosen before rounding: 1,048,575 KB is just under 1024 MB, so it stays in MB
    // and rounds to "1024.0 MB", and one KB more gives "1.0 GB". Whole KB have no decimal place.
    const Case cases[] = {
        { 0, "0 KB" },
        { 1023, "1023 KB" },
        { 1024, "1.0 MB" },
        { 5120, "5.0 MB" },
        { 1'048'575, "1024.0 MB" },
        { 1'048'576, "1.0 GB" },
        { 3'670'016, "3.5 GB" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(repository_size_text(c.kilobytes), c.text) << c.kilobytes;
}

TEST(OverviewFacts, TitleFallbacksAndTabCounts)
{
    // The title needs both parts; with either one empty it falls back to the plain word instead of
    // showing a lone slash.
    EXPECT_EQ(repo_page_title("acme", "widgets"), "acme/widgets");
    EXPECT_EQ(repo_page_title("", "widgets"), "Repository");
    EXPECT_EQ(repo_page_title("acme", ""), "Repository");
    // Blank text counts as missing, but visible text comes back untouched, with its outer spaces.
    EXPECT_EQ(text_or(std::string("  "), "No description provided."), "No description provided.");
    EXPECT_EQ(text_or(std::nullopt, "Unknown"), "Unknown");
    EXPECT_EQ(text_or(std::string(" Rust "), "Unknown"), " Rust ");

    using Totals = std::array<std::optional<std::uint64_t>, 3>;
    // With all three totals known, the sum 4 + 2 + 1 = 7 wins and the 99 loaded rows are ignored.
    // One missing total is enough to switch to the row count.
    EXPECT_EQ(list_tab_count(Totals { 4, 2, 1 }, 99), 7u);
    EXPECT_EQ(list_tab_count(Totals { 4, std::nullopt, 1 }, 30), 30u) << "a missing total: the loaded rows, no mix";
    EXPECT_EQ(list_tab_count(Totals { 0, 0, 0 }, 0), 0u);
    EXPECT_EQ(list_tab_count(Totals {}, 0), std::nullopt) << "nothing answered: no count rather than 0";
}

} // namespace
} // namespace workspace::github_repo_page
