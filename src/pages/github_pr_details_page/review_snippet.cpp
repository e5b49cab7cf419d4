// The code above a review-comment thread on the Overview: the commented lines, cut from
// the file's versions the Changes tab has fetched.

#include "pages/github_pr_details_page/code_link_previews.h"

#include "pages/github_pr_details_page/github_pr_details_page.h"

#include <unordered_map>

#include "pages/github_shared/list_chrome.h"
#include "pages/github_shared/text_helpers.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using Preview = gfm_markdown_viewer::GithubCodeReferencePreview;

// Both ends are inclusive and count from 1, so a single line has start equal to end.
struct LineRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// The range a pair of optional line numbers names: both positive, from the smaller to the
// larger; one positive, that line; none otherwise.
std::optional<LineRange> range_of(std::optional<std::int64_t> start, std::optional<std::int64_t> line)
{
    const auto first = start ? start : line;
    const auto last = line ? line : start;
    if (!first && !last)
        return std::nullopt;
    const bool first_ok = first && *first > 0;
    const bool last_ok = last && *last > 0;
    // The ends may come in either order: 9 and 4 become 4 to 9.
    if (first_ok && last_ok)
        return LineRange { std::uint64_t(std::min(*first, *last)), std::uint64_t(std::max(*first, *last)) };
    if (first_ok || last_ok) {
        // A zero or negative end is dropped in favour of the other: -1 and 7 give 7 to 7.
        const auto only = std::uint64_t(first_ok ? *first : *last);
        return LineRange { only, only };
    }
    return std::nullopt;
}

std::string blob_url(std::string_view owner, std::string_view repo, std::string_view ref, std::string_view path,
    std::uint64_t start, std::uint64_t end)
{
    std::string url = "https://github.com/" + std::string(owner) + "/" + std::string(repo) + "/blob/" + std::string(ref)
        + "/" + std::string(path) + "#L" + std::to_string(start);
    if (end != start)
        url += "-L" + std::to_string(end);
    return url;
}

} // namespace

// Works only from what the page already holds and starts no fetch. Any missing piece, be it the
// comment, the file, its contents, a range or the refs, yields no preview.
std::optional<Preview> CodeLinkPreviews::thread_preview(
    const GithubPrDetailsPage& page, const GithubPrOverviewConversationItem& item)
{
    // The pointers refer into the page's comment list, so the map must not outlive this call. For
    // a repeated id the first comment is kept.
    std::unordered_map<std::uint64_t, const api::GithubPullRequestReviewComment*> by_id;
    for (const auto& comment : page.record().review_comments)
        by_id.emplace(comment.id, &comment);
    auto found = by_id.find(item.id);
    // Only a thread's root gets a preview; an item that is a reply resolves to another id and
    // stops here.
    if (found == by_id.end() || resolve_review_comment_thread_root_id(*found->second, by_id) != item.id)
        return std::nullopt;
    const api::GithubPullRequestReviewComment& root = *found->second;
    auto file = page.changes_tab().state().changed_files.find(root.path);
    if (file == page.changes_tab().state().changed_files.end())
        return std::nullopt;
    auto contents = page.changes_tab().state().file_contents.find(file->first);
    if (contents == page.changes_tab().state().file_contents.end())
        return std::nullopt;
    auto range = range_of(root.start_line, root.line);
    // The original lines are tried only if the current ones give no usable range.
    if (!range)
        range = range_of(root.original_start_line, root.original_line);
    const auto refs = page.changes_tab().resolve_diff_refs(page);
    if (!range || !refs)
        return std::nullopt;

    // Keeps a version's text together with the repository and ref it came from, so the snippet and
    // its link can't mix base and head. It only points into the cached contents and refs above.
    struct Side {
        const std::optional<std::string>* text;
        const std::string* owner;
        const std::string* repo;
        const std::string* ref;
    };
    const Side base { &contents->second.base, &refs->base_owner, &refs->base_repo, &refs->base_ref };
    const Side head { &contents->second.head, &refs->head_owner, &refs->head_repo, &refs->head_ref };
    // Case is ignored, and start_side stands in for a missing side. Anything other than left,
    // including neither being set, prefers head.
    const std::string side = ascii_lowercase(root.side ? *root.side : root.start_side.value_or(""));
    const Side& first = side == "left" ? base : head;
    const Side& second = side == "left" ? head : base;
    // The other version is used only when the preferred one has no text; an empty string still
    // counts as text.
    const Side& chosen = first.text->has_value() ? first : second;
    if (!chosen.text->has_value())
        return std::nullopt;

    const std::string& text = **chosen.text;
    auto lines = github_shared::line_snippets_from_content(text, range->start, range->end);
    if (!lines || lines->empty())
        return std::nullopt;
    // The end is counted from the lines actually returned: a range starting at 10 with three lines
    // ends at 12. This has to come before the lines are moved into the preview.
    const std::uint64_t end = range->start + (lines->size() - 1);
    return Preview {
        .lines = std::move(*lines),
        .url = blob_url(*chosen.owner, *chosen.repo, *chosen.ref, root.path, range->start, end),
        .repository = github_shared::repo_label(*chosen.owner, *chosen.repo),
        .path = root.path,
        .ref = *chosen.ref,
        .start_line = range->start,
        .end_line = end,
        .content = text,
    };
}

} // namespace workspace::github_pr_details_page
