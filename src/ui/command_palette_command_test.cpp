/*
 * Checks the command records behind the palette without opening a window: how a query matches a
 * command, which global commands a page offers, how the toggle is worded and which icon a kind
 * has. Commands come from the factory functions or are brace-built from title, optional
 * description and kind, so that a case can vary one of them alone. Only the icon test reaches
 * beyond the records, loading files through the application's asset source.
 */
#include "ui/command_palette_command.h"

#include <gtest/gtest.h>

#include "kit/assets.h"
#include "ui/app_assets.h"

namespace ui::command_palette {
namespace {

using Kind = CommandPaletteCommandKind;
using Page = CommandPalettePageKind;

// Comparing titles in order makes a missing, extra or misplaced command fail alike.
std::vector<std::string> titles(const std::vector<CommandPaletteCommand>& commands)
{
    std::vector<std::string> out;
    for (const auto& c : commands)
        out.push_back(c.title);
    return out;
}

TEST(CommandPaletteCommand, MatchesTitleThenDescriptionIgnoringCase)
{
    struct Case {
        CommandPaletteCommand command;
        std::string query;
        bool matches;
    };
    // The pull request link below occurs in neither the title nor the description, so a substring
    // test alone would reject it. The same link must not match the commit command.
    const CommandPaletteCommand github_url { "Open from GitHub URL", "Open a supported GitHub page from a GitHub URL",
        Kind::OpenFromGithubUrl };
    // With no description there is no second text to try, so "create" must fail on "Commit".
    const CommandPaletteCommand no_description { "Commit", std::nullopt, Kind::Commit };
    const Case cases[] = {
        { CommandPaletteCommand::switch_branch(), "BRANCH", true },
        { CommandPaletteCommand::switch_branch(), "checkout", true }, // through the description
        { CommandPaletteCommand::switch_branch(), "", true },
        { CommandPaletteCommand::switch_branch(), "merge", false },
        // Spaces are part of the substring: the title ends in "stash", the description
        // still holds "stash ".
        { CommandPaletteCommand::drop_stash(), "stash ", true },
        { CommandPaletteCommand::drop_stash(), "stash entry", true },
        { CommandPaletteCommand::pop_stash(), "stash  ", false },
        { no_description, "create", false },
        // Full Unicode lower-casing: capital sharp s and Greek capitals.
        { { "Straẞe wechseln", std::nullopt, Kind::Commit }, "STRAẞE", true },
        { { "Ωμέγα", std::nullopt, Kind::Commit }, "ΩΜΈΓΑ", true },
        { github_url, "https://github.com/acme/widgets/pull/42", true },
        { github_url, "https://gitlab.com/acme/widgets/pull/42", false },
        { github_url, "github", true },
        { CommandPaletteCommand::commit(), "https://github.com/acme/widgets/pull/42", false },
    };
    // The quotes around the query keep an empty one or a trailing space visible in a failure
    // message.
    for (const auto& c : cases)
        EXPECT_EQ(c.command.matches(c.query), c.matches) << c.command.title << " / '" << c.query << "'";
}

TEST(CommandPaletteCommand, GlobalCommandsFollowThePageAndTheSignIn)
{
    struct Case {
        Page page;
        bool signed_in;
        std::vector<std::string> titles;
    };
    // A page leaves out the command that leads to itself. The two GitHub commands need a sign-in,
    // and the sidebar pair belongs to the Git page.
    const Case cases[] = {
        { Page::Git, true,
            { "Go to GitHub", "Open from GitHub URL", "Go to Git Config", "Go to Settings", "Go to About",
                "Open History in sidebar", "Open Changes in sidebar", "Send Feedback" } },
        { Page::About, false, { "Go to Git", "Go to Git Config", "Go to Settings", "Send Feedback" } },
        { Page::GithubHome, true,
            { "Go to Git", "Open from GitHub URL", "Go to Git Config", "Go to Settings", "Go to About",
                "Send Feedback" } },
        { Page::GithubRepo, false,
            { "Go to Git", "Go to Git Config", "Go to Settings", "Go to About", "Send Feedback" } },
        { Page::Settings, true,
            { "Go to Git", "Go to GitHub", "Open from GitHub URL", "Go to Git Config", "Go to About",
                "Send Feedback" } },
        { Page::GitConfig, false, { "Go to Git", "Go to Settings", "Go to About", "Send Feedback" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(CommandPaletteCommand::default_global_commands(c.page, c.signed_in)), c.titles)
            << int(c.page) << " " << c.signed_in;
}

TEST(CommandPaletteCommand, ToggleUnchangedFilesReadsByTheCurrentState)
{
    // The argument is the present state, while the title names the effect of choosing the command:
    // true offers to hide.
    auto hide = CommandPaletteCommand::toggle_unchanged_files(true);
    auto show = CommandPaletteCommand::toggle_unchanged_files(false);
    EXPECT_EQ(hide.title, "Hide unchanged files");
    EXPECT_EQ(hide.description, "Show only files changed in this pull request");
    EXPECT_EQ(show.title, "Show unchanged files");
    EXPECT_EQ(show.description, "Show all project files alongside changed files");
    EXPECT_EQ(hide.kind, Kind::ToggleUnchangedFiles);
    EXPECT_EQ(show.kind, Kind::ToggleUnchangedFiles);
}

TEST(CommandPaletteCommand, EveryKindsIconIsAnAssetTheProgramShips)
{
    assets::AppAssets source(kit::asset_source());
    // The cast reaches every kind only if the enumerators run from zero without gaps.
    for (std::size_t i = 0; i < kCommandKindCount; ++i) {
        std::string path = CommandPaletteCommand::icon_path(static_cast<Kind>(i));
        auto bytes = source.load(path);
        // The result is nested, so the outer test must come before the inner one is asked.
        EXPECT_TRUE(bytes && bytes->has_value()) << i << " " << path;
    }
    // The loop accepts any file that loads, even another kind's icon, so a few exact paths are
    // pinned here.
    EXPECT_EQ(CommandPaletteCommand::icon_path(Kind::GoToGitConfig), "file-icons/git.svg");
    EXPECT_EQ(CommandPaletteCommand::icon_path(Kind::Amend), "icons/replace.svg");
    EXPECT_EQ(CommandPaletteCommand::icon_path(Kind::Fetch), "icons/refresh-ccw.svg");
}

} // namespace
} // namespace ui::command_palette
