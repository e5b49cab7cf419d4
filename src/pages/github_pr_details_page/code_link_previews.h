#pragma once

// The code cards of links to lines of GitHub files in the page's Markdown (the
// description, the conversation, reviews and review comments, the diff's comments): one
// fetch per distinct link, kept as a preview while the pull request is shown, and the
// previews of each body built once per change of what was fetched. The card above an
// Overview review thread is cut from the file versions the Changes tab fetched. It keeps
// its own state and reaches the page only through the page's public interface: the lists
// shown, the client, the Markdown options and the diff's comments. UI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "gfm_markdown_viewer/preview_segments.h"
#include "gfm_markdown_viewer/render_options.h"
#include "gui/task.h"
#include "pages/github_pr_details_page/overview_timeline.h"
#include "pages/github_pr_details_page/pr_write.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

class CodeLinkPreviews {
public:
    using Preview = gfm_markdown_viewer::GithubCodeReferencePreview;

    // Forgets every preview; the fetches in flight are dropped and never land.
    void reset_for_load();

    // The fetched preview of the link `url`: null until its fetch landed, and holding none
    // when the fetch gave nothing (a failure, an empty answer, a range past the end).
    [[nodiscard]] const std::optional<Preview>* find(std::string_view url) const;
    // One fetch for each link neither fetched nor in flight; its card shows once it lands.
    void schedule(const GithubPrDetailsPage& page,
        std::span<const gfm_markdown_viewer::GithubBlobLineReference> references, PrPageContext& cx);
    // The code links of every loaded comment and review, fetched once per change of the lists.
    void schedule_overview(const GithubPrDetailsPage& page, PrPageContext& cx);

    // The options of the Markdown body `body` drawn under `key`, with the previews of its
    // code links (built once per body and per landed fetch: a preview holds its whole file,
    // too much to copy at every frame).
    gfm_markdown_viewer::MarkdownRenderOptions comment_markdown_options(
        GithubPrDetailsPage& page, std::uint64_t key, std::string_view body, PrPageContext& cx);
    // The code card above the review-comment thread `item`; none for a reply, or until the
    // Changes tab has the file's contents.
    [[nodiscard]] static std::optional<Preview> thread_preview(
        const GithubPrDetailsPage& page, const GithubPrOverviewConversationItem& item);

private:
    std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> body_previews(
        std::uint64_t key, std::string_view body);

    std::map<std::string, std::optional<Preview>, std::less<>> previews_; // by link
    std::map<std::string, gui::Task<void>, std::less<>> fetches_; // in flight, by link
    std::uint64_t revision_ = 0; // moves on with every change of `previews_`
    std::optional<std::uint64_t> overview_revision_; // the lists whose code links were fetched
    struct BodyPreviews {
        std::uint64_t revision = UINT64_MAX;
        std::size_t fingerprint = 0;
        std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> previews;
    };
    std::unordered_map<std::uint64_t, BodyPreviews> body_cache_; // by Markdown key
};

} // namespace workspace::github_pr_details_page
