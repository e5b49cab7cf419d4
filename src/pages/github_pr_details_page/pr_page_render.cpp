// The page's frame: the header (back button, title, number and state, the action slots),
// the tab bar with the changed-file badge, and the active tab's body. Also the link
// routing every Markdown body of the page calls.

#include "pages/github_pr_details_page/github_pr_details_page.h"

#include "editor/actions.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/dropdown_menu.h"
#include "kit/icon.h"
#include "kit/skeleton.h"
#include "kit/tabs.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/link_routing.h"
#include "pages/github_shared/asset_url.h"
#include "pages/github_shared/pull_request_rows.h"
#include "workspace/actions/actions.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/stores/active_local_repo_store.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;

// Wraps a page callback as an action handler. Only the type of the action matters: its value is
// dropped, and `f` gets the page, the window and the page's context. The handler captures the weak
// handle, so storing it in the element tree does not by itself keep the page alive.
template<typename A, typename F>
std::function<void(const A&, gui::Window&, gui::App&)> on_page(gui::WeakEntity<Page> weak, F f)
{
    return [weak, f](const A&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](Page& page, PageContext& cx) { f(page, window, cx); });
    };
}

// The tests run from most to least specific, and the first match wins. A pull request with draft
// set and a state other than Open gives Draft, because the open or closed state is read last.
github_shared::PullRequestListState details_state(const api::GithubPullRequestDetails& details)
{
    using State = github_shared::PullRequestListState;
    // Tested first because a merged pull request is no longer open and would otherwise end up as
    // Closed below.
    if (details.merged_at)
        return State::Merged;
    if (details.draft)
        return State::Draft;
    return details.state == api::GithubPullRequestState::Open ? State::Open : State::Closed;
}

gui::AnyElement centred_note(std::string text, gui::Hsla color)
{
    return gui::h_flex()
        .size_full()
        .items_center()
        .justify_center()
        .p(rems(1))
        .text_size(rems(0.875f))
        .text_color(color)
        .child(std::move(text));
}

} // namespace

