#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gfm_markdown_viewer {

// The fetched lines of one blob line reference, drawn as a code card.
struct GithubCodeReferencePreview {
    std::vector<std::string> lines; // one per referenced line, in file order
    std::string url; // the reference's web URL
    std::string repository; // "owner/name"
    std::string path; // the file's path in the repository
    std::string ref; // branch, tag or commit as written in the URL
    std::uint64_t start_line = 1; // file line number of `lines[0]`, from 1
    std::uint64_t end_line = 1;
    std::optional<std::string> content; // the whole file at `ref`, when fetched

    bool operator==(const GithubCodeReferencePreview&) const = default;
};

} // namespace gfm_markdown_viewer
