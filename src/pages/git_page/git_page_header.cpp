// The Git page's header row. Left: the repository and branch selects, the branch's
// ahead and behind counts (which push and pull) and Fetch. Right: the branch's pull
// request and the terminal toggle. Built from page state on every frame; it keeps
// nothing itself and only forwards clicks.

#include "pages/git_page/git_page_header.h"

#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/spinner.h"
#include "kit/theme.h"
#include "pages/git_page/git_page.h"
#include "ui/dropdown_select.h"
#include "workspace/navigation/page_handles.h"
#include "workspace/stores/active_local_repo_store.h"
#include "workspace/stores/auth_state_store.h"

namespace workspace::git_page {
namespace {

using gui::px;
using gui::rems;

// Turns a page action into a click handler for the header's buttons. The handler holds the page
// weakly, so a button left from an earlier frame does not keep the page alive, and a click that
// comes after the page is gone runs nothing.
kit::ClickHandler on_header_click(
    gui::WeakEntity<GitPage> weak, std::function<void(GitPage&, gui::Window&, gui::Context<GitPage>&)> f)
{
    // `weak` and `f` are captured by value because the handler is called long after this function
    // has returned.
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) { f(page, window, cx); });
    };
}

// Gives the user only in the authenticated state. A store that was not set up and every other
// sign-in state both give nullopt, so the callers treat them alike: no pull-request button and no
// terminal toggle.
std::optional<User> signed_in_user(gui::App& app)
{
    // The store is asked for only once it is known to exist as a global.
    if (!app.has_global<AuthStateStore>())
        return std::nullopt;
    // `state` is a local copy and `signed_in` points into it, so the user has to be returned by
    // value.
    auto state = AuthStateStore::get(app);
    if (auto* signed_in = std::get_if<AuthAuthenticated>(&state))
        return signed_in->user;
    return std::nullopt;
}

// Wide enough for a few characters of a repository or branch name.
constexpr float kHeaderSelectMinWidth = 140;

// Zero is drawn muted so that only a count with something to push or pull stands out. Other counts
// share one hue, lighter on a dark theme (lightness 0.68) and darker on a light one (0.42), to
// stay readable on both.
gui::Hsla count_color(std::size_t count, const kit::Theme& theme)
{
    if (count == 0)
        return theme.colors.muted_foreground;
    return theme.is_dark() ? gui::hsla(0.58f, 0.85f, 0.68f, 1) : gui::hsla(0.58f, 0.80f, 0.42f, 1);
}

// Draws one count with its arrow. The button stays clickable at zero: the colour is the only thing
// that changes, and the action behind the click decides what to do.
gui::AnyElement count_button(std::string id, std::string_view icon, std::size_t count, std::string tooltip,
    kit::ClickHandler on_click, const kit::Theme& theme)
{
    // Worked out once and given to both the row's text and the icon, so arrow and number always
    // match.
    const gui::Hsla color = count_color(count, theme);
    return kit::button(std::move(id))
        .ghost()
        .xsmall()
        .tooltip(std::move(tooltip))
        .on_click(std::move(on_click))
        .child(gui::h_flex()
                   .items_center()
                   .gap(rems(0.125f))
                   .text_size(rems(0.8125f))
                   .text_color(color)
                   .child(kit::icon(std::string(icon)).size(rems(0.875f)).color(color))
                   .child(std::to_string(count)));
}

} // namespace

// Decides from the facts alone, without the page or the app, so the rules can be tested as a
// table. For example, a branch "feature" with an upstream and a merged pull request 42 in
// octo/repo gives Open with that reference, while the same branch with a failed lookup gives None.
HeaderPrStatus header_pr_status(const HeaderPrFacts& facts)
{
    // Past this check `facts.branch` holds a value, which the dereferences below rely on.
    if (!facts.has_github_context || !facts.signed_in || !facts.branch)
        return {};
    // Git reports "HEAD" in place of a branch name when no branch is checked out. Such a state
    // matches neither condition below and ends in None, even when the lookup holds a pull request.
    const bool detached = facts.branch->branch == "HEAD";
    // The lookup counts only for a published branch, so whatever it holds is ignored for an
    // unpublished one.
    if (facts.branch->has_upstream && !detached) {
        switch (facts.lookup.state) {
        case BranchPrState::Loading:
            return { HeaderPrKind::Checking, std::nullopt };
        case BranchPrState::OpenPr:
        case BranchPrState::MergedPr:
            // State and pull request are separate fields. Open is returned only when both are
            // there, which is what lets the renderer dereference the reference without asking.
            if (const auto& pr = facts.lookup.pull_request)
                return { HeaderPrKind::Open, HeaderPrRef { pr->repository.owner, pr->repository.repo, pr->number } };
            return {};
        case BranchPrState::NoPr:
            return { HeaderPrKind::Create, std::nullopt };
        case BranchPrState::None:
        case BranchPrState::Failed:
            return {};
        }
    }
    // No lookup is needed here. Without commits of its own the branch has nothing to propose, so
    // it falls through to None.
    if (!facts.branch->has_upstream && !detached && facts.has_unpublished_commits)
        return { HeaderPrKind::PublishAndCreate, std::nullopt };
    return {};
}

