// Fuzz target: any bytes through the markdown parser, the HTML fragment reader, the
// blob-reference finder and the height estimate. Crashes, sanitizer reports and stack
// exhaustion are the findings; results are not checked.

#include "gfm_markdown_viewer/height_estimation.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/parse_html.h"
#include "gfm_markdown_viewer/preview_segments.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace gfm_markdown_viewer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto document = parse_markdown(text);
    (void)estimate_parsed_markdown_height_px(document, 20, 80);

    (void)blocks_from_html_fragment(text);
    if (const auto nodes = parse_html_fragment_nodes(text))
        (void)html_nodes_to_inlines(*nodes);

    CodeReferencePreviews previews;
    for (const auto& reference : extract_github_blob_line_references(text))
        previews[reference.url] = GithubCodeReferencePreview { { "line" }, reference.url, "", reference.path,
            reference.git_ref, reference.start_line, reference.end_line, std::nullopt };
    (void)split_markdown_preview_segments(text, previews);
    return 0;
}