// Schedules state corrections, builds the active tab's body, then wraps header and body in the
// element that carries the page's action handlers. The corrections go through cx.defer because
// they change page state that this frame is still reading. Each has its condition tested here, so
// a frame with nothing to correct queues nothing.
gui::AnyElement GithubPrDetailsPage::render(gui::Window& window, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);

    // Look for the local clone once the details are in, after this render.
    if (clone_panel_.needs_search(*this, app))
        cx.defer([](Page& page, PageContext& cx) { page.clone_panel().refresh_match(page, cx); });
    // The unchanged files go when the clone leaves the pull-request head.
    if (changes_tab_.state().show_local_project_files
        && !std::holds_alternative<LocalAtPrHead>(clone_panel_.availability(*this, app)))
        cx.defer([](Page& page, PageContext& cx) { page.changes_tab().set_show_local_project_files(page, false, cx); });
    // Keeps frames coming while syntax highlighting is outstanding. New highlights ask for a
    // redraw at once; with none new but some pending, an animation frame is requested so that this
    // check runs again. When neither holds, nothing more is asked for and the page goes idle.
    if (highlight_cache_->take_new_highlights())
        cx.notify();
    else if (highlight_cache_->has_pending())
        window.request_animation_frame();

    auto weak = cx.weak_entity();
    // Only the active tab is built, and any index other than kChangesTab falls to the overview.
    // The zero minimum height lets the body shrink below its content's height inside the column,
    // instead of pushing past the window.
    gui::AnyElement body = active_tab_ == kChangesTab
        ? gui::AnyElement(gui::v_flex()
                              .id("changes-tab")
                              .flex_1()
                              .min_h(px(0))
                              .child(changes_tab_.render_changes_tab(*this, window, cx)))
        : gui::AnyElement(gui::v_flex().id("overview-tab").flex_1().min_h(px(0)).child(render_overview(window, cx)));

    return gui::h_flex()
        .id("page-github-pr")
        .size_full()
        .bg(theme.colors.background)
        .track_focus(focus_handle_)
        .on_action<PreviousPageTab>([weak](const PreviousPageTab&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                // With two tabs, stepping back and stepping forward are the same toggle: from
                // Overview to Changes, and from anything else to Overview, so both directions wrap
                // round.
                page.set_active_tab(page.active_tab_ == kOverviewTab ? kChangesTab : kOverviewTab, window, cx);
            });
            // Placed outside the update, so the action ends here whatever the update did.
            window.stop_propagation();
        })
        .on_action<NextPageTab>([weak](const NextPageTab&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                page.set_active_tab(page.active_tab_ == kOverviewTab ? kChangesTab : kOverviewTab, window, cx);
            });
            window.stop_propagation();
        })
        .on_action<SwitchToPrBranch>(on_page<SwitchToPrBranch>(weak,
            [](Page& page, gui::Window& window, PageContext& cx) {
                // Carries no tab test, so the action works from the overview as well.
                page.clone_panel().prompt_or_switch(page, window, cx);
            }))
        .on_action<ShowFileSearch>(on_page<ShowFileSearch>(weak,
            [](Page& page, gui::Window& window, PageContext& cx) {
                page.changes_tab().show_file_search_action(page, window, cx);
            }))
        .on_action<ToggleDiffView>(on_page<ToggleDiffView>(weak,
            [](Page& page, gui::Window&, PageContext& cx) {
                // The diff view exists only on the Changes tab; on the overview the action leaves
                // the page unchanged.
                if (page.active_tab_ == kChangesTab)
                    page.changes_tab().toggle_diff_view(cx);
            }))
        .on_action<NextAnnotation>([weak](const NextAnnotation&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                // Returns before stop_propagation, so with no visible review comment, or on the
                // overview, the action stays available to other handlers. It is consumed only when
                // there is a thread to jump to.
                if (page.active_tab_ != kChangesTab || page.changes_tab().state().visible_review_comment_ids.empty())
                    return;
                // True moves to the next thread; the PreviousAnnotation handler passes false to
                // the same method.
                page.changes_tab().jump_to_review_comment_thread(page, true, cx);
                window.stop_propagation();
            });
        })
        .on_action<PreviousAnnotation>([weak](const PreviousAnnotation&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                if (page.active_tab_ != kChangesTab || page.changes_tab().state().visible_review_comment_ids.empty())
                    return;
                page.changes_tab().jump_to_review_comment_thread(page, false, cx);
                window.stop_propagation();
            });
        })
        .on_action<editor::Find>(on_page<editor::Find>(weak,
            [](Page& page, gui::Window& window, PageContext& cx) {
                // The find panel belongs to the diff editor, so it is opened only while that
                // editor's tab is showing.
                if (page.active_tab_ == kChangesTab)
                    page.changes_tab().diff_editor().update(
                        cx, [&](editor::Editor& e, auto& ecx) { e.open_find_panel(window, ecx); });
            }))
        .on_action<editor::CloseFind>(on_page<editor::CloseFind>(weak,
            [](Page& page, gui::Window& window, PageContext& cx) {
                if (page.active_tab_ == kChangesTab)
                    page.changes_tab().diff_editor().update(
                        cx, [&](editor::Editor& e, auto& ecx) { e.close_find_panel(window, ecx); });
            }))
        .child(gui::v_flex().size_full().overflow_hidden().child(render_header(window, cx)).child(std::move(body)));
}

