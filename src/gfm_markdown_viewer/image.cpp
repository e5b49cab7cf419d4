/*
 * Finds pictures in parsed inline content, describes them, picks the address for a colour scheme
 * and reads size attributes. The two searches, a yes/no test and one that returns the data, walk
 * the same shapes: an image itself, a bare attachment link, other links, then styled inlines. They
 * recurse through small list helpers, so nesting depth follows the document's. Both must accept
 * the same shapes, or a caller that tests first and reads later would disagree with itself.
 */
#include "gfm_markdown_viewer/image.h"

#include "gfm_markdown_viewer/github_host.h"
#include "gfm_markdown_viewer/text_util.h"

#include <charconv>
#include <cmath>
#include <string>

namespace gfm_markdown_viewer {
namespace {

const std::string& user_attachment_prefix()
{
    // Built on the first call and kept, so the later prefix tests allocate nothing.
    static const std::string prefix = "https://" + std::string(kGithubWebHost) + "/user-attachments/assets/";
    return prefix;
}

// A link whose only child is the text of its own attachment URL stands for the image.
bool is_bare_attachment_link(const Inline::Link& link)
{
    // The count is tested before front() is called, which needs a non-empty list.
    if (!is_github_user_attachment_url(link.url) || link.children.size() != 1)
        return false;
    const auto* text = link.children.front().as<Inline::Text>();
    return text && text->text == link.url;
}

// Calls back into inline_contains_image for each child; this mutual recursion is what reaches
// images nested in links and styles.
bool any_contains_image(const Inlines& children)
{
    for (const auto& child : children)
        if (inline_contains_image(child))
            return true;
    return false;
}

std::optional<InlineImageData> first_image_data(const Inlines& children)
{
    for (const auto& child : children)
        if (auto data = inline_image_data(child))
            return data;
    return std::nullopt;
}

// Null means the inline is not one of these three styles. Links are left out because both callers
// treat them separately.
const Inlines* styled_children(const Inline& inline_node)
{
    if (const auto* strong = inline_node.as<Inline::Strong>())
        return &strong->children;
    if (const auto* emphasis = inline_node.as<Inline::Emphasis>())
        return &emphasis->children;
    if (const auto* struck = inline_node.as<Inline::Strikethrough>())
        return &struck->children;
    return nullptr;
}

// Parses a whole text as a float the way a strict number reader does: an optional sign,
// digits with an optional fraction and exponent; nothing else may remain.
std::optional<float> parse_float(std::string_view text)
{
    // std::from_chars takes a leading minus but no plus, so one plus is removed here. "+12" reads
    // as 12.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must be the end of the
    // text: "12abc" stops after 12 and is refused. It also accepts "inf" and "nan", which is why
    // the caller checks for finite values.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::string InlineImageData::themed_url(bool dark) const
{
    const auto& variant = dark ? dark_url : light_url;
    if (variant) {
        // A variant of white space alone counts as absent and falls through to the plain URL.
        const auto trimmed = trim_unicode(*variant);
        if (!trimmed.empty())
            return std::string(trimmed);
    }
    const auto trimmed = trim_unicode(url);
    return trimmed.empty() ? url : std::string(trimmed);
}

bool is_github_user_attachment_url(std::string_view url)
{
    return url.starts_with(user_attachment_prefix());
}

bool inline_contains_image(const Inline& inline_node)
{
    if (inline_node.as<Inline::Image>())
        return true;
    if (const auto* link = inline_node.as<Inline::Link>())
        return is_bare_attachment_link(*link) || any_contains_image(link->children);
    if (const auto* children = styled_children(inline_node))
        return any_contains_image(*children);
    return false;
}

std::optional<InlineImageData> inline_image_data(const Inline& inline_node)
{
    if (const auto* image = inline_node.as<Inline::Image>())
        return InlineImageData { image->src, image->alt, std::nullopt, image->width, image->height, image->dark_src,
            image->light_src };
    if (const auto* link = inline_node.as<Inline::Link>()) {
        // Must come before the search of the children: the only child here is text, which holds no
        // image, so that search would find nothing.
        if (is_bare_attachment_link(*link))
            return InlineImageData { link->url, "Attachment", link->url, std::nullopt, std::nullopt, std::nullopt,
                std::nullopt };
        auto data = first_image_data(link->children);
        // The recursion returns from the inside out, so a link set by an inner level is kept and
        // the outer one is ignored.
        if (data && !data->link)
            data->link = link->url;
        return data;
    }
    if (const auto* children = styled_children(inline_node))
        return first_image_data(*children);
    return std::nullopt;
}

std::optional<ImageDimension> parse_markdown_image_dimension(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const auto trimmed = trim_unicode(*text);
    if (trimmed.empty())
        return std::nullopt;
    // Lower case lets "PX" and "px" match the same suffix test.
    const std::string lowered = ascii_lower(trimmed);
    std::string_view rest = lowered;
    if (rest.ends_with('%')) {
        rest.remove_suffix(1);
        // Trimmed again because white space may stand between number and unit, as in "50 %".
        const auto value = parse_float(trim_unicode(rest));
        if (!value || !std::isfinite(*value) || *value <= 0)
            return std::nullopt;
        // "50%" gives 50 / 100 = 0.5; "250%" gives 2.5, capped at 1 so that an image is not wider
        // than its container.
        return ImageDimension { ImageDimension::Unit::Fraction, std::min(*value / 100.0f, 1.0f) };
    }
    if (rest.ends_with("px"))
        rest.remove_suffix(2);
    const auto value = parse_float(trim_unicode(rest));
    // Refuses "0", "-5px" and "inf" alike; the caller then sees no size at all.
    if (!value || !std::isfinite(*value) || *value <= 0)
        return std::nullopt;
    return ImageDimension { ImageDimension::Unit::Pixels, *value };
}

std::vector<Inlines> split_inlines_by_hard_breaks(const Inlines& inlines)
{
    // Starts with one empty piece so that back() is valid from the first inline on. Text followed
    // by a break gives two pieces, the second empty, and an empty input gives one.
    std::vector<Inlines> pieces(1);
    for (const auto& inline_node : inlines) {
        if (inline_node.as<Inline::LineBreak>())
            pieces.emplace_back();
        else
            pieces.back().push_back(inline_node);
    }
    return pieces;
}

} // namespace gfm_markdown_viewer
