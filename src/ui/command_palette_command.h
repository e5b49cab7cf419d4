#pragma once

// The command palette's vocabulary: the commands a host page offers, the records its
// lists show (branches, repositories, stashes), the configuration a host hands to the
// palette and the action the palette hands back. Plain values, copied freely.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gui/element.h"

namespace gui {
class App;
class Window;
} // namespace gui

namespace ui::command_palette {

// What choosing a command does, and its icon. The numeric values are stable.
enum class CommandPaletteCommandKind : std::uint8_t {
    SwitchRepository,
    SwitchBranch,
    CheckoutDetached,
    Commit,
    ContinueRebase,
    SkipRebase,
    Push,
    ForcePush,
    UndoLastCommit,
    Amend,
    StageSelectedFile,
    UnstageSelectedFile,
    AcceptAllCurrentConflicts,
    AcceptAllIncomingConflicts,
    CreateBranch,
    CreateBranchFrom,
    DeleteBranch,
    MergeBranch,
    AbortMerge,
    RebaseBranch,
    InteractiveRebase,
    InteractiveRebaseOnto,
    InteractiveRebaseEditCommits,
    InteractiveRebaseLastCommits,
    AbortRebase,
    CreatePullRequest,
    CherryPick,
    StageAll,
    UnstageAll,
    Pull,
    Fetch,
    Stash,
    StashWithUntracked,
    ApplyStash,
    DropStash,
    PopStash,
    OpenRepository,
    GoToGit,
    GoToGithub,
    OpenFromGithubUrl,
    SwitchToPrBranch,
    ToggleUnchangedFiles,
    OpenHistoryInSidebar,
    OpenChangesInSidebar,
    GoToGitConfig,
    GoToSettings,
    GoToAbout,
    SendFeedback,
};
inline constexpr std::size_t kCommandKindCount = 48;

// The page that hosts the palette; decides which global commands it gets.
enum class CommandPalettePageKind : std::uint8_t {
    Git,
    GithubHome,
    GithubRepo,
    PullRequest,
    GitConfig,
    Settings,
    About
};

// Which repository view an opened GitHub URL asks for.
enum class GithubUrlTarget : std::uint8_t { PullRequests, Issues, Repository };

struct CommandPaletteCommand {
    std::string title; // the row label, matched first
    std::optional<std::string> description; // matched second, never drawn
    CommandPaletteCommandKind kind = CommandPaletteCommandKind::Commit;

    bool operator==(const CommandPaletteCommand&) const = default;

    static CommandPaletteCommand switch_repository();
    static CommandPaletteCommand switch_branch();
    static CommandPaletteCommand checkout_detached();
    static CommandPaletteCommand commit();
    static CommandPaletteCommand continue_rebase();
    static CommandPaletteCommand skip_rebase();
    static CommandPaletteCommand force_push();
    static CommandPaletteCommand undo_last_commit();
    static CommandPaletteCommand amend();
    static CommandPaletteCommand stage_selected_file();
    static CommandPaletteCommand unstage_selected_file();
    static CommandPaletteCommand accept_all_current_conflicts();
    static CommandPaletteCommand accept_all_incoming_conflicts();
    static CommandPaletteCommand delete_branch();
    static CommandPaletteCommand merge_branch();
    static CommandPaletteCommand abort_merge();
    static CommandPaletteCommand rebase_branch();
    static CommandPaletteCommand interactive_rebase();
    static CommandPaletteCommand abort_rebase();
    static CommandPaletteCommand create_pull_request();
    static CommandPaletteCommand cherry_pick();
    static CommandPaletteCommand stage_all();
    static CommandPaletteCommand unstage_all();
    static CommandPaletteCommand pull();
    static CommandPaletteCommand fetch();
    static CommandPaletteCommand stash();
    static CommandPaletteCommand stash_with_untracked();
    static CommandPaletteCommand apply_stash();
    static CommandPaletteCommand drop_stash();
    static CommandPaletteCommand pop_stash();
    static CommandPaletteCommand open_repository();
    static CommandPaletteCommand switch_to_pr_branch();
    // "Hide unchanged files" while they are shown, "Show unchanged files" otherwise.
    static CommandPaletteCommand toggle_unchanged_files(bool unchanged_shown);

    // The navigation commands every host appends after its own, for `page` and the
    // sign-in state: Go to Git, [Go to GitHub, Open from GitHub URL], Go to Git Config,
    // Go to Settings, Go to About, [History and Changes in sidebar on the Git page], Send
    // Feedback — less the entry of the page itself.
    static std::vector<CommandPaletteCommand> default_global_commands(CommandPalettePageKind page, bool signed_in);

    // The asset path of the kind's icon: a kit drawing ("icons/check.svg"), the program's
    // own, or for Go to Git Config the file-type icon of ".gitconfig" (light variant).
    static std::string icon_path(CommandPaletteCommandKind kind);
    // The kind's icon element.
    static gui::AnyElement icon(CommandPaletteCommandKind kind);