// Draws the header in every load state: placeholders stand in for the title and number until the
// details arrive, while the back button, actions menu and tabs are there from the first frame.
gui::AnyElement GithubPrDetailsPage::render_header(gui::Window& window, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    auto weak = cx.weak_entity();

    // This side takes the spare width and may shrink to nothing, which lets a long title truncate.
    // The number and state tag, like the group on the right, are flex_none and keep their size.
    auto left = gui::h_flex().items_center().gap(rems(0.5f)).flex_1().min_w(px(0));
    left.child(kit::icon_button("pr-back", "arrow-left")
                   .ghost()
                   .small()
                   .tooltip("Back")
                   .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                       // Goes through the app-wide history and needs nothing from the page, hence
                       // no weak handle.
                       NavigationHistory::navigate_back(app);
                   }));
    if (!record_.details) {
        left.child(kit::skeleton().w(px(220)).h(rems(1))).child(kit::skeleton().w(px(110)).h(rems(1)));
    } else {
        const auto& details = *record_.details;
        left.child(gui::div()
                       .id("pr-title")
                       .min_w(px(0))
                       .text_size(rems(0.875f))
                       .font_weight(gui::FontWeight::Medium)
                       .truncate()
                       .child(details.title))
            .child(gui::h_flex()
                       .flex_none()
                       .items_center()
                       .gap(rems(0.375f))
                       .child(gui::div()
                                  .id("pr-number")
                                  .text_size(rems(0.875f))
                                  .text_color(theme.colors.muted_foreground)
                                  .child("#" + std::to_string(details.number)))
                       .child(github_shared::pull_request_status_tag(details_state(details), theme).id("pr-state")));
    }

    auto right = gui::h_flex().flex_none().items_center().gap(rems(0.375f));
    // A merged pull request loses its action slots but keeps the menu below. Before the details
    // are in, the slots are still rendered; testing for missing details first also guards the
    // dereference.
    if (!record_.details || !record_.details->merged_at)
        right.child(render_header_actions(window, cx));
    // The menu's items are added by the page inside the callback, so they reflect its state when
    // the callback runs and not when this header was drawn.
    right.child(kit::dropdown_menu("pr-actions-menu-dropdown")
                    .anchor(gui::Corner::TopRight)
                    .trigger(kit::icon_button("pr-actions-menu", "ellipsis").ghost().small().tooltip("More actions"))
                    .menu([weak](kit::PopupMenu& menu, gui::Window&, gui::App& app) {
                        (void)weak.update(app, [&](Page& page, PageContext&) { page.build_pr_actions_menu(menu); });
                    }));

    auto changes_label = gui::h_flex().items_center().gap(rems(0.375f)).child("Changes");
    // The count comes from the details, so the badge does not wait for the list of changed files
    // to load.
    if (record_.details)
        changes_label.child(gui::div()
                                .id("pr-changes-badge")
                                .p_x(rems(0.375f))
                                .rounded_full()
                                .bg(theme.colors.muted)
                                .text_size(rems(0.6875f))
                                .text_color(theme.colors.muted_foreground)
                                .child(std::to_string(record_.details->changed_files)));
    // Tabs are matched by position: the clicked index goes straight to set_active_tab, and
    // active_tab_ comes back as the selection. The order here must therefore agree with
    // kOverviewTab and kChangesTab. An index above kChangesTab selects no tab.
    auto tabs
        = kit::tab_bar("pr-details-tabs")
              .tab("Overview")
              .tab_element(gui::AnyElement(std::move(changes_label)))
              .selected(active_tab_ <= kChangesTab ? std::optional(active_tab_) : std::nullopt)
              .fade_into(theme.colors.sidebar)
              .on_click([weak](std::size_t index, gui::Window& window, gui::App& app) {
                  (void)weak.update(app, [&](Page& page, PageContext& cx) { page.set_active_tab(index, window, cx); });
              });

    // The tab bar's own bottom line closes the header.
    return gui::v_flex()
        .id("pr-header")
        .flex_none()
        .gap(rems(0.5f))
        .pt(rems(0.75f))
        .bg(theme.colors.sidebar)
        .child(gui::h_flex()
                   .p_x(rems(1))
                   .items_center()
                   .justify_between()
                   .gap(rems(1))
                   .child(std::move(left))
                   .child(std::move(right)))
        .child(std::move(tabs));
}

