// The page entity: construction, its handle and palette parts, the tabs, refreshing and
// the effective branch.

#include "pages/github_repo_page/github_repo_page.h"

#include "gfm_markdown_viewer/image_render.h"
#include "workspace/core/unicode_text.h"
#include "workspace/navigation/github_navigation.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;
using ui::command_palette::CommandPaletteAction;
using ui::command_palette::CommandPalettePageKind;
using ui::command_palette::CommandPaletteResult;

// The handle is global to the app, so its callbacks hold the page weakly and do not keep it alive.
void install_handle(gui::WeakEntity<Page> weak, gui::App& app)
{
    app.set_global(GithubRepoPageHandle {
        .show_with_target_fn =
            [weak](const std::string& owner, const std::string& repo, const GithubRepoTarget& target, gui::App& app) {
                (void)weak.update(
                    app, [&](Page& page, PageContext& cx) { page.load_repository(owner, repo, target, cx); });
                // load_repository writes no path, so the location is set here. It is the
                // repository's plain route whichever tab the target names.
                NavigationHistory::navigate(app, route_path(RouteId::GithubRepo, { .owner = owner, .repo = repo }));
            },
        .refresh_fn =
            [weak](gui::App& app) {
                (void)weak.update(app, [](Page& page, PageContext& cx) { page.refresh_current_page(cx); });
            },
        .is_refreshing_fn =
            [weak](gui::App& app) {
                auto page = weak.upgrade();
                // A page that is gone counts as not refreshing.
                return page && page->read(app).is_refreshing();
            },
    });
}

void install_palettes(gui::WeakEntity<Page> weak, gui::App& app)
{
    palette::PagePalettes::register_commands(app, CommandPalettePageKind::GithubRepo, [weak](gui::Window&, gui::App&) {
        palette::PageCommands part;
        part.on_action = [weak](const CommandPaletteAction& action, gui::Window& window,
                             gui::App& app) -> std::optional<CommandPaletteResult> {
            // Filled by reference inside the update. It stays none if the page declines the action
            // or the callback never runs, and none leaves the action to the shell.
            std::optional<CommandPaletteResult> answer;
            (void)weak.update(app,
                [&](Page& page, PageContext& cx) { answer = page.handle_command_palette_action(action, window, cx); });
            return answer;
        };
        return part;
    });
    palette::PagePalettes::register_file_search(
        app, CommandPalettePageKind::GithubRepo, [weak](gui::Window&, gui::App& app) {
            auto page = weak.upgrade();
            return page ? page->read(app).code_file_search() : palette::PageFileSearch {};
        });
}

} // namespace

// An empty segment stands for the Overview and for any number outside the tabs; set_active_tab
// reads it as the route without a tab part.
std::string_view tab_segment(std::size_t tab)
{
    switch (tab) {
    case kReadmeTab:
        return "readme";
    case kCodeTab:
        return "code";
    case kPullRequestsTab:
        return "pulls";
    case kIssuesTab:
        return "issues";
    default:
        return {};
    }
}

// Takes over parts that are already built. The weak self reference, the window id and the control
// subscriptions are still unset afterwards; create fills them in before the page is handed out.
GithubRepoPage::GithubRepoPage(gui::FocusHandle focus, api::ApiClient client, gui::Entity<kit::TreeState> tree_state,
    gui::Entity<editor::Editor> editor, ListControls controls)
    : list_controls(std::move(controls))
    , code_tree_state(std::move(tree_state))
    , code_editor(std::move(editor))
    , highlight_cache(gfm_markdown_viewer::SyntaxHighlightCache::create())
    , focus_handle_(std::move(focus))
    , api_client_(std::move(client))
{
}

