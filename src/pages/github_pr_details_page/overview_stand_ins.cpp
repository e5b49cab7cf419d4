// STAND-IN: the conflicts action's work comes with the local clone; until then its place
// is kept in the panel and its button reaches an operation that does nothing.

#include "gui/div.h"
#include "kit/button.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"

namespace workspace::github_pr_details_page {

using PageContext = gui::Context<GithubPrDetailsPage>;

// The button shows while the found local clone can serve the pull request; the clone's
// availability and its preparation come with the local clone.
gui::AnyElement GithubPrDetailsPage::render_overview_conflicts_action(const ConflictsRow& row, PageContext& cx)
{
    if (!local.resolved_local_repo)
        return gui::div();
    auto weak = cx.weak_entity();
    return gui::div()
        .on_mouse_down(gui::MouseButton::Left,
            [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
        .child(kit::button("github-pr-overview-conflicts-action")
                   .small()
                   .label(row.state == ConflictsState::Conflicts ? "Resolve conflicts" : "Update branch")
                   .disabled(local.local_branch_switching || local.local_branch_syncing)
                   .on_click([weak](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                       (void)weak.update(app, [&](GithubPrDetailsPage& page, PageContext& cx) {
                           page.open_overview_pr_alert_in_git_page(window, cx);
                       });
                   }));
}

void GithubPrDetailsPage::open_overview_pr_alert_in_git_page(gui::Window&, PageContext&)
{
}

} // namespace workspace::github_pr_details_page
