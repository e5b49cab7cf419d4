/*
 * Checks how the file list groups its rows, how change kinds map to letters and colours, and how
 * paths are split for display. Further cases cover the recent repository entry's name, parent and
 * search, and the telemetry map with its diff view name. The tests build plain values and compare
 * results directly, without opening a window or a repository.
 */
#include "pages/git_page/file_list.h"
#include "pages/git_page/git_telemetry.h"
#include "pages/git_page/recent_repo_item.h"

#include <gtest/gtest.h>

namespace workspace::git_page {
namespace {

// Leaves the old path unset, so these entries never take the shape of a full rename.
RepoStatusEntry entry(std::string path, StagingState staging, ChangeKind kind = ChangeKind::Modified)
{
    return { std::move(path), std::nullopt, staging, kind };
}

std::vector<std::string> paths(const GitFileSection& section)
{
    std::vector<std::string> out;
    for (const auto& row : section.rows)
        out.push_back(row->path);
    return out;
}

// Covers the three staging states at once, then reloads the same delegate to show that old
// sections do not linger.
TEST(GitFileList, SectionsSplitStagedFromUnstagedAndShareRows)
{
    GitFileListDelegate list;
    list.set_rows({ entry("a", StagingState::Staged), entry("b", StagingState::PartiallyStaged),
                      entry("c", StagingState::Unstaged, ChangeKind::Untracked) },
        true);
    ASSERT_EQ(list.sections().size(), 2u);
    // Both titles count b, so the two numbers add up to 4 for 3 files.
    EXPECT_EQ(list.sections()[0].title, "Staged Changes (2)");
    EXPECT_TRUE(list.sections()[0].staged);
    EXPECT_EQ(paths(list.sections()[0]), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(list.sections()[1].title, "Changes (2)");
    EXPECT_EQ(paths(list.sections()[1]), (std::vector<std::string> { "b", "c" }));
    // The partly staged file is one row object in both sections.
    EXPECT_EQ(list.sections()[0].rows[1], list.sections()[1].rows[0]);
    // c is the second row of the second section, and both indexes count from zero.
    EXPECT_EQ((list.position_of("c")), (kit::IndexPath { 1, 1 }));
    // Section 2 is one past the end, which must give null rather than an out-of-range read.
    EXPECT_EQ(list.row_at({ 2, 0 }), nullptr);

    // With nothing staged, the changes section moves up to index 0.
    list.set_rows({ entry("z", StagingState::Unstaged) }, true);
    ASSERT_EQ(list.sections().size(), 1u);
    EXPECT_EQ(list.sections()[0].title, "Changes (1)");

    list.set_rows({}, true);
    EXPECT_TRUE(list.sections().empty());
}

TEST(GitFileList, UnifiedViewIsOneUntitledSection)
{
    GitFileListDelegate list;
    list.set_rows({ entry("a", StagingState::Staged), entry("b", StagingState::PartiallyStaged) }, false);
    ASSERT_EQ(list.sections().size(), 1u);
    EXPECT_EQ(list.sections()[0].title, "");
    EXPECT_EQ(paths(list.sections()[0]), (std::vector<std::string> { "a", "b" }));
    // An empty unified list still has its one section, where the empty grouped list above has
    // none.
    list.set_rows({}, false);
    EXPECT_EQ(list.sections().size(), 1u);
}

TEST(GitFileList, LettersAndColoursByKind)
{
    auto light = kit::Theme::for_mode(kit::ThemeMode::Light);
    auto dark = kit::Theme::for_mode(kit::ThemeMode::Dark);
    EXPECT_EQ(status_letter(ChangeKind::Untracked), "U");
    EXPECT_EQ(status_letter(ChangeKind::Conflicted), "U");
    EXPECT_EQ(status_tooltip(ChangeKind::TypeChanged), "Type changed");
    // Untracked is green like Added, Conflicted red like Deleted.
    EXPECT_EQ(status_color(ChangeKind::Untracked, light), status_color(ChangeKind::Added, light));
    // Light mode follows the theme's danger colour; dark mode has a fixed red of its own.
    EXPECT_EQ(status_color(ChangeKind::Conflicted, light), light.colors.danger);
    EXPECT_EQ(status_color(ChangeKind::Conflicted, dark), gui::hsla(0.0f, 0.75f, 0.58f, 1));
    EXPECT_EQ(status_color(ChangeKind::Modified, dark), gui::hsla(0.1333f, 0.90f, 0.62f, 1));
}

TEST(GitPathLabel, SplitsDirectoryFromNameOnOneLine)
{
    struct Case {
        std::string path;
        PathLabelParts parts;
    };
    // The cases are a root file, a nested file, a line break inside a name, and a name with
    // invalid bytes. In the last, each bad byte becomes one three-byte replacement character, and
    // the whole path moves into the name with no directory.
    const Case cases[] = {
        { "README.md", { "", "README.md" } },
        { "src/git/status.cpp", { "src/git/", "status.cpp" } },
        { "docs/line\nbreak.md", { "docs/", "linebreak.md" } },
        { "bad/\xff\xfe.txt", { "", "bad/\xEF\xBF\xBD\xEF\xBF\xBD.txt" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(path_label_parts(c.path), c.parts) << c.path;
}

TEST(RecentRepoItem, NamesParentSelectionAndSearch)
{
    // The second path has a doubled slash, yet the item must still count as selected;
    // std::filesystem compares paths by their elements.
    RecentRepoItem item("/Users/me/code/Project", std::filesystem::path("/Users/me//code/Project"));
    EXPECT_EQ(item.name, "Project");
    EXPECT_EQ(item.parent, "/Users/me/code/");
    EXPECT_TRUE(item.selected);
    // A query of blanks alone matches, as if nothing had been typed.
    EXPECT_TRUE(item.matches("   "));
    EXPECT_TRUE(item.matches("PROJ"));
    // "code" is not in the name, so the match has to come from the rest of the path, with the
    // blanks around the query ignored.
    EXPECT_TRUE(item.matches(" code "));
    EXPECT_FALSE(item.matches("other"));

    // A name that is not valid UTF-8 puts the whole path, with the byte replaced, into `name` and
    // leaves `parent` empty, the same rule as in path_label_parts.
    RecentRepoItem odd("/tmp/\xff-repo", std::nullopt);
    EXPECT_FALSE(odd.selected);
    EXPECT_EQ(odd.name, "/tmp/\xEF\xBF\xBD-repo");
    EXPECT_EQ(odd.parent, "");
}

TEST(GitTelemetry, GitDataMapAndDiffViewName)
{
    GitTelemetryFacts facts;
    // Default facts leave the repository name out but still carry a sidebar mode and a diff view.
    auto bare = sentry_git_data(facts);
    EXPECT_FALSE(bare.contains("repo_name"));
    EXPECT_EQ(bare.at("sidebar_mode"), "changes");
    EXPECT_EQ(bare.at("diff_view"), "inline");

    // The root path has no last component to use as a name, so the result is the fixed word
    // "repo".
    facts.repo = "/";
    facts.branch = "main";
    facts.selected_file = "docs/READ\r\nME.MD";
    facts.markdown_preview = true;
    facts.split_diff_view = true;
    facts.sidebar_mode = GitSidebarMode::History;
    auto data = sentry_git_data(facts);
    EXPECT_EQ(data.at("repo_name"), "repo");
    EXPECT_EQ(data.at("repo_hash").get<std::string>().size(), 12u);
    // Both the carriage return and the line feed are removed, which joins the name again.
    EXPECT_EQ(data.at("selected_file"), "docs/README.MD");
    EXPECT_EQ(data.at("branch"), "main");
    EXPECT_EQ(data.at("sidebar_mode"), "history");
    // Preview and split are both on here, and preview wins because the selected file is Markdown,
    // even with an upper-case extension.
    EXPECT_EQ(data.at("diff_view"), "markdown_preview");

    // The preview flag is still set, but a C file has no preview, so the split setting shows
    // through.
    facts.selected_file = "src/main.c";
    EXPECT_EQ(diff_view_name(facts), "split");
    // SVG files count as previewable too, again whatever the case of the extension.
    facts.selected_file = "icon.SVG";
    EXPECT_EQ(diff_view_name(facts), "markdown_preview");
    // Without a selected file there is nothing to preview, so split applies once more.
    facts.selected_file.reset();
    EXPECT_EQ(diff_view_name(facts), "split");

    // The caller's own entries win.
    auto merged = merge_git_data(facts, { { "branch", "mine" }, { "file", "x" } });
    // "branch" exists on both sides and keeps the caller's value, "file" is added, and "repo_name"
    // comes through from the facts.
    EXPECT_EQ(merged.at("branch"), "mine");
    EXPECT_EQ(merged.at("file"), "x");
    EXPECT_EQ(merged.at("repo_name"), "repo");
}

} // namespace
} // namespace workspace::git_page