// Builds the options shared by the page's Markdown bodies. Links come back to handle_gfm_link, and
// the highlight cache passed here is the one render() checks to decide whether another frame is
// needed.
gfm_markdown_viewer::MarkdownRenderOptions GithubPrDetailsPage::markdown_options(PageContext& cx)
{
    auto weak = cx.weak_entity();
    auto options = gfm_markdown_viewer::MarkdownRenderOptions::with_on_link([weak](const std::string& url,
                                                                                gui::Window& window, gui::App& app) {
        // Stays false if the update never runs, so the viewer is told that the link was not
        // handled.
        bool handled = false;
        (void)weak.update(app, [&](Page& page, PageContext& cx) { handled = page.handle_gfm_link(url, window, cx); });
        return handled;
    })
                       .with_state(markdown_state_)
                       .with_syntax_cache(highlight_cache_);
    // Short issue references carry no repository of their own, so they are read against the
    // current pull request's. Without one, no context is set.
    if (current_pr_)
        options = std::move(options).with_github_issue_reference_context(current_pr_->owner, current_pr_->repo);
    return options;
}

gui::AnyElement GithubPrDetailsPage::render_overview(gui::Window& window, PageContext& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    // The error replaces the body only when there are no details; details already loaded win over
    // an error. With neither present, the load is still under way and the skeleton shows.
    if (!record_.details && record_.details_error)
        return gui::div()
            .id("pr-details-error")
            .size_full()
            .child(centred_note(*record_.details_error, theme.colors.danger));
    if (!record_.details)
        return render_overview_skeleton(theme);
    return render_details(window, cx);
}

// The Changes tab: changes_tab_render.cpp.

bool GithubPrDetailsPage::handle_gfm_link(const std::string& url, gui::Window& window, PageContext& cx)
{
    // Asset links are tried before routing, so one that opens this way never reaches the cases
    // below.
    if (github_shared::try_open_github_asset_url(url, api_client_, cx))
        return true;
    // The modifier keys are read now, at the time of the click, because the route may depend on
    // them.
    const GfmLinkRoute route = route_gfm_link(url,
        LinkSource {
            .current_pr = current_pr_, .commits = record_.commits, .secondary_held = window.modifiers().secondary() });
    // The result tells the viewer whether the link was dealt with. The branches use `if constexpr`
    // because the route types have different fields, and each branch must compile only for its own
    // type.
    return std::visit(
        [&](const auto& to) -> bool {
            using T = std::decay_t<decltype(to)>;
            if constexpr (std::is_same_v<T, LinkToCommit>) {
                // The tab is changed before the filter is applied, and left alone when already
                // showing.
                if (active_tab_ != kChangesTab)
                    set_active_tab(kChangesTab, window, cx);
                select_commit_filter(to.sha, cx);
                return true;
            } else if constexpr (std::is_same_v<T, LinkToRepository>) {
                open_repo_target(cx, to.owner, to.repo, to.kind, to.issue_number, to.comment_id);
                return true;
            } else if constexpr (std::is_same_v<T, LinkToShownPullRequest>) {
                // A link to a review comment belongs to the diff, so it leads to the Changes tab;
                // any other link to the shown pull request leads to the overview.
                if (to.review_comment_id) {
                    if (active_tab_ != kChangesTab)
                        set_active_tab(kChangesTab, window, cx);
                    // The tab decides whether the link counts as handled. Reading current_pr_
                    // unchecked relies on the router giving this route only while a pull request
                    // is set.
                    return changes_tab_.handle_review_comment_link_target(
                        *this, current_pr_->number, *to.review_comment_id, cx);
                }
                if (active_tab_ != kOverviewTab)
                    set_active_tab(kOverviewTab, window, cx);
                return true;
            } else if constexpr (std::is_same_v<T, LinkToOtherPullRequest>) {
                // Resolved afresh from the same owner and repository before the load; a page
                // without a back target stays without one.
                if (back_target_)
                    back_target_ = resolve_pr_back_target(back_target_->owner, back_target_->repo);
                // Opens on the Changes tab exactly when the link names a review comment, so the
                // target id and the tab agree.
                load_pull_request(to.owner, to.repo, to.number,
                    GithubPrOpenTarget {
                        .review_comment_id = to.review_comment_id, .open_changes = to.review_comment_id.has_value() },
                    cx);
                return true;
            } else if constexpr (std::is_same_v<T, LinkRefused>) {
                return true; // handled: nothing opens
            } else {
                // Also catches a route type added later without a branch of its own.
                return false;
            }
        },
        route);
}

} // namespace workspace::github_pr_details_page
