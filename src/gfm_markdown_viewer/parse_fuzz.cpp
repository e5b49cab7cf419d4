// Fuzz target: any bytes through the markdown parser, the cut into pieces, the HTML
// fragment reader, the blob-reference finder and the height estimate. Crashes, sanitizer
// reports and stack exhaustion are the findings, and two checked results: the pieces join
// back to the text, and the text cut into pieces (however short it is, as the parse cuts
// only a long one) converts to the blocks one pass gives. The pieces are converted side by
// side on a pool, as the application converts them.

#include "gfm_markdown_viewer/height_estimation.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/parse_html.h"
#include "gfm_markdown_viewer/preview_segments.h"
#include "platform/base/thread_pool.h"
#include "platform/base/work_pool.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace gfm_markdown_viewer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static platform::ThreadPool pool(3);
    static const platform::UsePartsPool use(platform::PartsPool::Compute, pool);

    const auto document = parse_markdown(text);
    (void)estimate_parsed_markdown_height_px(document, 20, 80);
    if (parse_gfm_cut_anywhere(text, 4) != parse_gfm_on_one_thread(text))
        __builtin_trap();

    std::size_t joined = 0;
    for (const auto piece : independent_pieces(text, 4)) {
        if (piece.data() != text.data() + joined)
            __builtin_trap();
        joined += piece.size();
    }
    if (joined != text.size())
        __builtin_trap();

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