// Builds a left group that may shrink and a right group that may not, and places them at the two
// ends of the row. Everything is read from the page's current state, while the click handlers look
// at the page again when they run.
gui::AnyElement GitPage::render_header(gui::Window& window, gui::Context<GitPage>& cx)
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    auto weak = cx.weak_entity();
    auto repo_select = ui::dropdown_select::git_header_repo_select<RecentRepoItem>()
                           .with_options(recent_repo_items_)
                           .with_on_change([weak](std::filesystem::path path, gui::Window& window, gui::App& app) {
                               (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                                   // The page does the switching; the select only hands over the
                                   // chosen path.
                                   page.handle_repo_select_confirm(std::move(path), window, cx);
                               });
                           });
    // In a narrow window the selects give up width first (their values end in an
    // ellipsis), down to a width that still shows a few characters; the counts, Fetch and
    // the right group keep theirs. Narrower still, the left group is cut at its end, so
    // the pull-request button and the terminal toggle stay in view.
    auto left
        = gui::h_flex()
              .h_full()
              .min_w(px(0))
              .overflow_hidden()
              .items_center()
              .gap(rems(0.25f))
              .child(gui::h_flex()
                         .h_full()
                         .min_w(px(kHeaderSelectMinWidth))
                         .items_center()
                         .key_context("GitRepoSelect")
                         .child(ui::dropdown_select::DropdownSelect(std::move(repo_select))))
              .child(gui::h_flex().h_full().min_w(px(kHeaderSelectMinWidth)).child(render_branch_select(window, cx)));

    // Without a branch status there are no counts to show, so both buttons are left out rather
    // than drawn as zero.
    if (const auto& branch = status_.branch) {
        auto counts = gui::h_flex()
                          .id("git-branch-status")
                          .flex_none()
                          .items_center()
                          .gap(rems(0.125f))
                          .child(count_button("branch-ahead-push", "arrow-up", branch->ahead, "Push",
                              on_header_click(weak,
                                  [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                                      // `push` takes the page and no path, so unlike pull and
                                      // fetch there is no optional to check first.
                                      page.remote().push(page, PushKind::Push, cx);
                                  }),
                              theme))
                          .child(count_button("branch-behind-pull", "arrow-down", branch->behind, "Pull",
                              on_header_click(weak,
                                  [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                                      // Checked at click time, because the repository may have
                                      // changed since this frame was drawn and an empty optional
                                      // must not be dereferenced.
                                      if (page.selected_repo())
                                          page.remote().pull(page, *page.selected_repo(), cx);
                                  }),
                              theme));
        // Only `sync_in_flight()` brings up "Syncing"; a running fetch shows in the Fetch button
        // instead.
        if (remote_.sync_in_flight())
            counts.child(gui::h_flex()
                             .id("git-branch-syncing")
                             .items_center()
                             .gap(rems(0.25f))
                             .p_x(rems(0.25f))
                             .text_size(rems(0.8125f))
                             .text_color(theme.colors.muted_foreground)
                             .child(kit::spinner())
                             .child("Syncing"));
        left.child(std::move(counts));
    }
    // Disabled without a repository and while a fetch runs, so a second click cannot start another
    // one on top of it.
    left.child(kit::button("git-fetch-button")
                   .icon("icons/refresh-ccw.svg")
                   .label("Fetch")
                   .ghost()
                   .small()
                   .loading(remote_.fetch_in_flight())
                   .disabled(!selected_repo_ || remote_.fetch_in_flight())
                   .tooltip("Fetch updates from remotes")
                   .on_click(on_header_click(weak, [](GitPage& page, gui::Window&, gui::Context<GitPage>& cx) {
                       if (page.selected_repo())
                           page.remote().fetch(page, *page.selected_repo(), cx);
                   })));

    // `flex_none` keeps this group at its full width, so a narrow window takes the space from the
    // left group.
    auto right = gui::h_flex().flex_none().items_center().gap(rems(0.25f));
    if (auto pr = render_pull_request_status(window, cx))
        right.child(std::move(*pr));
    // The toggle is drawn only for a signed-in administrator. Without a repository it is still
    // there for them, but disabled.
    const auto user = signed_in_user(app);
    if (user && user->role == UserRole::Admin)
        right.child(
            kit::button("git-toggle-terminal-sidebar")
                .icon("icons/square-terminal.svg")
                .label("Terminal")
                .ghost()
                .small()
                .selected(terminal_sidebar_visible_)
                .disabled(!selected_repo_)
                .tooltip(terminal_sidebar_visible_ ? "Hide terminal sidebar" : "Show terminal sidebar")
                .on_click(on_header_click(weak, [](GitPage& page, gui::Window& window, gui::Context<GitPage>& cx) {
                    page.toggle_terminal_sidebar_visibility(window, cx);
                })));

    return gui::h_flex()
        .id("git-header")
        .h(px(45))
        .flex_none()
        .items_center()
        .justify_between()
        .gap(rems(0.5f))
        .p_x(rems(0.5f))
        .border_b()
        .border_color(theme.colors.border)
        .child(std::move(left))
        .child(std::move(right));
}

