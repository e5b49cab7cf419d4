// Fuzz target: any bytes as a fetched SVG body (the wrapped-picture reader) and as a
// data: URI (the Base64 reader), which is what a hostile image server controls.
// Crashes and sanitizer reports are the findings; a decoded body must fit its input.

#include "gfm_markdown_viewer/image_readers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace gfm_markdown_viewer;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (auto href = svg_wrapped_image_href(text))
        if (auto bytes = decode_base64_data_uri(*href); bytes && bytes->size() > href->size())
            std::abort();
    if (auto bytes = decode_base64_data_uri(text); bytes && bytes->size() > text.size())
        std::abort();
    return 0;
}