// Builds the controls first, while only the window and app are needed, then makes the page inside
// new_entity, where its weak reference is available for the handle, the palettes and the page
// itself.
gui::Entity<GithubRepoPage> GithubRepoPage::create(gui::Window& window, gui::App& app)
{
    auto input = [&](std::string_view placeholder) {
        auto state = kit::InputState::create(window, app);
        state.update(app, [&](kit::InputState& s, auto& icx) { s.set_placeholder(std::string(placeholder), icx); });
        return state;
    };
    auto select = [&](std::vector<kit::SelectItem> items, std::string selected, std::string_view placeholder) {
        auto state = app.new_entity(kit::SelectState(std::move(items)));
        state.update(app, [&](kit::SelectState& s, auto& scx) {
            s.set_selected_value(std::move(selected), scx);
            s.set_placeholder(std::string(placeholder), scx);
        });
        return state;
    };
    auto pull_request_list
        = [&] { return PullRequestListState::create(GithubRepoPullRequestListDelegate(), window, app); };
    auto issue_list = [&] { return IssueListState::create(GithubRepoIssueListDelegate(), window, app); };
    auto token_input = [&](RepoFilterTokenKind kind) { return input(filter_token_info(kind).placeholder); };
    using K = RepoFilterTokenKind;
    // Each factory call makes a separate entity, so no two states share a list and no two fields
    // share an input. Issues have no requested-reviewers field. The initializers must stay in the
    // order ListControls declares its members.
    ListControls controls {
        .pull_request_lists = { pull_request_list(), pull_request_list(), pull_request_list() },
        .issue_lists = { issue_list(), issue_list(), issue_list() },
        .pull_request_search = input("Search pull requests..."),
        .issue_search = input("Search issues..."),
        .pull_request_tokens = { token_input(K::Labels), token_input(K::Authors), token_input(K::Assignees),
            token_input(K::RequestedReviewers) },
        .issue_tokens = { token_input(K::Labels), token_input(K::Authors), token_input(K::Assignees) },
        .review_select = select(pull_request_review_select_items(), "any", "Any review state"),
        .sort_select = select(pull_request_sort_select_items(), "updated_desc", "Recently updated"),
        .base_select
        = select(pull_request_base_select_items({}, std::nullopt), std::string(kAnyBaseValue), "Any base branch"),
        .issue_sort_select = select(pull_request_sort_select_items(), "updated_desc", "Recently updated"),
    };
    return app.new_entity<Page>([&](PageContext& cx) {
        install_handle(cx.weak_entity(), cx);
        install_palettes(cx.weak_entity(), cx);
        // Avatars and README images load through the app's remote images.
        gfm_markdown_viewer::ensure_markdown_image_fetcher(cx);
        // An empty read-only document until a file is chosen; nothing is read from disk.
        auto editor = editor::Editor::new_snapshot("", std::nullopt, std::nullopt, cx);
        Page page(cx.focus_handle(), WorkspaceApi::get(cx), kit::TreeState::create(cx), std::move(editor),
            std::move(controls));
        // `page` is a local returned by value, so nothing set up here may keep its address; later
        // callbacks have to reach the page through the weak entity.
        page.self_ = cx.weak_entity();
        page.window_id_ = window.id();
        page.subscribe_to_list_controls(cx);
        return page;
    });
}

// A selected branch of only white space falls through to the default: "  " with default "main"
// gives "main". Without a usable selection the answer is none until the details are in.
std::optional<std::string> GithubRepoPage::effective_branch() const
{
    if (selected_branch)
        if (auto branch = normalize_non_empty_string(*selected_branch))
            return branch;
    if (repository_details)
        return normalize_non_empty_string(repository_details->default_branch);
    return std::nullopt;
}

// GitHub treats names that differ only in letter case as the same repository, so an answer
// requested for "Octo/Repo" still belongs to a page showing "octo/repo". Both parts must match.
bool GithubRepoPage::shows(std::string_view request_owner, std::string_view request_repo) const
{
    return ascii_lowercase(owner) == ascii_lowercase(request_owner)
        && ascii_lowercase(repo) == ascii_lowercase(request_repo);
}

bool GithubRepoPage::is_refreshing() const
{
    // Details and branches concern the whole page, so they count on every tab. Below, only the
    // active tab's own loads count, so a load left running for a hidden tab does not show as
    // refreshing.
    if (details_loading || branches_loading)
        return true;
    switch (active_tab) {
    case kOverviewTab:
        return code.tree_loading;
    case kReadmeTab:
        return readme.loading();
    case kCodeTab:
        return code.tree_loading || code.file_loading;
    case kPullRequestsTab:
        return pull_requests.loading;
    case kIssuesTab:
        return issues.loading;
    default:
        return false;
    }
}

