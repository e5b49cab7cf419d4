#pragma once

// Images in inline content: finding them, describing them, choosing a colour-scheme
// variant and reading their size attributes. Pure functions on values.

#include "gfm_markdown_viewer/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gfm_markdown_viewer {

// An image found in inline content. `width`/`height` are attribute texts as written.
struct InlineImageData {
    std::string url;
    std::string alt;
    std::optional<std::string> link;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> dark_url;
    std::optional<std::string> light_url;

    // The address to load: the variant for the scheme when present and not blank,
    // else the trimmed URL (or the URL as written when trimming leaves nothing).
    [[nodiscard]] std::string themed_url(bool dark) const;

    bool operator==(const InlineImageData&) const = default;
};

// A size attribute read: pixels (positive, finite) or a fraction of the containing
// width (in (0, 1]).
struct ImageDimension {
    enum class Unit { Pixels, Fraction };
    Unit unit = Unit::Pixels;
    float value = 0;
    bool operator==(const ImageDimension&) const = default;
};

// Whether `url` starts with "https://<web host>/user-attachments/assets/" (exact bytes).
[[nodiscard]] bool is_github_user_attachment_url(std::string_view url);

// Whether an image is inside the inline: an `Image`, a link whose only child is the
// text of its own user-attachment URL, or a styled inline or link holding one.
[[nodiscard]] bool inline_contains_image(const Inline& inline_node);

// The first image inside the inline (depth first), with the URL of the innermost link
// around it; none when there is none.
[[nodiscard]] std::optional<InlineImageData> inline_image_data(const Inline& inline_node);

// "120", "120px", " 120 PX " → 120 pixels; "50%" → 0.5; "250%" → 1; anything that is
// not a positive finite number → none.
[[nodiscard]] std::optional<ImageDimension> parse_markdown_image_dimension(const std::optional<std::string>& text);

// The inlines cut at every `LineBreak` (dropped); always one more piece than breaks.
[[nodiscard]] std::vector<Inlines> split_inlines_by_hard_breaks(const Inlines& inlines);

} // namespace gfm_markdown_viewer
