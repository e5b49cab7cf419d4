// The page entity: construction, its handle, the tab switch and telemetry.

#include "pages/github_pr_details_page/github_pr_details_page.h"

#include "gfm_markdown_viewer/image_render.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/config/app_settings.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/workspace_routes.h"
#include "workspace/palette/page_palettes.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {
namespace {

using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using ui::command_palette::CommandPaletteAction;
using ui::command_palette::CommandPaletteCommand;
using ui::command_palette::CommandPalettePageKind;
using ui::command_palette::CommandPaletteResult;

// The three closures live in an app-wide global but hold the page only weakly, so the global never
// keeps it alive. Once the page is gone, a refresh does nothing and the refreshing query answers
// false.
void install_handle(gui::WeakEntity<Page> weak, gui::App& app)
{
    app.set_global(GithubPrDetailsPageHandle {
        .show_fn =
            [weak](const std::string& owner, const std::string& repo, std::uint64_t number,
                const GithubPrBackTarget& back, const GithubPrOpenTarget& open, gui::App& app) {
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    page.set_back_target(back);
                    page.load_pull_request(owner, repo, number, open, cx);
                });
                // The load comes first, so the page already holds the new pull request when the
                // route changes. The palette's open action below keeps the same order.
                NavigationHistory::navigate(
                    app, route_path(RouteId::GithubPr, { .owner = owner, .repo = repo, .number = number }));
            },
        .refresh_fn =
            [weak](gui::App& app) {
                (void)weak.update(app, [](Page& page, PageContext& cx) { page.refresh_current_page(cx); });
            },
        .is_refreshing_fn =
            [weak](gui::App& app) {
                auto page = weak.upgrade();
                return page && page->read(app).is_refreshing();
            },
    });
}

// The page's part of the command palette: one command about the local clone, by what the
// clone allows; the shell lists and carries out the global commands.
void install_palette(gui::WeakEntity<Page> weak, gui::App& app)
{
    // The callback reads the page when the palette asks for its commands, so the offer follows the
    // clone's state at that moment. An availability that is neither another branch nor the pull
    // request's head adds no command, but the action handler is still attached.
    palette::PagePalettes::register_commands(
        app, CommandPalettePageKind::PullRequest, [weak](gui::Window&, gui::App& app) {
            palette::PageCommands part;
            if (auto page = weak.upgrade()) {
                const Page& state = page->read(app);
                const auto availability = state.clone_panel().availability(state, app);
                if (std::holds_alternative<LocalOtherBranch>(availability))
                    part.config.commands.push_back(CommandPaletteCommand::switch_to_pr_branch());
                else if (std::holds_alternative<LocalAtPrHead>(availability))
                    part.config.commands.push_back(CommandPaletteCommand::toggle_unchanged_files(
                        state.changes_tab().state().show_local_project_files));
            }
            part.on_action = [weak](const CommandPaletteAction& action, gui::Window& window,
                                 gui::App& app) -> std::optional<CommandPaletteResult> {
                // Stays empty when the page is gone, which is the same answer the page gives for
                // an action it leaves to the shell.
                std::optional<CommandPaletteResult> answer;
                (void)weak.update(app, [&](Page& page, PageContext& cx) {
                    answer = page.handle_command_palette_action(action, window, cx);
                });
                return answer;
            };
            return part;
        });
}

} // namespace