    // Whether the command is listed for `query`, taken as given (no trimming): an empty
    // query keeps everything; "Open from GitHub URL" stays for any GitHub URL; otherwise
    // the lower-cased title, then the description, must contain the lower-cased query.
    bool matches(std::string_view query) const;
    // The same test with the query already lower-cased by the caller (lists lower-case
    // once per search); `query` is the original, for the GitHub URL test.
    bool matches_lower(std::string_view query, std::string_view lower_query) const;
};

struct CommandPaletteBranch {
    std::string name;
    bool is_remote = false;
    bool operator==(const CommandPaletteBranch&) const = default;
};

struct CommandPaletteRepository {
    std::string path;
    bool operator==(const CommandPaletteRepository&) const = default;
};

struct CommandPaletteStash {
    std::string message;
    std::string commit_id; // the stash commit's full hexadecimal id
    std::uint64_t index = 0; // N of stash@{N}
    bool operator==(const CommandPaletteStash&) const = default;
};

// A row of the Switch branch list: a create command or a branch.
using BranchListWithCommands = std::variant<CommandPaletteCommand, std::shared_ptr<const CommandPaletteBranch>>;

// What the palette hands to the host: one alternative per thing the user can ask for.
struct CommandPaletteAction {
    struct SwitchRepository {
        CommandPaletteRepository repository;
        bool operator==(const SwitchRepository&) const = default;
    };
    struct SwitchBranch {
        CommandPaletteBranch branch;
        bool operator==(const SwitchBranch&) const = default;
    };
    struct CheckoutDetached {
        std::string target; // commit hash or tag, trimmed
        bool operator==(const CheckoutDetached&) const = default;
    };
    struct Commit {
        bool operator==(const Commit&) const = default;
    };
    struct ContinueRebase {
        bool operator==(const ContinueRebase&) const = default;
    };
    struct SkipRebase {
        bool operator==(const SkipRebase&) const = default;
    };
    struct Push {
        bool operator==(const Push&) const = default;
    };
    struct ForcePush {
        bool operator==(const ForcePush&) const = default;
    };
    struct UndoLastCommit {
        bool operator==(const UndoLastCommit&) const = default;
    };
    struct Amend {
        bool operator==(const Amend&) const = default;
    };
    struct StageSelectedFile {
        bool operator==(const StageSelectedFile&) const = default;
    };
    struct UnstageSelectedFile {
        bool operator==(const UnstageSelectedFile&) const = default;
    };
    struct AcceptAllCurrentConflicts {
        bool operator==(const AcceptAllCurrentConflicts&) const = default;
    };
    struct AcceptAllIncomingConflicts {
        bool operator==(const AcceptAllIncomingConflicts&) const = default;
    };
    struct CreateBranch {
        std::string name; // as typed, not trimmed
        bool operator==(const CreateBranch&) const = default;
    };
    struct CreatePullRequest {
        bool operator==(const CreatePullRequest&) const = default;
    };
    struct CreateBranchFrom {
        CommandPaletteBranch base;
        std::string name;
        bool operator==(const CreateBranchFrom&) const = default;
    };
    struct DeleteBranch {
        CommandPaletteBranch branch;
        bool operator==(const DeleteBranch&) const = default;
    };
    struct MergeBranch {
        CommandPaletteBranch branch;
        bool operator==(const MergeBranch&) const = default;
    };
    struct AbortMerge {
        bool operator==(const AbortMerge&) const = default;
    };
    struct RebaseBranch {
        CommandPaletteBranch onto;
        bool operator==(const RebaseBranch&) const = default;
    };
    struct InteractiveRebaseOnto {
        CommandPaletteBranch branch;
        bool operator==(const InteractiveRebaseOnto&) const = default;
    };
    struct InteractiveRebaseEditCommits {
        CommandPaletteBranch branch;
        bool operator==(const InteractiveRebaseEditCommits&) const = default;
    };
    struct InteractiveRebaseLastCommits {
        std::uint64_t count = 2; // at least 2
        bool operator==(const InteractiveRebaseLastCommits&) const = default;
    };
    struct AbortRebase {
        bool operator==(const AbortRebase&) const = default;
    };
    struct CherryPick {
        std::vector<std::string> commits; // in input order
        bool operator==(const CherryPick&) const = default;
    };
    struct StageAll {
        bool operator==(const StageAll&) const = default;
    };
    struct UnstageAll {
        bool operator==(const UnstageAll&) const = default;
    };
    struct Pull {
        bool operator==(const Pull&) const = default;
    };
    struct Fetch {
        bool operator==(const Fetch&) const = default;
    };
    struct Stash {
        std::optional<std::string> message; // none when the trimmed input was empty
        bool include_untracked = false;
        bool operator==(const Stash&) const = default;
    };
    struct ApplyStash {
        CommandPaletteStash stash;
        bool operator==(const ApplyStash&) const = default;
    };
    struct DropStash {
        CommandPaletteStash stash;
        bool operator==(const DropStash&) const = default;
    };
    struct PopStash {
        CommandPaletteStash stash;
        bool operator==(const PopStash&) const = default;
    };
    struct OpenRepository {
        bool operator==(const OpenRepository&) const = default;
    };
    struct GoToGit {
        bool operator==(const GoToGit&) const = default;
    };
    struct GoToGithub {
        bool operator==(const GoToGithub&) const = default;
    };
    struct OpenGithubRepository {
        std::string owner, repo;
        GithubUrlTarget target = GithubUrlTarget::Repository;
        std::optional<std::uint64_t> number; // the issue, for `Issues`
        std::optional<std::uint64_t> comment_id;
        bool operator==(const OpenGithubRepository&) const = default;
    };
    struct OpenGithubPullRequest {
        std::string owner, repo;
        std::uint64_t number = 0;
        bool open_files = false;
        std::optional<std::uint64_t> review_comment_id;
        bool operator==(const OpenGithubPullRequest&) const = default;
    };
    struct SwitchToPrBranch {
        bool operator==(const SwitchToPrBranch&) const = default;
    };
    struct ToggleUnchangedFiles {
        bool operator==(const ToggleUnchangedFiles&) const = default;
    };
    struct OpenHistoryInSidebar {
        bool operator==(const OpenHistoryInSidebar&) const = default;
    };
    struct OpenChangesInSidebar {
        bool operator==(const OpenChangesInSidebar&) const = default;
    };
    struct GoToGitConfig {
        bool operator==(const GoToGitConfig&) const = default;
    };
    struct GoToSettings {
        bool operator==(const GoToSettings&) const = default;
    };
    struct GoToAbout {
        bool operator==(const GoToAbout&) const = default;
    };
    struct SendFeedback {
        bool operator==(const SendFeedback&) const = default;
    };

