// Code cards for links to lines of GitHub files: one fetch per distinct link, kept as a
// preview while the pull request is shown.

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_shared/code_reference_previews.h"

namespace workspace::github_pr_details_page {

using Preview = gfm_markdown_viewer::GithubCodeReferencePreview;

void GithubPrDetailsPage::schedule_code_reference_fetches(
    std::span<const gfm_markdown_viewer::GithubBlobLineReference> references, gui::Context<GithubPrDetailsPage>& cx)
{
    for (const auto& reference : references) {
        if (code_reference_previews.contains(reference.url) || code_reference_fetches_.contains(reference.url))
            continue;
        code_reference_fetches_.insert_or_assign(reference.url,
            // Failures, empty answers and ranges past the end all draw the card without code.
            gui::spawn_blocking([client = api_client_, reference] {
                return github_shared::fetch_github_code_reference_preview(client, reference);
            })
                .then(cx.weak_entity(),
                    [url = reference.url](GithubPrDetailsPage& page, std::optional<Preview> preview, auto& cx) {
                        page.code_reference_previews.insert_or_assign(url, std::move(preview));
                        ++page.code_reference_revision_;
                        page.code_reference_fetches_.erase(url);
                        // Only a link of the diff's comments changes what the editor shows.
                        if (page.changes_tab().shows_code_reference(url))
                            page.changes_tab().sync_review_comments(page, cx);
                        cx.notify();
                    }));
    }
}

} // namespace workspace::github_pr_details_page
