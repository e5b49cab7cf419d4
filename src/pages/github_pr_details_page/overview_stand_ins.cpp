// STAND-IN: the Overview's labels and people, merge-status panel, composer and the comment
// and description writes come with their own work; until then each place is kept in the
// column and each button reaches an operation that does nothing.

#include "gui/div.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"

namespace workspace::github_pr_details_page {

using PageContext = gui::Context<GithubPrDetailsPage>;

std::optional<gui::AnyElement> GithubPrDetailsPage::render_overview_people(gui::Window&, PageContext&)
{
    return std::nullopt;
}

std::optional<gui::AnyElement> GithubPrDetailsPage::render_merge_status_panel(gui::Window&, PageContext&)
{
    return std::nullopt;
}

gui::AnyElement GithubPrDetailsPage::render_overview_add_comment_section(gui::Window&, PageContext&)
{
    return gui::div().id("pr-overview-add-comment");
}

void GithubPrDetailsPage::start_pr_description_edit(gui::Window&, PageContext&)
{
}
void GithubPrDetailsPage::start_overview_comment_edit(std::uint64_t, bool, gui::Window&, PageContext&)
{
}
void GithubPrDetailsPage::confirm_overview_comment_delete(std::uint64_t, bool, gui::Window&, PageContext&)
{
}
void GithubPrDetailsPage::start_overview_review_comment_reply(std::uint64_t, gui::Window&, PageContext&)
{
}

std::optional<gfm_markdown_viewer::GithubCodeReferencePreview>
GithubPrDetailsPage::overview_root_review_comment_preview(const GithubPrOverviewConversationItem&) const
{
    return std::nullopt; // the file contents come with the Changes tab
}

} // namespace workspace::github_pr_details_page