    using Variant = std::variant<SwitchRepository, SwitchBranch, CheckoutDetached, Commit, ContinueRebase, SkipRebase,
        Push, ForcePush, UndoLastCommit, Amend, StageSelectedFile, UnstageSelectedFile, AcceptAllCurrentConflicts,
        AcceptAllIncomingConflicts, CreateBranch, CreatePullRequest, CreateBranchFrom, DeleteBranch, MergeBranch,
        AbortMerge, RebaseBranch, InteractiveRebaseOnto, InteractiveRebaseEditCommits, InteractiveRebaseLastCommits,
        AbortRebase, CherryPick, StageAll, UnstageAll, Pull, Fetch, Stash, ApplyStash, DropStash, PopStash,
        OpenRepository, GoToGit, GoToGithub, OpenGithubRepository, OpenGithubPullRequest, SwitchToPrBranch,
        ToggleUnchangedFiles, OpenHistoryInSidebar, OpenChangesInSidebar, GoToGitConfig, GoToSettings, GoToAbout,
        SendFeedback>;
    Variant value;

    template<typename T>
    requires std::is_constructible_v<Variant, T> CommandPaletteAction(T alternative)
        : value(std::move(alternative))
    {
    }
    template<typename T> const T* get_if() const { return std::get_if<T>(&value); }
    template<typename T> bool is() const { return std::holds_alternative<T>(value); }
    bool operator==(const CommandPaletteAction&) const = default;
};

// The answer of a host's handler: success closes the palette, an error text is shown in
// it. Hosts answer "Command not available." for an action they do not carry out.
using CommandPaletteResult = std::expected<void, std::string>;
inline constexpr std::string_view kCommandNotAvailable = "Command not available.";

// Receives each chosen action on the UI thread, from inside the palette's own event
// handling.
using CommandPaletteHandler
    = std::shared_ptr<const std::function<CommandPaletteResult(CommandPaletteAction, gui::Window&, gui::App&)>>;

inline CommandPaletteHandler make_handler(
    std::function<CommandPaletteResult(CommandPaletteAction, gui::Window&, gui::App&)> f)
{
    return std::make_shared<const std::function<CommandPaletteResult(CommandPaletteAction, gui::Window&, gui::App&)>>(
        std::move(f));
}

// What a host hands to the palette; read once, when the palette is created.
struct CommandPaletteConfig {
    std::vector<CommandPaletteCommand> commands; // in the host's order
    std::vector<CommandPaletteBranch> branches;
    std::vector<CommandPaletteBranch> delete_branches; // the Git page leaves out the current branch
    std::vector<CommandPaletteStash> stashes;
    std::vector<CommandPaletteRepository> repositories;
    std::optional<std::string> default_stash_message;
    CommandPaletteHandler on_action;
    bool open_on_switch_branch = false;

    CommandPaletteConfig with_stashes(std::vector<CommandPaletteStash> list) &&
    {
        stashes = std::move(list);
        return std::move(*this);
    }
    CommandPaletteConfig with_repositories(std::vector<CommandPaletteRepository> list) &&
    {
        repositories = std::move(list);
        return std::move(*this);
    }
    CommandPaletteConfig with_delete_branches(std::vector<CommandPaletteBranch> list) &&
    {
        delete_branches = std::move(list);
        return std::move(*this);
    }
};

} // namespace ui::command_palette
