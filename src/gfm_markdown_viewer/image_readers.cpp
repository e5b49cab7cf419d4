/*
 * Reads bodies and addresses that come from outside, without any network access. An SVG body is
 * searched as text for a single image element and no drawing, and the reference found can then be
 * handed to the data URI decoder. Each reader answers none for input it does not accept, so
 * callers can fall back.
 */
#include "gfm_markdown_viewer/image_readers.h"

#include "deferred/openssl_crypto_deferred.h"

#include <openssl/evp.h>

#include <array>

#include "gfm_markdown_viewer/parse_html.h"
#include "gfm_markdown_viewer/text_util.h"

namespace gfm_markdown_viewer {

namespace {

std::size_t count(std::string_view text, std::string_view needle)
{
    std::size_t n = 0;
    // Goes on one byte after each hit, so no occurrence is missed.
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = decode_utf8(text, i);
        // U+FFFD is taken as the decoder's mark for malformed bytes, unless the text really holds
        // that character, whose encoding is EF BF BD.
        if (decoded.code_point == 0xFFFD && !text.substr(i).starts_with("\xEF\xBF\xBD"))
            return false;
        i += decoded.length;
    }
    return true;
}

} // namespace

bool is_fetchable_image_url(std::string_view url)
{
    return url.starts_with("http://") || url.starts_with("https://");
}

std::optional<std::string> svg_wrapped_image_href(std::string_view body)
{
    if (!is_valid_utf8(body))
        return std::nullopt;
    // Used for searching only. Its offsets are applied to `body` below, which relies on lowering
    // ASCII letters keeping each byte in place.
    std::string lower = ascii_lower(body);
    if (count(lower, "<image") != 1)
        return std::nullopt;
    // These are prefixes, so longer names match too: "<line" also rules out a linearGradient, and
    // "<text" a textPath.
    constexpr std::array kDrawing { "<text", "<rect", "<path", "<line", "<polyline", "<polygon", "<circle",
        "<ellipse" };
    for (std::string_view tag : kDrawing)
        if (lower.find(tag) != std::string::npos)
            return std::nullopt;
    std::size_t start = lower.find("<image");
    std::size_t end = lower.find('>', start);
    if (end == std::string::npos)
        return std::nullopt;
    // Cut from the original body, since the letter case of an address or of Base64 data matters.
    std::string_view tag = body.substr(start, end - start + 1);
    if (auto href = extract_html_attribute(tag, "xlink:href"))
        return href;
    return extract_html_attribute(tag, "href");
}

std::optional<std::string> decode_base64_data_uri(std::string_view uri)
{
    if (!uri.starts_with("data:"))
        return std::nullopt;
    auto comma = uri.find(',');
    // The marker counts only before the comma; after it the text is payload.
    if (comma == std::string_view::npos || uri.substr(0, comma).find(";base64") == std::string_view::npos)
        return std::nullopt;
    std::string encoded;
    // Steps by whole code points because Unicode white space can take several bytes.
    for (std::size_t i = comma + 1; i < uri.size();) {
        auto decoded = decode_utf8(uri, i);
        if (!is_unicode_whitespace(decoded.code_point))
            encoded.append(uri.substr(i, decoded.length));
        i += decoded.length;
    }
    // Base64 comes in groups of four characters, and the size computed below depends on that.
    if (encoded.empty() || encoded.size() % 4 != 0)
        return std::nullopt;
    // Must succeed before the first call into the library.
    if (!platform::deferred::load(platform::deferred::openssl_crypto_deferred))
        return std::nullopt; // its decoder's library cannot be loaded: no picture
    // EVP_DecodeBlock counts padding as decoded zero bytes, so they are cut off afterwards: "YQ=="
    // writes 3 bytes, less 2, leaving "a".
    std::size_t padding = encoded.ends_with("==") ? 2 : encoded.ends_with("=") ? 1 : 0;
    std::string bytes(encoded.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
        reinterpret_cast<const unsigned char*>(encoded.data()), int(encoded.size()));
    if (written < 0)
        return std::nullopt;
    bytes.resize(std::size_t(written) - padding);
    return bytes;
}

} // namespace gfm_markdown_viewer
