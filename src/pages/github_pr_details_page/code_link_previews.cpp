// The code cards of links to lines of GitHub files (code_link_previews.h): their fetches
// and the previews each body is drawn with.

#include "pages/github_pr_details_page/code_link_previews.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_shared/asset_url.h"
#include "pages/github_shared/code_reference_previews.h"

namespace workspace::github_pr_details_page {

using Preview = gfm_markdown_viewer::GithubCodeReferencePreview;

// Turns links to lines of GitHub files into the previews that Markdown bodies are drawn with.
// `schedule` and `schedule_overview` start a background fetch for each link that is neither stored
// nor in flight; when one lands, the answer goes into `previews_` and `revision_` goes up.
// `comment_markdown_options` then draws on `body_previews`, which rebuilds a body's set of
// previews when that revision or the body's text has changed. Resetting empties the maps and
// clears the overview's revision, so the next call scans the lists again.
void CodeLinkPreviews::reset_for_load()
{
    previews_.clear();
    fetches_.clear();
    overview_revision_.reset();
    ++revision_;
    body_cache_.clear();
}

const std::optional<Preview>* CodeLinkPreviews::find(std::string_view url) const
{
    auto found = previews_.find(url);
    return found == previews_.end() ? nullptr : &found->second;
}

void CodeLinkPreviews::schedule(const GithubPrDetailsPage& page,
    std::span<const gfm_markdown_viewer::GithubBlobLineReference> references, PrPageContext& cx)
{
    for (const auto& reference : references) {
        // A stored preview counts even when it holds nothing, so a link whose fetch failed is not
        // tried again until `reset_for_load`. A link named twice in `references` is caught by the
        // entry its first mention put into `fetches_`.
        if (previews_.contains(reference.url) || fetches_.contains(reference.url))
            continue;
        fetches_.insert_or_assign(reference.url,
            // Failures, empty answers and ranges past the end all draw the card without code.
            gui::spawn_blocking([client = page.api_client(), reference] {
                return github_shared::fetch_github_code_reference_preview(client, reference);
            })
                .then(cx.weak_entity(),
                    [url = reference.url](GithubPrDetailsPage& page, std::optional<Preview> preview, auto& cx) {
                        CodeLinkPreviews& links = page.code_links();
                        links.previews_.insert_or_assign(url, std::move(preview));
                        ++links.revision_;
                        links.fetches_.erase(url);
                        // Only a link of the diff's comments changes what the editor shows.
                        if (page.changes_tab().shows_code_reference(url))
                            page.changes_tab().sync_review_comments(page, cx);
                        cx.notify();
                    }));
    }
}

void CodeLinkPreviews::schedule_overview(const GithubPrDetailsPage& page, PrPageContext& cx)
{
    const PrRecord& record = page.record();
    // The optional starts empty and so differs from any revision, which lets the first call
    // through. It is set before the scan, so lists without a single link are not scanned again at
    // every call either.
    if (overview_revision_ == record.timeline_revision)
        return;
    overview_revision_ = record.timeline_revision;
    std::vector<gfm_markdown_viewer::GithubBlobLineReference> references;
    auto collect = [&](std::string_view body) {
        for (auto& reference : gfm_markdown_viewer::extract_github_blob_line_references(body))
            references.push_back(std::move(reference));
    };
    for (const auto& comment : record.issue_comments)
        collect(comment.body);
    for (const auto& review : record.reviews)
        if (review.body)
            collect(*review.body);
    for (const auto& comment : record.review_comments)
        collect(comment.body);
    if (!references.empty())
        schedule(page, references, cx);
}

std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> CodeLinkPreviews::body_previews(
    std::uint64_t key, std::string_view body)
{
    const std::size_t fingerprint = std::hash<std::string_view> {}(body);
    // A new entry carries revision UINT64_MAX while `revision_` counts up from 0, so it does not
    // match and gets built. With both at 4 and the same hash the stored pointer is returned; a
    // landed fetch makes it 5 and the body is rebuilt at its next draw.
    auto& entry = body_cache_[key];
    if (entry.revision == revision_ && entry.fingerprint == fingerprint)
        return entry.previews;
    gfm_markdown_viewer::CodeReferencePreviews previews;
    // Links still in flight and links whose fetch gave nothing are both left out.
    for (const auto& reference : gfm_markdown_viewer::extract_github_blob_line_references(body))
        if (auto found = previews_.find(reference.url); found != previews_.end() && found->second)
            previews.insert_or_assign(reference.url, *found->second);
    entry = { revision_, fingerprint,
        previews.empty() ? nullptr
                         : std::make_shared<const gfm_markdown_viewer::CodeReferencePreviews>(std::move(previews)) };
    return entry.previews;
}

gfm_markdown_viewer::MarkdownRenderOptions CodeLinkPreviews::comment_markdown_options(
    GithubPrDetailsPage& page, std::uint64_t key, std::string_view body, PrPageContext& cx)
{
    auto base = page.markdown_options(cx);
    base.id_seed = key;
    auto options = std::move(base).with_asset_url_resolver(github_shared::make_asset_url_resolver(page.api_client()));
    if (!previews_.empty())
        options.github_code_reference_previews = body_previews(key, body);
    return options;
}

} // namespace workspace::github_pr_details_page
