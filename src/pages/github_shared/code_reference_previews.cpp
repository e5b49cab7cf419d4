/*
 * Cuts code cards out of file text. The fetching function only obtains the text and hands it to
 * the cutting function, and the last function narrows cards already fetched to the links of one
 * Markdown body.
 */
#include "pages/github_shared/code_reference_previews.h"

#include <cstdint>
#include <limits>

#include "pages/github_shared/text_helpers.h"

namespace workspace::github_shared {

std::optional<CodeReferencePreview> github_code_reference_preview_from_content(
    const CodeReference& reference, std::string content)
{
    auto lines = line_snippets_from_content(content, reference.start_line, reference.end_line);
    // An empty cut has to leave here: `count - 1` below would wrap around for a count of 0.
    if (!lines || lines->empty())
        return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t count = lines->size();
    // The end follows the lines really cut: start 10 with 3 lines gives 12. Comparing before
    // adding makes a start near the maximum end at `kMax` instead of wrapping.
    const std::uint64_t end = reference.start_line > kMax - (count - 1) ? kMax : reference.start_line + count - 1;
    return CodeReferencePreview {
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

std::optional<CodeReferencePreview> fetch_github_code_reference_preview(
    const api::ApiClient& client, const CodeReference& reference)
{
    auto content
        = client.fetch_github_file_content(reference.owner, reference.repository, reference.path, reference.git_ref);
    if (!content || !*content)
        return std::nullopt;
    return github_code_reference_preview_from_content(reference, std::move(**content));
}

std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> github_code_reference_preview_map(
    std::span<const CodeReference> references, const FetchedCodeReferencePreviews& previews)
{
    gfm_markdown_viewer::CodeReferencePreviews map;
    // A link repeated in the body writes the same key again, so it still has one card.
    for (const auto& reference : references)
        if (auto found = previews.find(reference.url); found != previews.end() && found->second)
            map.insert_or_assign(reference.url, *found->second);
    if (map.empty())
        return nullptr;
    return std::make_shared<const gfm_markdown_viewer::CodeReferencePreviews>(std::move(map));
}

} // namespace workspace::github_shared
