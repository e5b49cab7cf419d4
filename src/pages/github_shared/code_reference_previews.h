#pragma once

// Code cards for links to lines of GitHub files: cutting a card from a fetched file, the
// fetch itself, and the cards one Markdown body shows. The pull-request page and the
// issue sheet both fetch each distinct link once and keep its card by URL.

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "gfm_markdown_viewer/preview_segments.h"
#include "workspace/api/api_client.h"

namespace workspace::github_shared {

using CodeReference = gfm_markdown_viewer::GithubBlobLineReference;
using CodeReferencePreview = gfm_markdown_viewer::GithubCodeReferencePreview;
// Fetched cards by link URL; none records a fetch that gave no card (not retried).
using FetchedCodeReferencePreviews = std::map<std::string, std::optional<CodeReferencePreview>, std::less<>>;

// The card of `reference` in the file text `content`: its lines (the range cut at the
// file's end, the end line following the cut) and the whole text; none when a bound is 0
// or the start lies past the last line. Pure; any thread.
[[nodiscard]] std::optional<CodeReferencePreview> github_code_reference_preview_from_content(
    const CodeReference& reference, std::string content);

// Fetches the file `reference` names (its own repository, not the page's) and cuts its
// card; a failure, a file without text or an unusable range gives none. Blocks: run it
// on the blocking pool.
[[nodiscard]] std::optional<CodeReferencePreview> fetch_github_code_reference_preview(
    const api::ApiClient& client, const CodeReference& reference);

// The fetched cards of one body's `references`, by URL; none when none of them has a
// card (the body renders its links as plain links).
[[nodiscard]] std::shared_ptr<const gfm_markdown_viewer::CodeReferencePreviews> github_code_reference_preview_map(
    std::span<const CodeReference> references, const FetchedCodeReferencePreviews& previews);

} // namespace workspace::github_shared