// The return value says who handles the action: an empty CommandPaletteResult means the page took
// it, and nullopt passes it on to the shell. A new page action must therefore return a result even
// when it has nothing to report.
std::optional<ui::command_palette::CommandPaletteResult> GithubPrDetailsPage::handle_command_palette_action(
    const ui::command_palette::CommandPaletteAction& action, gui::Window& window, PageContext& cx)
{
    using Action = ui::command_palette::CommandPaletteAction;
    if (action.is<Action::SwitchToPrBranch>()) {
        // After the palette's own update, so it closes first.
        cx.defer([window = window.id()](Page& page, PageContext& cx) {
            // The deferred call keeps the window's id rather than a reference, because the window
            // may have closed before it runs. In that case nothing is prompted or switched.
            if (gui::Window* w = cx.app().window(window))
                page.clone_panel().prompt_or_switch(page, *w, cx);
        });
        return CommandPaletteResult {};
    }
    if (action.is<Action::ToggleUnchangedFiles>()) {
        changes_tab_.set_show_local_project_files(*this, !changes_tab_.state().show_local_project_files, cx);
        return CommandPaletteResult {};
    }
    // The pull request may belong to another repository than the one shown. The back target is
    // resolved again from its own owner and repo, never from those of the pull request being
    // opened, and an unset target stays unset.
    if (const auto* pr = action.get_if<Action::OpenGithubPullRequest>()) {
        // The back button keeps leading where the page was opened from.
        if (back_target_)
            back_target_ = resolve_pr_back_target(back_target_->owner, back_target_->repo);
        load_pull_request(
            pr->owner, pr->repo, pr->number, GithubPrOpenTarget { pr->review_comment_id, pr->open_files }, cx);
        NavigationHistory::navigate(
            cx, route_path(RouteId::GithubPr, { .owner = pr->owner, .repo = pr->repo, .number = pr->number }));
        return CommandPaletteResult {};
    }
    return std::nullopt; // the shell's
}

// C++ initialises members in the order the class declares them, and this list follows that order.
// self_ is not set here, since the weak reference comes from the entity's context; create assigns
// it afterwards.
GithubPrDetailsPage::GithubPrDetailsPage(gui::FocusHandle focus, gui::WindowId window, api::ApiClient client,
    PageInputs page_inputs, gui::Entity<kit::InputState> composer, MergeInputs merge_inputs,
    gui::Entity<kit::InputState> review_input, PeopleInputs people_inputs, gui::Entity<editor::Editor> editor,
    gui::Entity<kit::TreeState> tree_state)
    : inputs_(std::move(page_inputs))
    , highlight_cache_(gfm_markdown_viewer::SyntaxHighlightCache::create())
    , conversation_(std::move(composer))
    , people_(std::move(people_inputs))
    , merge_(std::move(merge_inputs))
    , review_(std::move(review_input))
    , changes_tab_(std::move(editor), std::move(tree_state))
    , focus_handle_(std::move(focus))
    , page_window_(window)
    , api_client_(std::move(client))
{
}

// The page is built inside new_entity's callback because the context can already hand out a weak
// reference there. That lets the handle and the palette commands be installed before the page
// object exists: their closures touch the page only when they are called.
gui::Entity<GithubPrDetailsPage> GithubPrDetailsPage::create(gui::Window& window, gui::App& app)
{
    return app.new_entity<Page>([&](PageContext& cx) {
        install_handle(cx.weak_entity(), cx);
        install_palette(cx.weak_entity(), cx);
        // People's pictures and images in bodies load through the app's remote images.
        gfm_markdown_viewer::ensure_markdown_image_fetcher(cx);
        // An empty read-only document until a file is chosen; nothing is read from disk.
        auto editor = editor::Editor::new_snapshot("", std::nullopt, std::nullopt, cx);
        // These four are filled by PageInputs::create through its reference parameters. They are
        // dereferenced without a check when the page is constructed, so that function has to set
        // every one of them.
        std::optional<gui::Entity<kit::InputState>> composer;
        std::optional<MergeInputs> merge_inputs;
        std::optional<gui::Entity<kit::InputState>> review_input;
        std::optional<PeopleInputs> people_inputs;
        PageInputs inputs = PageInputs::create(window, cx, composer, merge_inputs, review_input, people_inputs);
        Page page(cx.focus_handle(), window.id(), WorkspaceApi::get(cx), std::move(inputs), std::move(*composer),
            std::move(*merge_inputs), std::move(*review_input), std::move(*people_inputs), std::move(editor),
            kit::TreeState::create(cx));
        // The page is still a local object here and may be moved when it is returned. Whatever is
        // installed from this point on must reach it through the entity or a weak reference, not
        // through this object's address.
        page.self_ = cx.weak_entity();
        page.changes_tab_.install_diff_editor_review_comment_handlers(page, cx);
        page.people_.subscribe_inputs(cx);
        // Only text changes restart the content search; Enter, focus and blur do not.
        page.subscriptions_.push_back(cx.subscribe(page.inputs_.tree_search_input,
            [](Page& page, const gui::Entity<kit::InputState>&, const kit::InputChanged&, PageContext& cx) {
                page.changes_tab().tree_search_input_changed(page, cx);
            }));
        // The settings global may be absent, and then the Changes tab keeps its own defaults. The
        // settings are read again on each switch to that tab, so later changes are picked up
        // there.
        if (const auto* settings = app.try_global<config::AppSettings>())
            page.changes_tab_.use_diff_settings(settings->split_diff_view, settings->hide_whitespace);
        return page;
    });
}

