// Code cards for links to lines of GitHub files: one fetch per distinct link, kept as a
// preview while the pull request is shown.

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_shared/text_helpers.h"

namespace workspace::github_pr_details_page {
namespace {

using Preview = gfm_markdown_viewer::GithubCodeReferencePreview;

// The preview of `reference` in `content`; none when the lines lie past the file's end.
std::optional<Preview> preview_of(const gfm_markdown_viewer::GithubBlobLineReference& reference, std::string content)
{
    auto lines = github_shared::line_snippets_from_content(content, reference.start_line, reference.end_line);
    if (!lines || lines->empty())
        return std::nullopt;
    const std::uint64_t count = lines->size();
    const std::uint64_t end
        = reference.start_line > UINT64_MAX - (count - 1) ? UINT64_MAX : reference.start_line + count - 1;
    return Preview {
        .lines = std::move(*lines),
        .url = reference.url,
        .repository = reference.owner + "/" + reference.repository,
        .path = reference.path,
        .ref = reference.git_ref,
        .start_line = reference.start_line,
        .end_line = end,
        .content = std::move(content),
    };
}

} // namespace

void GithubPrDetailsPage::schedule_code_reference_fetches(
    std::span<const gfm_markdown_viewer::GithubBlobLineReference> references, gui::Context<GithubPrDetailsPage>& cx)
{
    for (const auto& reference : references) {
        if (code_reference_previews.contains(reference.url) || code_reference_fetches.contains(reference.url))
            continue;
        code_reference_fetches.insert_or_assign(reference.url,
            gui::spawn_blocking([client = api_client_, reference] {
                auto content = client.fetch_github_file_content(
                    reference.owner, reference.repository, reference.path, reference.git_ref);
                // Failures, empty answers and ranges past the end all draw the card without code.
                if (!content || !*content)
                    return std::optional<Preview>();
                return preview_of(reference, std::move(**content));
            })
                .then(cx.weak_entity(),
                    [url = reference.url](GithubPrDetailsPage& page, std::optional<Preview> preview, auto& cx) {
                        page.code_reference_previews.insert_or_assign(url, std::move(preview));
                        ++page.code_reference_revision_;
                        page.code_reference_fetches.erase(url);
                        // Only a link of the diff's comments changes what the editor shows.
                        if (page.diff_reference_urls_.contains(url))
                            page.sync_review_comments(cx);
                        cx.notify();
                    }));
    }
}

} // namespace workspace::github_pr_details_page
