#pragma once

// Blob line references (a web URL of a file at a ref with a line anchor) and the cutting
// of a text into markdown and code-card segments.

#include "gfm_markdown_viewer/code_reference_preview.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace gfm_markdown_viewer {

// "https://<web host>/<owner>/<repository>/blob/<git_ref>/<path>#L<start>-L<end>".
// `path` is not percent-decoded; `start_line` ≥ 1 and ≤ `end_line`.
struct GithubBlobLineReference {
    std::string url; // the trimmed URL text, the reference's identity
    std::string owner;
    std::string repository;
    std::string git_ref;
    std::string path;
    std::uint64_t start_line = 1;
    std::uint64_t end_line = 1;
    bool operator==(const GithubBlobLineReference&) const = default;
};

// A piece of a text to render: markdown, or a card for a referenced line range.
struct MarkdownRenderSegment {
    struct Markdown {
        std::string text;
        bool operator==(const Markdown&) const = default;
    };
    using Node = std::variant<Markdown, GithubCodeReferencePreview>;
    Node node;
    bool operator==(const MarkdownRenderSegment&) const = default;
};

// Previews keyed by the URL text, compared byte for byte.
using CodeReferencePreviews = std::map<std::string, GithubCodeReferencePreview, std::less<>>;

// The reference `text` names, or none. Only the web host over http or https, with a
// line fragment ("#L10", "#L10-L20", "#L10-20"; a reversed range is put in order).
[[nodiscard]] std::optional<GithubBlobLineReference> parse_github_blob_line_reference(std::string_view text);

// Every reference in `text`, distinct by URL, in order of first appearance. Quotes,
// brackets, commas and semicolons around a URL and full stops after it are not part
// of it.
[[nodiscard]] std::vector<GithubBlobLineReference> extract_github_blob_line_references(std::string_view text);

// `text` cut at the lines that hold only a URL with a preview (bare, in angle brackets
// or as a link target): those lines become cards. Never empty; without any card line
// the single segment holds the unchanged text.
[[nodiscard]] std::vector<MarkdownRenderSegment> split_markdown_preview_segments(
    std::string_view text, const CodeReferencePreviews& previews);

} // namespace gfm_markdown_viewer