std::optional<std::string> GithubPrDetailsPage::current_github_login(gui::App& app)
{
    const AuthState state = AuthStateStore::get(app);
    // Every state other than the authenticated one counts as signed out. The pointer refers into
    // the local copy of the state, so it is valid only until this function returns.
    const auto* signed_in = std::get_if<AuthAuthenticated>(&state);
    if (!signed_in)
        return std::nullopt;
    return signed_in->user.github_login;
}

bool GithubPrDetailsPage::is_refreshing() const
{
    // These three count on every tab, while the checks below depend on the tab in view. For
    // example, a running reviews fetch reports refreshing on the Overview but not on the Changes
    // tab, whereas review comments count on both.
    if (record_.checks_loading || record_.commits_loading || record_.merge_readiness_loading)
        return true;
    if (active_tab_ == kOverviewTab)
        return record_.issue_comments_loading || record_.reviews_loading || record_.review_comments_loading;
    if (active_tab_ == kChangesTab)
        return changes_tab_.state().files_loading || changes_tab_.state().file_loading
            || record_.review_comments_loading;
    return false;
}

void GithubPrDetailsPage::set_active_tab(std::size_t tab, gui::Window& window, PageContext& cx)
{
    // Set before the telemetry calls, which read active_tab_ for the context they attach. If it
    // were set later, they would report the tab being left.
    active_tab_ = tab;
    if (current_pr_)
        sentry_context::sync_github_pr_context(current_pr_->owner, current_pr_->repo, current_pr_->number,
            changes_tab_.state().selected_file_path, active_tab_);
    add_pr_breadcrumb("Changed PR tab", { { "active_tab", nlohmann::json(std::uint64_t(tab)) } });
    cx.notify();
    // Without a pull request there is no path to show, so the address is left alone. The Changes
    // tab uses its own route with the segment "changes"; any other tab gets the plain pull-request
    // route with an empty segment.
    if (current_pr_)
        NavigationHistory::set_pathname(cx,
            route_path(tab == kChangesTab ? RouteId::GithubPrTab : RouteId::GithubPr,
                { .owner = current_pr_->owner,
                    .repo = current_pr_->repo,
                    .number = current_pr_->number,
                    .tab = tab == kChangesTab ? "changes" : "" }));
    if (tab != kChangesTab)
        return;
    if (const auto* settings = cx.app().try_global<config::AppSettings>()) {
        // Compared before use_diff_settings takes in the new values, because afterwards the
        // difference would be lost. If the setting says split and the tab still shows unified,
        // this is true and the diff view is synchronised; a change to hide_whitespace alone does
        // not trigger that call.
        const bool split_changed = settings->split_diff_view != changes_tab_.state().split_diff_view;
        changes_tab_.use_diff_settings(settings->split_diff_view, settings->hide_whitespace);
        if (split_changed)
            changes_tab_.sync_diff_view(cx);
    }
    changes_tab_.sync_tree_selection(*this, cx);
    // The tree takes the keyboard now and once more on the next frame, when it is drawn.
    window.focus(focus_handle_);
    window.on_next_frame([weak = cx.weak_entity()](gui::Window& window, gui::App& app) {
        // The tab is checked again because the user may have left it before the next frame.
        // Without the check, the late focus call would take the keyboard away from the other tab.
        if (auto page = weak.upgrade(); page && page->read(app).active_tab_ == kChangesTab)
            window.focus(page->read(app).focus_handle_);
    });
}

