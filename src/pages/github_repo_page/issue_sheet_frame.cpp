// The repository page's side of the issue sheet: opening it from a row or a pending
// target, its frame (title, width, resize handle) and giving the keyboard back to the
// issue list when it closes.

#include <cmath>
#include <limits>

#include "gui/div.h"
#include "kit/root.h"
#include "pages/github_repo_page/github_repo_page.h"

namespace workspace::github_repo_page {
namespace {

using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;

// The sheet as the root draws it every frame: its title and ids follow the issue shown.
kit::Sheet issue_sheet_frame(
    const gui::WeakEntity<Page>& weak, const gui::Entity<GithubIssueDetailsSheetView>& view, gui::App& app)
{
    float width = kIssueSheetDefaultWidth;
    if (auto page = weak.upgrade())
        width = page->read(app).issue_sheet_width;
    const auto number = std::int64_t(view.read(app).number);
    auto handle
        = gui::div()
              .id(gui::ElementId("github-repo-issue-sheet-resize-handle", number))
              .absolute()
              .top(gui::px(0))
              .bottom(gui::px(0))
              .left(gui::px(-2))
              .w(gui::px(6))
              .cursor(gui::CursorStyle::ResizeColumn)
              .on_drag(IssueSheetResizeDrag {},
                  std::function<gui::AnyElement(const IssueSheetResizeDrag&, gui::Point, gui::Window&, gui::App&)>(
                      [](const IssueSheetResizeDrag&, gui::Point, gui::Window&, gui::App&) {
                          return gui::AnyElement(gui::div());
                      }))
              .on_mouse_move([weak](const gui::MouseMoveEvent& e, gui::Window& window, gui::App& app) {
                  if (!window.dragged<IssueSheetResizeDrag>())
                      return;
                  const float viewport = window.viewport_size().width;
                  (void)weak.update(
                      app, [&](Page& page, PageContext& cx) { page.resize_issue_sheet(viewport, e.position.x, cx); });
              });
    return kit::Sheet {
        .title = "Issue #" + std::to_string(number),
        .width = gui::px(width),
        .on_close =
            [weak](gui::Window& window, gui::App& app) {
                auto page = weak.upgrade();
                if (!page)
                    return;
                const auto& state = page->read(app);
                state.list_controls.issue_lists[std::size_t(state.issues.state_tab)].read(app).focus(window, app);
            },
        .content = gui::div()
                       .id(gui::ElementId("github-repo-issue-sheet-content", number))
                       .relative_position()
                       .size_full()
                       .child(gui::view(view))
                       .child(std::move(handle)),
    };
}

} // namespace

void GithubRepoPage::open_issue_details_sheet(
    const api::GithubIssue& issue, std::optional<std::uint64_t> comment_id, gui::Window& window, PageContext& cx)
{
    pending_issue_settled = true;
    auto view = GithubIssueDetailsSheetView::create(
        api_client_, issue.repository.owner, issue.repository.repo, issue.number, comment_id, window, cx);
    issue_sheet = view.downgrade();
    kit::open_sheet(window, cx,
        [weak = cx.weak_entity(), view](gui::Window&, gui::App& app) { return issue_sheet_frame(weak, view, app); });
    cx.notify();
}

void GithubRepoPage::settle_pending_issue_target(gui::Window& window, PageContext& cx)
{
    if (!pending_issue_number || pending_issue_settled)
        return;
    pending_issue_settled = true;
    // The sheet loads the issue by its number, so it opens at once, whichever list (or
    // page of one) holds the issue, or none.
    api::GithubIssue issue;
    issue.repository = { owner, repo };
    issue.number = *pending_issue_number;
    cx.defer([issue = std::move(issue), comment = pending_comment_id, id = window.id()](Page& page, PageContext& cx) {
        if (auto* window = cx.app().window(id))
            page.open_issue_details_sheet(issue, comment, *window, cx);
    });
}

void GithubRepoPage::resize_issue_sheet(float viewport_width, float pointer_x, PageContext& cx)
{
    const float width = issue_sheet_width_for_drag(viewport_width, pointer_x);
    if (std::abs(width - issue_sheet_width) <= std::numeric_limits<float>::epsilon())
        return;
    issue_sheet_width = width;
    cx.notify();
}

} // namespace workspace::github_repo_page
