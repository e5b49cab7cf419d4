/*
 * Joins what a page registers for the palettes with what the shell offers everywhere. Pages store
 * builder functions by page kind in one app-wide registry, and the builders run when a palette is
 * opened, so they can give the page's state at that moment. For commands, the page's list comes
 * first and the global commands follow; a chosen action is tried on the page's handler, then on
 * the shell's. File search has no global part, so without a registered builder nothing opens.
 */
#include "workspace/palette/page_palettes.h"

#include "workspace/feedback_dialog/feedback_dialog.h"
#include "workspace/navigation/github_navigation.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/palette/file_search_palette.h"

namespace workspace::palette {

namespace {

using Action = CommandPaletteAction;

// Creates the registry on the first registration. The lookups use `try_global` instead, so asking
// about a page never creates it.
PagePalettes& registry(gui::App& app)
{
    if (!app.has_global<PagePalettes>())
        app.set_global(PagePalettes {});
    return app.global<PagePalettes>();
}

CommandPaletteResult navigate(gui::App& app, std::string_view path)
{
    // The empty result returned below means success; the navigation itself reports nothing back
    // here.
    NavigationHistory::navigate(app, path);
    return {};
}

GithubRepoTargetKind repo_target_kind(ui::command_palette::GithubUrlTarget target)
{
    switch (target) {
    case ui::command_palette::GithubUrlTarget::PullRequests:
        return GithubRepoTargetKind::PullRequestList;
    case ui::command_palette::GithubUrlTarget::Issues:
        return GithubRepoTargetKind::IssueList;
    case ui::command_palette::GithubUrlTarget::Repository:
        break;
    }
    // The repository case breaks out to here, so the overview is also the fallback for a value
    // outside the listed ones.
    return GithubRepoTargetKind::RepositoryOverview;
}

} // namespace

void PagePalettes::register_commands(gui::App& app, CommandPalettePageKind kind, PageCommandsBuilder build)
{
    registry(app).commands_[kind] = std::move(build);
}

void PagePalettes::register_file_search(gui::App& app, CommandPalettePageKind kind, PageFileSearchBuilder build)
{
    registry(app).file_search_[kind] = std::move(build);
}

const PageCommandsBuilder* PagePalettes::commands(gui::App& app, CommandPalettePageKind kind)
{
    auto* palettes = app.try_global<PagePalettes>();
    if (!palettes)
        return nullptr;
    auto found = palettes->commands_.find(kind);
    // The pointer leads into the registry's map: registering another kind leaves it valid, and
    // registering this kind again replaces the function behind it.
    return found == palettes->commands_.end() ? nullptr : &found->second;
}

const PageFileSearchBuilder* PagePalettes::file_search(gui::App& app, CommandPalettePageKind kind)
{
    auto* palettes = app.try_global<PagePalettes>();
    if (!palettes)
        return nullptr;
    auto found = palettes->file_search_.find(kind);
    return found == palettes->file_search_.end() ? nullptr : &found->second;
}

// The outer optional says whether the action belongs to the shell, the inner result how it went.
// None is therefore different from an error: it lets the caller give its own answer.
std::optional<CommandPaletteResult> handle_global_action(const Action& action, gui::Window& window, gui::App& app)
{
    if (action.is<Action::GoToGit>())
        return navigate(app, route_path(RouteId::Git));
    if (action.is<Action::GoToGithub>()) {
        // Asks the home page to refresh before showing it. The navigation goes ahead even if no
        // home page has installed its handle.
        GithubPageHandle::refresh(app);
        return navigate(app, route_path(RouteId::Github));
    }
    if (action.is<Action::GoToGitConfig>())
        return navigate(app, route_path(RouteId::GitConfig));
    if (action.is<Action::GoToSettings>())
        return navigate(app, route_path(RouteId::Settings));
    if (action.is<Action::GoToAbout>())
        return navigate(app, route_path(RouteId::About));
    if (const auto* repo = action.get_if<Action::OpenGithubRepository>()) {
        // The number and comment are passed on whatever the target kind is.
        open_repo_target(app, repo->owner, repo->repo, repo_target_kind(repo->target), repo->number, repo->comment_id);
        return CommandPaletteResult {};
    }
    if (const auto* pr = action.get_if<Action::OpenGithubPullRequest>()) {
        // The open target is filled by position: the review comment first, then the flag for the
        // Changes tab.
        open_pr_target(
            app, pr->owner, pr->repo, pr->number, GithubPrOpenTarget { pr->review_comment_id, pr->open_files });
        return CommandPaletteResult {};
    }
    if (action.is<Action::SendFeedback>()) {
        feedback_dialog::open_feedback_dialog_on_next_frame(window);
        return CommandPaletteResult {};
    }
    return std::nullopt;
}

CommandPaletteConfig page_command_palette_config(
    CommandPalettePageKind kind, bool signed_in, gui::Window& window, gui::App& app)
{
    // Without a registration this stays at its defaults, with no commands of its own and an empty
    // handler, and the palette shows just the global commands.
    PageCommands page;
    if (const auto* build = PagePalettes::commands(app, kind))
        page = (*build)(window, app);
    CommandPaletteConfig config = std::move(page.config);
    for (auto& command : ui::command_palette::CommandPaletteCommand::default_global_commands(kind, signed_in))
        config.commands.push_back(std::move(command));
    // Replaces whatever handler the page's configuration carried. The page's own handler is moved
    // into the closure because `page` is gone by the time a command is chosen.
    config.on_action
        = ui::command_palette::make_handler([page_action = std::move(page.on_action)](Action action,
                                                gui::Window& window, gui::App& app) -> CommandPaletteResult {
              // An empty `std::function` throws when called, hence the first test. The second
              // looks only at whether there is an answer, so a page that answers with an error
              // also ends the matter and the shell is not asked.
              if (page_action)
                  if (auto answer = page_action(action, window, app))
                      return *answer;
              if (auto answer = handle_global_action(action, window, app))
                  return *answer;
              // Reached when both handlers gave none; the palette gets the message as an error
              // result.
              return std::unexpected(std::string(ui::command_palette::kCommandNotAvailable));
          });
    return config;
}

void open_page_command_palette(CommandPalettePageKind kind, bool signed_in, gui::Window& window, gui::App& app)
{
    ui::command_palette::open_command_palette(window, app, page_command_palette_config(kind, signed_in, window, app));
}

bool open_page_file_search(CommandPalettePageKind kind, gui::Window& window, gui::App& app)
{
    const auto* build = PagePalettes::file_search(app, kind);
    if (!build)
        return false;
    PageFileSearch offer = (*build)(window, app);
    file_search_palette::open_file_search_palette(
        window, app, std::move(offer.entries), std::move(offer.on_open), offer.sort);
    // The answer depends on the registration alone, not on how many entries the builder gave.
    return true;
}

} // namespace workspace::palette
