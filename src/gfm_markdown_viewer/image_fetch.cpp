#include "gfm_markdown_viewer/image_fetch.h"

#include <openssl/evp.h>

#include <array>

#include "gfm_markdown_viewer/parse_html.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gui/url.h"
#include "platform/http/status.h"

namespace gfm_markdown_viewer {

namespace {

bool is_svg(std::string_view content_type, std::string_view body)
{
    return content_type.find("svg") != std::string_view::npos || body.starts_with("<svg");
}

std::size_t count(std::string_view text, std::string_view needle)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = decode_utf8(text, i);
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
    std::string lower = ascii_lower(body);
    if (count(lower, "<image") != 1)
        return std::nullopt;
    constexpr std::array kDrawing { "<text", "<rect", "<path", "<line", "<polyline", "<polygon", "<circle",
        "<ellipse" };
    for (std::string_view tag : kDrawing)
        if (lower.find(tag) != std::string::npos)
            return std::nullopt;
    std::size_t start = lower.find("<image");
    std::size_t end = lower.find('>', start);
    if (end == std::string::npos)
        return std::nullopt;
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
    if (comma == std::string_view::npos || uri.substr(0, comma).find(";base64") == std::string_view::npos)
        return std::nullopt;
    std::string encoded;
    for (std::size_t i = comma + 1; i < uri.size();) {
        auto decoded = decode_utf8(uri, i);
        if (!is_unicode_whitespace(decoded.code_point))
            encoded.append(uri.substr(i, decoded.length));
        i += decoded.length;
    }
    if (encoded.empty() || encoded.size() % 4 != 0)
        return std::nullopt;
    std::size_t padding = encoded.ends_with("==") ? 2 : encoded.ends_with("=") ? 1 : 0;
    std::string bytes(encoded.size() / 4 * 3, '\0');
    int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
        reinterpret_cast<const unsigned char*>(encoded.data()), int(encoded.size()));
    if (written < 0)
        return std::nullopt;
    bytes.resize(std::size_t(written) - padding);
    return bytes;
}

Result<MarkdownImageFetcher::Body> MarkdownImageFetcher::get(const std::string& url) const
{
    if (!is_fetchable_image_url(url))
        return platform::fail("unsupported image address");
    platform::http::Request request;
    request.url = url;
    auto bytes = std::make_shared<std::string>();
    std::size_t limit = limits_.max_bytes;
    request.body_sink = [bytes, limit](std::string_view chunk) -> Result<void> {
        if (bytes->size() + chunk.size() > limit)
            return platform::fail("image larger than " + std::to_string(limit >> 20) + " MiB");
        bytes->append(chunk);
        return {};
    };
    auto response = TRY(client_.send(request));
    if (!response.is_success())
        return platform::fail(platform::http::status_text(response.status));
    TRY(response.body);
    return Body { std::move(*bytes), std::string(response.header("Content-Type").value_or("")) };
}

Result<std::string> MarkdownImageFetcher::fetch(const std::string& url) const
{
    Body body = TRY(get(url));
    if (!is_svg(body.content_type, body.bytes))
        return std::move(body.bytes);
    auto href = svg_wrapped_image_href(body.bytes);
    if (!href)
        return std::move(body.bytes);
    if (auto decoded = decode_base64_data_uri(*href))
        return std::move(*decoded);
    // A referenced picture is fetched as it is (no further unwrapping); the wrapper
    // stays the answer when it cannot be had.
    std::string target = href->starts_with("//") ? "https:" + *href : gui::resolve_url(url, *href).value_or("");
    auto wrapped = get(target);
    if (!wrapped)
        return std::move(body.bytes);
    return std::move(wrapped->bytes);
}

std::shared_ptr<const gui::RemoteImageFetcher> make_markdown_image_fetcher(ImageFetchLimits limits)
{
    platform::http::ClientOptions options;
    options.response_timeout = limits.response_timeout;
    options.body_timeout = limits.body_timeout;
    options.max_redirects = 5;
    auto client = platform::http::Client::create(options);
    if (!client)
        return nullptr;
    return std::make_shared<MarkdownImageFetcher>(std::move(*client), limits);
}

} // namespace gfm_markdown_viewer