// Collects what `header_pr_status` needs: the GitHub context and the sign-in come from the app,
// the rest from the page's last status and its pull-request lookup. The values are copied, so the
// decision does not depend on later changes.
HeaderPrFacts GitPage::header_pr_facts(gui::App& app) const
{
    HeaderPrFacts facts;
    facts.has_github_context = github_branch_context(app).has_value();
    facts.signed_in = signed_in_user(app).has_value();
    facts.branch = status_.branch;
    facts.has_unpublished_commits = status_.has_unpublished_commits;
    facts.lookup = branch_pr_view();
    return facts;
}

// Turns the decision into at most one button. Nullopt means that the header adds nothing, not even
// an empty element that would take up a gap.
std::optional<gui::AnyElement> GitPage::render_pull_request_status(gui::Window&, gui::Context<GitPage>& cx)
{
    const HeaderPrStatus status = header_pr_status(header_pr_facts(cx));
    // The look the pull-request buttons share; each case adds its own click, loading and disabled
    // state.
    auto pr_button = [](std::string id, std::string label, std::string tooltip) {
        return kit::button(std::move(id))
            .icon("icons/git-pull-request-arrow.svg")
            .label(std::move(label))
            .outline()
            .small()
            .tooltip(std::move(tooltip));
    };
    switch (status.kind) {
    case HeaderPrKind::None:
        return std::nullopt;
    case HeaderPrKind::Checking:
        // Has no click handler: it only shows that the lookup is still running.
        return pr_button("git-branch-pr-status", "Checking PR", "Looking for an open pull request for this branch")
            .disabled(true)
            .loading(true);
    case HeaderPrKind::Open: {
        // Open always comes with a reference. It is copied because the handler outlives `status`.
        HeaderPrRef pr = *status.pull_request;
        return pr_button(
            "git-open-branch-pr", "Open PR #" + std::to_string(pr.number), "Open the pull request for this branch")
            .on_click([pr](const gui::ClickEvent& event, gui::Window&, gui::App& app) {
                // With the secondary modifier held the pull request opens in the browser, under
                // /octo/repo/pull/42 for number 42 of octo/repo. A plain click stays in the app
                // and opens the details page.
                if (event.modifiers().secondary()) {
                    app.open_url(
                        "https://github.com/" + pr.owner + "/" + pr.repo + "/pull/" + std::to_string(pr.number));
                    return;
                }
                GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
                    app, pr.owner, pr.repo, pr.number, std::nullopt, GithubPrOpenTarget {});
            });
    }
    case HeaderPrKind::Create: {
        // The decision may say Create while the branch context or the API client is missing. The
        // dialog needs both, so no button is offered then.
        auto context = create_pull_request_branch_context(cx);
        if (!context || !api_)
            return std::nullopt;
        // Client and context are captured by value, so the dialog gets the branch this button was
        // drawn for, even if the page has moved on by the time of the click.
        return pr_button("git-create-branch-pr", "Create PR", "Create a pull request for this branch")
            .on_click([weak = self_, client = *api_, context = *context](
                          const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                (void)weak.update(app, [&](GitPage& page, gui::Context<GitPage>& cx) {
                    page.open_create_pull_request_dialog(client, context, window, cx);
                });
            });
    }
    case HeaderPrKind::PublishAndCreate:
        // The spinner stands for publishing alone, but a running sync also disables the button, so
        // the two cannot be started over each other from here.
        return pr_button("git-publish-and-create-branch-pr", "Publish and Create PR",
            "Publish this branch to GitHub and create a pull request")
            .loading(remote_.publish_in_flight())
            .disabled(remote_.sync_in_flight() || remote_.publish_in_flight())
            .on_click([weak = self_](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                (void)weak.update(app, [](GitPage& page, gui::Context<GitPage>& cx) {
                    page.remote().publish_and_create_pull_request(page, cx);
                });
            });
    }
    // Each kind returns above; this line only gives the function a result on every path.
    return std::nullopt;
}

} // namespace workspace::git_page
