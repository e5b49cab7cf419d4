#pragma once

// Readers of what an image server sends back: which addresses may be fetched, the picture
// an SVG badge only wraps, and data URIs. Outside input; no network here.

#include <optional>
#include <string>
#include <string_view>

namespace gfm_markdown_viewer {

// Whether an image address may be fetched: http or https.
[[nodiscard]] bool is_fetchable_image_url(std::string_view url);

// The href of the one raster image an SVG body only wraps (one image element, no text
// or shapes), or none for any other body.
[[nodiscard]] std::optional<std::string> svg_wrapped_image_href(std::string_view body);

// The bytes of a Base64 "data:" URI (white space inside ignored), or none when it is not
// one or does not decode.
[[nodiscard]] std::optional<std::string> decode_base64_data_uri(std::string_view uri);

} // namespace gfm_markdown_viewer
