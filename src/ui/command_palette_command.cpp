/*
 * Turns a command kind into everything the palette shows or searches for it: row title,
 * description, icon and the filter test. One constant table holds the texts and icons, and a
 * kind's numeric value is its row position. The factories copy a row into an owned command value,
 * while the icon functions go back to the table by kind, so a command carries no icon itself.
 * Hosts gather commands from the factories and append the global ones; lists then filter the
 * values through the match functions. Apart from the constant table there is no shared state, so
 * calls may come in any order.
 */
#include "ui/command_palette_command.h"

#include <array>

#include "gui/img.h"
#include "kit/icon.h"
#include "ui/file_icon.h"
#include "ui/github_url.h"
#include "ui/text_match.h"

namespace ui::command_palette {

using Kind = CommandPaletteCommandKind;

namespace {

// Title, description and icon of every kind, in declaration order. Kit icons are named
// by their drawing; the program's own by their asset path.
struct KindInfo {
    // Read only by the order check below; lookups go by position and never compare this field.
    Kind kind;
    // Views into string literals, so they stay valid for the whole run; `make` copies them into
    // owned strings.
    std::string_view title;
    std::string_view description;
    // Passed unchanged to `kit::icon`, so a bare name and a full asset path are both accepted
    // there.
    std::string_view icon;
};

// A new kind needs its enumerator, its row at the same position and a raised `kCommandKindCount`,
// all in one change. Surplus rows do not compile, and missing ones are caught by the order check.
// A kind without a factory, such as `Push`, still needs its row, because title and icon lookups
// work for any kind.
constexpr std::array<KindInfo, kCommandKindCount> kKinds { {
    { Kind::SwitchRepository, "Switch repository", "Switch to another recent repository", "folder-open" },
    { Kind::SwitchBranch, "Switch branch", "Checkout or create branches", "icons/git-branch.svg" },
    { Kind::CheckoutDetached, "Git checkout detached", "Detach HEAD at a commit hash or tag", "icons/git-branch.svg" },
    { Kind::Commit, "Commit", "Create a commit (stages all changes if needed)", "check" },
    { Kind::ContinueRebase, "Rebase continue", "Continue the current rebase", "check" },
    { Kind::SkipRebase, "Rebase skip", "Skip the current rebase commit", "icons/git-merge.svg" },
    { Kind::Push, "Push", "Push local commits to the remote branch", "arrow-up" },
    { Kind::ForcePush, "Force push (with lease)", "Force push local commits to the remote branch", "arrow-up" },
    { Kind::UndoLastCommit, "Undo last commit", "Undo the most recent local commit", "undo" },
    { Kind::Amend, "Amend", "Amend the most recent commit", "replace" },
    { Kind::StageSelectedFile, "Stage file", "Stage the selected file", "plus" },
    { Kind::UnstageSelectedFile, "Unstage file", "Unstage the selected file", "minus" },
    { Kind::AcceptAllCurrentConflicts, "Accept all current conflicts",
        "Resolve all conflict regions by keeping current changes", "replace" },
    { Kind::AcceptAllIncomingConflicts, "Accept all incoming conflicts",
        "Resolve all conflict regions by keeping incoming changes", "replace" },
    { Kind::CreateBranch, "Create branch", "Create a new branch", "plus" },
    { Kind::CreateBranchFrom, "Create branch from...", "Create a new branch from an existing branch", "plus" },
    { Kind::DeleteBranch, "Delete branch", "Force delete a local branch, or delete a remote branch", "delete" },
    { Kind::MergeBranch, "Merge branch", "Merge a branch into the current branch", "icons/git-merge.svg" },
    { Kind::AbortMerge, "Abort merge", "Abort the current merge operation", "undo" },
    { Kind::RebaseBranch, "Rebase branch", "Rebase the current branch onto another branch", "icons/git-merge.svg" },
    { Kind::InteractiveRebase, "Rebase interactive", "Interactively edit and reorder commits before rebasing",
        "icons/git-merge.svg" },
    { Kind::InteractiveRebaseOnto, "Onto branch", "Start interactive rebase onto another branch",
        "icons/git-merge.svg" },
    { Kind::InteractiveRebaseEditCommits, "Edit branch commits",
        "Reorder, squash, or edit commits without incorporating upstream changes", "icons/git-merge.svg" },
    { Kind::InteractiveRebaseLastCommits, "Last N commits (HEAD~n)", "Start interactive rebase for the last N commits",
        "icons/git-merge.svg" },
    { Kind::AbortRebase, "Abort rebase", "Abort the current rebase operation", "undo" },
    { Kind::CreatePullRequest, "Create pull request", "Create a pull request for the current branch",
        "icons/git-pull-request-arrow.svg" },
    { Kind::CherryPick, "Cherry pick", "Apply one or more commits to the current branch", "icons/git-merge.svg" },
    { Kind::StageAll, "Stage all", "Stage all changed files", "plus" },
    { Kind::UnstageAll, "Unstage all", "Unstage all staged files", "icons/arrow-up-from-line.svg" },
    { Kind::Pull, "Pull", "Pull changes from the remote branch", "arrow-down" },
    { Kind::Fetch, "Fetch", "Fetch updates from remote repositories", "icons/refresh-ccw.svg" },
    { Kind::Stash, "Stash", "Stash tracked changes", "icons/arrow-down-from-line.svg" },
    { Kind::StashWithUntracked, "Stash with untracked", "Stash tracked and untracked changes",
        "icons/arrow-down-from-line.svg" },
    { Kind::ApplyStash, "Apply stash", "Apply a stash entry without dropping it", "icons/arrow-up-from-line.svg" },
    { Kind::DropStash, "Drop stash", "Delete a stash entry", "delete" },
    { Kind::PopStash, "Pop stash", "Apply and delete a stash entry", "icons/arrow-up-from-line.svg" },
    { Kind::OpenRepository, "Open repository", "Pick and open a local repository", "folder-open" },
    { Kind::GoToGit, "Go to Git", "Navigate to the Git page", "icons/git-branch.svg" },
    { Kind::GoToGithub, "Go to GitHub", "Navigate to the GitHub page", "github" },
    { Kind::OpenFromGithubUrl, "Open from GitHub URL", "Open a supported GitHub page from a GitHub URL", "github" },
    { Kind::SwitchToPrBranch, "Switch to PR branch", "Switch the local repository to the current pull request branch",
        "icons/git-branch.svg" },
    { Kind::ToggleUnchangedFiles, "Show unchanged files", "Show all project files alongside changed files",
        "icons/scan-eye.svg" },
    { Kind::OpenHistoryInSidebar, "Open History in sidebar", "Switch Git sidebar to History", "icons/history.svg" },
    { Kind::OpenChangesInSidebar, "Open Changes in sidebar", "Switch Git sidebar to Changes", "icons/file-code.svg" },
    { Kind::GoToGitConfig, "Go to Git Config", "Edit ~/.gitconfig", "file" },
    { Kind::GoToSettings, "Go to Settings", "Navigate to Settings", "settings-2" },
    { Kind::GoToAbout, "Go to About", "Navigate to About", "icons/info.svg" },
    { Kind::SendFeedback, "Send Feedback", "Report a bug or suggest a feature", "icons/message-circle.svg" },
} };

// Runs at compile time and compares each row's kind with its index: `Commit` is the fourth
// enumerator, value 3, so `kKinds[3]` must be the Commit row.
constexpr bool kinds_in_order()
{
    // A table with too few rows is padded with zeroed ones, whose kind is 0 (`SwitchRepository`).
    // That differs from every index but 0, so a gap at the end fails here too.
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (static_cast<std::size_t>(kKinds[i].kind) != i)
            return false;
    return true;
}
// Without this, two swapped rows would still compile, and each command would show the other's
// title and icon while keeping its own kind.
static_assert(kinds_in_order(), "the kind table follows the enum's order");

// Indexes without a bounds check, so `kind` must be a declared enumerator. The reference points
// into the constant table and never dangles.
const KindInfo& info(Kind kind)
{
    return kKinds[static_cast<std::size_t>(kind)];
}

// Builds an owned command from the table row, so the result does not depend on the table and the
// description is always set. The kind comes from the argument, not from the row.
CommandPaletteCommand make(Kind kind)
{
    const KindInfo& k = info(kind);
    return { std::string(k.title), std::string(k.description), kind };
}

} // namespace

// `make` is local to this source file, so these factories are how a host gets a command with the
// table's wording. Each call returns a fresh value, which the host may edit without affecting
// later calls.
CommandPaletteCommand CommandPaletteCommand::switch_repository()
{
    return make(Kind::SwitchRepository);
}
CommandPaletteCommand CommandPaletteCommand::switch_branch()
{
    return make(Kind::SwitchBranch);
}
CommandPaletteCommand CommandPaletteCommand::checkout_detached()
{
    return make(Kind::CheckoutDetached);
}
CommandPaletteCommand CommandPaletteCommand::commit()
{
    return make(Kind::Commit);
}
CommandPaletteCommand CommandPaletteCommand::continue_rebase()
{
    return make(Kind::ContinueRebase);
}
CommandPaletteCommand CommandPaletteCommand::skip_rebase()
{
    return make(Kind::SkipRebase);
}
CommandPaletteCommand CommandPaletteCommand::force_push()
{
    return make(Kind::ForcePush);
}
CommandPaletteCommand CommandPaletteCommand::undo_last_commit()
{
    return make(Kind::UndoLastCommit);
}
CommandPaletteCommand CommandPaletteCommand::amend()
{
    return make(Kind::Amend);
}
CommandPaletteCommand CommandPaletteCommand::stage_selected_file()
{
    return make(Kind::StageSelectedFile);
}
CommandPaletteCommand CommandPaletteCommand::unstage_selected_file()
{
    return make(Kind::UnstageSelectedFile);
}
CommandPaletteCommand CommandPaletteCommand::accept_all_current_conflicts()
{
    return make(Kind::AcceptAllCurrentConflicts);
}
CommandPaletteCommand CommandPaletteCommand::accept_all_incoming_conflicts()
{
    return make(Kind::AcceptAllIncomingConflicts);
}
CommandPaletteCommand CommandPaletteCommand::delete_branch()
{
    return make(Kind::DeleteBranch);
}
CommandPaletteCommand CommandPaletteCommand::merge_branch()
{
    return make(Kind::MergeBranch);
}
CommandPaletteCommand CommandPaletteCommand::abort_merge()
{
    return make(Kind::AbortMerge);
}
CommandPaletteCommand CommandPaletteCommand::rebase_branch()
{
    return make(Kind::RebaseBranch);
}
CommandPaletteCommand CommandPaletteCommand::interactive_rebase()
{
    return make(Kind::InteractiveRebase);
}
CommandPaletteCommand CommandPaletteCommand::abort_rebase()
{
    return make(Kind::AbortRebase);
}
CommandPaletteCommand CommandPaletteCommand::create_pull_request()
{
    return make(Kind::CreatePullRequest);
}
CommandPaletteCommand CommandPaletteCommand::cherry_pick()
{
    return make(Kind::CherryPick);
}
CommandPaletteCommand CommandPaletteCommand::stage_all()
{
    return make(Kind::StageAll);
}
CommandPaletteCommand CommandPaletteCommand::unstage_all()
{
    return make(Kind::UnstageAll);
}
CommandPaletteCommand CommandPaletteCommand::pull()
{
    return make(Kind::Pull);
}
CommandPaletteCommand CommandPaletteCommand::fetch()
{
    return make(Kind::Fetch);
}
CommandPaletteCommand CommandPaletteCommand::stash()
{
    return make(Kind::Stash);
}
CommandPaletteCommand CommandPaletteCommand::stash_with_untracked()
{
    return make(Kind::StashWithUntracked);
}
CommandPaletteCommand CommandPaletteCommand::apply_stash()
{
    return make(Kind::ApplyStash);
}
CommandPaletteCommand CommandPaletteCommand::drop_stash()
{
    return make(Kind::DropStash);
}
CommandPaletteCommand CommandPaletteCommand::pop_stash()
{
    return make(Kind::PopStash);
}
CommandPaletteCommand CommandPaletteCommand::open_repository()
{
    return make(Kind::OpenRepository);
}
CommandPaletteCommand CommandPaletteCommand::switch_to_pr_branch()
{
    return make(Kind::SwitchToPrBranch);
}

// The kind is the same in both states, and so is the icon; only the texts differ. The host
// therefore has to pass the current state when it builds its list, and typing "hide" finds the
// command only while the unchanged files are shown.
CommandPaletteCommand CommandPaletteCommand::toggle_unchanged_files(bool unchanged_shown)
{
    if (unchanged_shown)
        return { "Hide unchanged files", "Show only files changed in this pull request", Kind::ToggleUnchangedFiles };
    return make(Kind::ToggleUnchangedFiles);
}

// Appends in display order, testing each entry on its own. Signed in on the Git page this gives
// eight commands: GitHub, GitHub URL, Git Config, Settings, About, History, Changes, Feedback.
// Signed out on the About page it gives four: Git, Git Config, Settings, Feedback.
std::vector<CommandPaletteCommand> CommandPaletteCommand::default_global_commands(
    CommandPalettePageKind page, bool signed_in)
{
    using Page = CommandPalettePageKind;
    std::vector<CommandPaletteCommand> commands;
    if (page != Page::Git)
        commands.push_back(make(Kind::GoToGit));
    // Only the GitHub home page drops Go to GitHub; repository and pull request pages keep it. The
    // URL command depends on sign-in alone, so it is offered on the home page as well.
    if (signed_in) {
        if (page != Page::GithubHome)
            commands.push_back(make(Kind::GoToGithub));
        commands.push_back(make(Kind::OpenFromGithubUrl));
    }
    if (page != Page::GitConfig)
        commands.push_back(make(Kind::GoToGitConfig));
    if (page != Page::Settings)
        commands.push_back(make(Kind::GoToSettings));
    if (page != Page::About)
        commands.push_back(make(Kind::GoToAbout));
    // These two switch the Git page's own sidebar, so no other page gets them.
    if (page == Page::Git) {
        commands.push_back(make(Kind::OpenHistoryInSidebar));
        commands.push_back(make(Kind::OpenChangesInSidebar));
    }
    // Added unconditionally, so the result is never empty and always ends with this entry.
    commands.push_back(make(Kind::SendFeedback));
    return commands;
}

// Resolves the table's icon entry to an asset path, with a file-type lookup tried first for Go to
// Git Config.
std::string CommandPaletteCommand::icon_path(Kind kind)
{
    // When the lookup finds nothing, control falls through to the table's plain "file" icon, so
    // this kind still gets a path.
    if (kind == Kind::GoToGitConfig)
        if (auto path = icons::file_icon_path_for_name_str(".gitconfig", false))
            return std::string(*path);
    // The icon element is built only to ask for its path, which turns a bare name such as "check"
    // into "icons/check.svg".
    return kit::icon(std::string(info(kind).icon)).path();
}

gui::AnyElement CommandPaletteCommand::icon(Kind kind)
{
    // The path's prefix decides how the icon is drawn, so a change to what `icon_path` returns can
    // also change the element type.
    std::string path = icon_path(kind);
    // File-type icons are full-colour pictures; everything else is a tinted outline.
    if (path.starts_with("file-icons/"))
        return gui::img(gui::AssetImage { std::move(path) }).size(gui::rems(1)).flex_none();
    // The path is moved from only in the branch that returns above, so it is still whole here.
    return kit::icon(std::move(path)).size(gui::rems(1));
}

// For a single test; a caller filtering many commands should lower-case once and use
// `matches_lower`. The lower-cased temporary lives until the call returns, so the view of it stays
// valid.
bool CommandPaletteCommand::matches(std::string_view query) const
{
    return matches_lower(query, lower_unicode(query));
}

// `lower_query` must be the lower-cased form of `query`, since it is not converted again here.
// "REMOTE", passed with "remote", misses the title "Fetch" but is found in its description, "Fetch
// updates from remote repositories", so the command is listed.
bool CommandPaletteCommand::matches_lower(std::string_view query, std::string_view lower_query) const
{
    // A pasted link is not part of this command's title or description, so without this test the
    // command would vanish just when it is useful. The kind is compared first, which keeps the
    // parser from running for every other command.
    if (kind == Kind::OpenFromGithubUrl && github_url::parse_github_url_action(query))
        return true;
    // Blanks count as text: " fetch" with a leading space is not empty and is found in neither
    // text of the Fetch command, so that row is dropped.
    if (query.empty())
        return true;
    if (lower_contains(title, lower_query))
        return true;
    // A command without a description can match by title only; the first operand also guards the
    // dereference.
    return description && lower_contains(*description, lower_query);
}

} // namespace ui::command_palette
