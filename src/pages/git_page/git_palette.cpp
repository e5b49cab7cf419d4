/*
 * Turns the Git page's state into the palette's contents and opens it. facts copies the page state
 * into a PaletteFacts, config adds the lists and the flags derived from them, and
 * git_palette_commands turns the finished facts into an ordered command list. The small predicates
 * work on facts alone, so the action side can ask them again with freshly read facts. install
 * registers a callback that runs this chain, and open asks the shell for the configuration of the
 * same page kind.
 */
#include "pages/git_page/git_palette.h"

#include "editor/editor.h"
#include "pages/git_page/diff_area_parts.h"
#include "pages/git_page/git_page.h"
#include "ui/command_palette.h"
#include "workspace/config/config_store.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/auth_state_store.h"

#include <algorithm>

namespace workspace::git_page {

using git::status::ChangeKind;
using git::status::RepoStatusEntry;
using git::status::StagingState;
using ui::command_palette::CommandPaletteBranch;
using ui::command_palette::CommandPaletteRepository;
using ui::command_palette::CommandPaletteStash;
using Command = CommandPaletteCommand;

namespace {

bool any_conflicted(const std::vector<RepoStatusEntry>& entries)
{
    return std::ranges::any_of(entries, [](const RepoStatusEntry& e) { return e.kind == ChangeKind::Conflicted; });
}

bool has_non_white_space(std::string_view text)
{
    // The unsigned char parameter matters: std::isspace has undefined behaviour for a negative
    // char, which a byte of UTF-8 text can be. An empty text, or one of blanks and line breaks,
    // yields false.
    return std::ranges::any_of(text, [](unsigned char c) { return !std::isspace(c); });
}

} // namespace

bool is_detached(const PaletteFacts& facts)
{
    // Facts without a branch do not count as detached here, so a caller that needs a known branch
    // has to test f.branch itself.
    return facts.branch && facts.branch->branch == "HEAD";
}

bool should_show_commit_command(const PaletteFacts& f)
{
    // Any listed change is enough, staged or not, but a single conflicted entry withdraws the
    // command.
    return !f.rebase_in_progress && f.repo_selected && has_non_white_space(f.commit_message) && !f.entries.empty()
        && !any_conflicted(f.entries);
}

bool should_show_checkout_detached_command(const PaletteFacts& f)
{
    return f.repo_selected && f.head_has_commit && !f.merge_in_progress && !f.rebase_in_progress && f.branch
        && !is_detached(f);
}

bool should_show_interactive_rebase_command(const PaletteFacts& f)
{
    // The entries must be empty, so even one untracked file withdraws the command. A missing
    // branch does not, unlike for the detached checkout above, because is_detached is false then.
    return !f.rebase_in_progress && !f.merge_in_progress && f.repo_selected && f.head_has_commit && f.entries.empty()
        && !is_detached(f);
}

bool should_show_stage_selected_file_command(const PaletteFacts& f)
{
    return f.repo_selected && f.selected_entry && f.selected_entry->staging == StagingState::Unstaged;
}

bool should_show_unstage_selected_file_command(const PaletteFacts& f)
{
    // The complement of the stage test: every state other than Unstaged counts, so a selected file
    // gets one of the two commands and not both.
    return f.repo_selected && f.selected_entry && f.selected_entry->staging != StagingState::Unstaged;
}

bool should_show_accept_all_conflicts_commands(const PaletteFacts& f)
{
    return f.selected_entry && f.selected_entry->kind == ChangeKind::Conflicted && f.editor_has_unresolved_conflicts;
}

Command push_command(const PaletteFacts& f)
{
    Command push { "Push", "Push local commits to the remote branch",
        ui::command_palette::CommandPaletteCommandKind::Push };
    // Only the title changes. The kind stays Push, so both titles lead to the same action.
    if (f.branch && f.head_has_commit && !f.branch->has_upstream && !is_detached(f))
        push.title = "Push (Publish branch)";
    return push;
}

std::vector<Command> git_palette_commands(const PaletteFacts& f)
{
    std::vector<Command> out;
    // The arguments are evaluated before add runs, so a command that is not offered is still
    // built. push_command therefore has to cope with facts that hold no branch.
    auto add = [&](bool when, Command command) {
        if (when)
            out.push_back(std::move(command));
    };
    if (f.repo_selected) {
        const bool rebase = f.rebase_in_progress;
        const bool conflicted = any_conflicted(f.entries);
        // During a rebase with a conflicted file the user gets skip but not continue; once no
        // entry is conflicted, both are listed.
        add(rebase && !conflicted, Command::continue_rebase());
        add(rebase, Command::skip_rebase());
        add(should_show_commit_command(f), Command::commit());
        add(!rebase && f.can_push, push_command(f));
        add(!rebase && f.can_force_push, Command::force_push());
        add(!rebase && f.head_has_parent, Command::undo_last_commit());
        add(!rebase && f.head_has_commit, Command::amend());
        add(should_show_checkout_detached_command(f), Command::checkout_detached());
        // This test and the next are both negative, so an entry that is neither Staged nor
        // Unstaged would offer stage all as well as unstage all.
        add(std::ranges::any_of(f.entries, [](const auto& e) { return e.staging != StagingState::Staged; }),
            Command::stage_all());
        add(std::ranges::any_of(f.entries, [](const auto& e) { return e.staging != StagingState::Unstaged; }),
            Command::unstage_all());
        add(should_show_unstage_selected_file_command(f), Command::unstage_selected_file());
        add(should_show_stage_selected_file_command(f), Command::stage_selected_file());
        add(should_show_accept_all_conflicts_commands(f), Command::accept_all_current_conflicts());
        add(should_show_accept_all_conflicts_commands(f), Command::accept_all_incoming_conflicts());
        out.push_back(Command::pull());
        out.push_back(Command::fetch());
        out.push_back(Command::cherry_pick());
        // With two untracked files and no other change, this plain stash is left out while the
        // variant that includes untracked files is offered.
        add(std::ranges::any_of(f.entries, [](const auto& e) { return e.kind != ChangeKind::Untracked; }),
            Command::stash());
        add(!f.entries.empty(), Command::stash_with_untracked());
        if (f.has_stashes) {
            out.push_back(Command::apply_stash());
            out.push_back(Command::drop_stash());
            out.push_back(Command::pop_stash());
        }
        // The whole group depends on a branch listing, the two abort commands included.
        if (f.branches_listed) {
            out.push_back(Command::switch_branch());
            add(f.can_delete_a_branch, Command::delete_branch());
            out.push_back(Command::merge_branch());
            add(f.merge_in_progress, Command::abort_merge());
            out.push_back(Command::rebase_branch());
            add(rebase, Command::abort_rebase());
            add(should_show_interactive_rebase_command(f), Command::interactive_rebase());
        }
        add(f.pull_request_context, Command::create_pull_request());
    }
    // The count includes the selected repository, which repository_texts adds when it is not among
    // the recent ones. With just that one known there is nothing to switch to.
    add(f.repository_count > 1, Command::switch_repository());
    out.push_back(Command::open_repository());
    return out;
}

// Leaves branches_listed, can_delete_a_branch, has_stashes, pull_request_context and
// repository_count at their defaults; config fills them in. A check made on these facts alone, as
// the actions do, must not depend on those five.
PaletteFacts GitPalette::facts(const GitPage& page, gui::App& app)
{
    PaletteFacts f;
    const RepoStatus& status = page.status();
    f.repo_selected = page.selected_repo().has_value();
    f.entries = status.entries;
    f.branch = status.branch;
    f.head_has_commit = status.head_has_commit;
    f.head_has_parent = status.head_has_parent;
    f.can_push = status.push.can_push;
    f.can_force_push = status.push.can_force_push;
    f.merge_in_progress = status.merge_in_progress;
    f.rebase_in_progress = status.rebase_in_progress;
    f.commit_message = page.composer().message(app);
    if (const auto& selected = page.selected_file()) {
        // The open file need not be in the status, for example once its change is committed.
        // selected_entry then stays empty and the commands for a selected file drop out.
        auto found = std::ranges::find_if(status.entries,
            [&](const RepoStatusEntry& e) { return diff_area_detail::same_repo_path(e.path, *selected); });
        if (found != status.entries.end())
            f.selected_entry = *found;
    }
    // The editor is asked only about a conflicted entry. With no editor, or a read-only one, the
    // flag stays false, which withdraws the accept-all commands.
    if (f.selected_entry && f.selected_entry->kind == ChangeKind::Conflicted)
        if (const auto& editor = page.open_editor(app); editor && !editor->read(app).read_only())
            f.editor_has_unresolved_conflicts = editor->update(app,
                [](editor::Editor& e, gui::Context<editor::Editor>&) { return e.has_unresolved_conflict_markers(); });
    return f;
}

namespace {

std::vector<CommandPaletteRepository> repository_texts(const std::optional<std::filesystem::path>& selected)
{
    std::vector<CommandPaletteRepository> out;
    for (const auto& recent : config::ConfigStore::load_recent_repositories())
        out.push_back({ display_path(recent.path) });
    if (selected) {
        std::string current = display_path(selected->string());
        // Both sides went through display_path, so the texts are comparable. A repository already
        // listed keeps its place, otherwise it goes first: /a selected with /b and /c recent gives
        // /a, /b, /c.
        if (std::ranges::none_of(out, [&](const auto& r) { return r.path == current; }))
            out.insert(out.begin(), { std::move(current) });
    }
    return out;
}

} // namespace

CommandPaletteConfig GitPalette::config(GitPage& page, gui::App& app)
{
    PaletteFacts f = facts(page, app);
    CommandPaletteConfig config;
    auto repositories = repository_texts(page.selected_repo());
    // Counted now because git_palette_commands needs the number and the list itself is moved into
    // config at the end.
    f.repository_count = repositories.size();
    if (page.selected_repo()) {
        // What the last snapshot and branch refresh read: opening reads no repository.
        const RepoStatus& status = page.status();
        if (!f.entries.empty() && status.default_stash_message)
            config.default_stash_message = *status.default_stash_message;
        for (const auto& s : status.stashes)
            config.stashes.push_back({ s.message, s.id, s.index });
        f.has_stashes = !config.stashes.empty();
        if (const auto& listing = page.branch_listing()) {
            f.branches_listed = true;
            // The status snapshot is preferred, and the listing's own status is the fallback. With
            // neither, no branch counts as current.
            std::optional<std::string> current;
            if (status.branch)
                current = status.branch->branch;
            else if (listing->status)
                current = listing->status->branch;
            for (const auto& b : listing->branches) {
                CommandPaletteBranch branch { b.name, b.is_remote };
                // Git refuses to delete the checked-out branch, so its local entry is held back.
                // On main, a listing of main and dev gives branches main and dev but only dev in
                // delete_branches. A remote entry of the same name goes into both lists.
                if (!(current && !b.is_remote && b.name == *current))
                    config.delete_branches.push_back(branch);
                config.branches.push_back(std::move(branch));
            }
            f.can_delete_a_branch = !config.delete_branches.empty();
        }
        f.pull_request_context = page.create_pull_request_branch_context(app).has_value();
    }
    // The commands come last because they read the flags set above. Chosen any earlier, the stash,
    // branch and pull request commands would be missing.
    config.commands = git_palette_commands(f);
    config.repositories = std::move(repositories);
    return config;
}

void GitPalette::install(gui::Context<GitPage>& cx)
{
    // Both closures below hold the page weakly, so the registration does not keep it alive.
    auto weak = cx.weak_entity();
    palette::PagePalettes::register_commands(
        cx, ui::command_palette::CommandPalettePageKind::Git, [weak](gui::Window&, gui::App& app) {
            // When the page is gone the callback is not run and the part keeps its default
            // configuration.
            palette::PageCommands part;
            (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>&) { part.config = config(page, app); });
            part.on_action = [weak](const CommandPaletteAction& action, gui::Window& window,
                                 gui::App& app) -> std::optional<CommandPaletteResult> {
                auto answer = weak.update(
                    app, [&](GitPage& page, gui::Context<GitPage>& cx) { return handle(page, action, window, cx); });
                // No value means that the page is gone. That differs from a refusal, which comes
                // back as an error inside the result.
                if (!answer)
                    return std::nullopt;
                return *answer;
            };
            return part;
        });
}

void GitPalette::open(bool on_branch_switcher, gui::Window& window, gui::App& app)
{
    // Without a registered auth store the user counts as signed out; testing has_global first
    // means the store is not asked for when it is absent.
    const bool signed_in
        = app.has_global<AuthStateStore>() && std::holds_alternative<AuthAuthenticated>(AuthStateStore::get(app));
    auto config = palette::page_command_palette_config(
        ui::command_palette::CommandPalettePageKind::Git, signed_in, window, app);
    config.open_on_switch_branch = on_branch_switcher;
    ui::command_palette::open_command_palette(window, app, std::move(config));
}

void GitPalette::refresh(GitPage& page, gui::Context<GitPage>& cx)
{
    // This runs after failures as well, since a git operation may have changed files or refs
    // before it stopped.
    page.reload_status(cx);
    page.refresh_branches(cx);
    GitPage::refresh_editor(page.open_editor(cx), cx);
}

} // namespace workspace::git_page