void GithubRepoPage::set_active_tab(std::size_t tab, gui::Window& window, PageContext& cx)
{
    // Besides a repeated tab, this refuses numbers past the last one, so active_tab stays below
    // kTabCount.
    if (tab == active_tab || tab >= kTabCount)
        return;
    active_tab = tab;
    // Without a repository there is no route to write, but the tab still switches.
    if (!owner.empty() && !repo.empty()) {
        const std::string_view segment = tab_segment(tab);
        NavigationHistory::set_pathname(cx,
            segment.empty()
                ? route_path(RouteId::GithubRepo, { .owner = owner, .repo = repo })
                : route_path(RouteId::GithubRepoTab, { .owner = owner, .repo = repo, .tab = std::string(segment) }));
    }
    // A list tab's search takes the keyboard once the tab is drawn, so typing right after
    // the switch filters its list.
    auto focus_search_next_frame = [&](bool issues) {
        // The callback runs after this method has returned, so it holds the page weakly and checks
        // the tab again. Otherwise a second switch before the next frame would let the old tab's
        // search take the keyboard.
        window.on_next_frame([weak = cx.weak_entity(), issues](gui::Window& window, gui::App& app) {
            auto page = weak.upgrade();
            if (!page || page->read(app).active_tab != (issues ? kIssuesTab : kPullRequestsTab))
                return;
            const ListControls& c = page->read(app).list_controls;
            (issues ? c.issue_search : c.pull_request_search).read(app).focus(window);
        });
    };
    // This branch returns early so that the pending issue and comment survive: a link to an issue
    // still needs them while the Issues tab shows. Every other tab clears them below.
    if (tab == kIssuesTab) {
        const auto& options = filter_options.options;
        // The options are requested only while all three lists are empty and no request is
        // running. A repository that really has none is therefore asked about again on each switch
        // to this tab.
        if (options.labels.empty() && options.authors.empty() && options.assignees.empty() && !filter_options.loading)
            load_pull_request_filter_options(cx);
        cx.notify();
        focus_search_next_frame(true);
        return;
    }
    pending_issue_number.reset();
    pending_comment_id.reset();
    // Both loaders check what is already there, so coming back to a tab does not fetch a loaded
    // README or tree again. They read active_tab, which is why it is set before this point.
    if (tab == kReadmeTab)
        load_readme_if_needed(cx);
    else if (tab == kCodeTab)
        load_code_tree_if_needed(cx);
    if (tab == kPullRequestsTab)
        focus_search_next_frame(false);
    else
        window.focus(focus_handle_);
    cx.notify();
}

void GithubRepoPage::refresh_current_page(PageContext& cx)
{
    if (owner.empty() || repo.empty())
        return;
    // The details are requested as a refresh. Names made only of white space pass the test above
    // but send no details request.
    if (!trim_unicode_whitespace(owner).empty() && !trim_unicode_whitespace(repo).empty())
        start_details_fetch(true, cx);
    load_repository_branches(cx);
    switch (active_tab) {
    case kOverviewTab:
        // The loader does nothing while a tree is present, so the old state has to go first or no
        // request would be sent.
        reset_code_state(cx);
        load_code_tree_if_needed(cx);
        break;
    case kReadmeTab:
        // Reset first for the same reason: a README already loaded for this branch would not be
        // fetched again.
        readme.reset();
        load_readme_if_needed(cx);
        break;
    case kCodeTab:
        // Unlike the Overview's full reset, this path remembers the selected file and opens it
        // again once the new tree is in.
        reload_code_tree(cx);
        break;
    case kPullRequestsTab:
        refresh_pull_requests(cx);
        break;
    case kIssuesTab:
        refresh_issues(cx);
        break;
    default:
        break;
    }
    cx.notify();
}

// ---- the palette ----

std::optional<CommandPaletteResult> GithubRepoPage::handle_command_palette_action(
    const CommandPaletteAction& action, gui::Window&, PageContext& cx)
{
    using Action = CommandPaletteAction;
    using ui::command_palette::GithubUrlTarget;
    // Any target other than pull requests or issues opens the Overview. An issue target carries
    // its number and comment along, so the sheet can open after the issues have loaded.
    if (const auto* target = action.get_if<Action::OpenGithubRepository>()) {
        GithubRepoTarget shown = RepoOverviewTarget {};
        if (target->target == GithubUrlTarget::PullRequests)
            shown = RepoPullRequestListTarget {};
        else if (target->target == GithubUrlTarget::Issues)
            shown = RepoIssueListTarget { target->number, target->comment_id };
        load_repository(target->owner, target->repo, shown, cx);
        // Loading comes before navigating, in the same order as the handle's show callback, so the
        // page already holds the new repository when the location changes.
        NavigationHistory::navigate(
            cx, route_path(RouteId::GithubRepo, { .owner = target->owner, .repo = target->repo }));
        // An empty result still means the action was handled; only none passes it on.
        return CommandPaletteResult {};
    }
    if (const auto* pr = action.get_if<Action::OpenGithubPullRequest>()) {
        const GithubPrOpenTarget open { pr->review_comment_id, pr->open_files };
        // The shown repository becomes the place to return to, which needs both names. With either
        // one empty, the pull request opens without a back target.
        if (!owner.empty() && !repo.empty())
            GithubPrDetailsPageHandle::show_with_repo_return_open_target(
                cx, pr->owner, pr->repo, pr->number, owner, repo, open);
        else
            GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
                cx, pr->owner, pr->repo, pr->number, std::nullopt, open);
        return CommandPaletteResult {};
    }
    return std::nullopt;
}

} // namespace workspace::github_repo_page