// ---- telemetry ----

sentry_context::Data GithubPrDetailsPage::sentry_pr_data() const
{
    using Value = nlohmann::json;
    sentry_context::Data data;
    if (current_pr_) {
        data["owner"] = Value(current_pr_->owner);
        data["repo"] = Value(current_pr_->repo);
        data["number"] = Value(current_pr_->number);
    }
    if (changes_tab_.state().selected_file_path)
        data["selected_file"] = Value(*changes_tab_.state().selected_file_path);
    if (record_.commit_filter)
        data["selected_commit_sha"] = Value(*record_.commit_filter);
    // The only key that is present in every case; the ones above depend on a loaded pull request,
    // a selected file or a commit filter.
    data["active_tab"] = Value(std::uint64_t(active_tab_));
    return data;
}

namespace {
// try_emplace leaves existing keys untouched, so what is already in `into` wins. When the tab
// switch passes its own active_tab, that value stays and only missing keys such as owner and repo
// are added. The context is taken by value so that its entries can be moved out.
void merge_context(sentry_context::Data& into, sentry_context::Data context)
{
    for (auto& [key, value] : context)
        into.try_emplace(key, std::move(value));
}
} // namespace

// Does nothing when signed out or when no details are loaded. Otherwise it goes through
// change_details, which moves the people revision on even if no reviewer matched. Logins are
// compared without regard to ASCII case, so "Abc" also removes "abc".
void GithubPrDetailsPage::drop_own_review_request(gui::App& app)
{
    const auto login = current_github_login(app);
    if (!login)
        return;
    change_details([&](api::GithubPullRequestDetails& details) {
        std::erase_if(details.requested_reviewers,
            [&](const auto& reviewer) { return equal_ignoring_ascii_case(reviewer.login, *login); });
    });
}

void GithubPrDetailsPage::apply_description(const api::GithubPullRequestDescriptionUpdate& update, PageContext& cx)
{
    if (!record_.details)
        return;
    record_.details->body = update.body;
    record_.details->updated_at = update.updated_at;
    // A cleared description has no body and yields an empty list, so references from the earlier
    // text do not linger.
    record_.description_code_references = update.body
        ? gfm_markdown_viewer::extract_github_blob_line_references(*update.body)
        : std::vector<gfm_markdown_viewer::GithubBlobLineReference> {};
    // A copy is passed because schedule also receives the page itself and could change the
    // record's list while still reading it.
    const auto references = record_.description_code_references;
    code_links_.schedule(*this, references, cx);
}

void GithubPrDetailsPage::add_pr_breadcrumb(std::string_view message, sentry_context::Data data) const
{
    merge_context(data, sentry_pr_data());
    sentry_context::add_breadcrumb("github.pr", message, std::move(data));
}

void GithubPrDetailsPage::record_pr_error(
    std::string_view operation, std::string_view message, sentry_context::Data data) const
{
    // Assigned rather than merged, so the message replaces any "error" entry the caller supplied.
    // For all other keys the caller's value wins over the page context.
    data["error"] = nlohmann::json(std::string(message));
    merge_context(data, sentry_pr_data());
    // An unauthorized failure is recorded under the fixed text "unauthorized", and the original
    // message survives only in the data's "error" entry. Just one branch runs, so the data is
    // moved once.
    if (github_shared::is_unauthorized_error_message(message))
        sentry_context::record_expected_error(operation, "unauthorized", std::move(data));
    else
        sentry_context::capture_unexpected_error(operation, platform::Error(std::string(message)), std::move(data));
}

} // namespace workspace::github_pr_details_page
