/*
 * Downloads one image and, when the answer is an SVG that merely wraps a picture, returns that
 * picture instead. A fetch goes through get() for the address check, the size cap and the status
 * check, then looks at the body. The wrapped picture is decoded in place or sent through get()
 * again, so the same limits hold for it. Failures of that second step fall back to the SVG already
 * in hand.
 */
#include "gfm_markdown_viewer/image_fetch.h"

#include "gui/url.h"
#include "platform/http/status.h"

namespace gfm_markdown_viewer {

namespace {

bool is_svg(std::string_view content_type, std::string_view body)
{
    // Both tests are case-sensitive, and the body test looks at the very first byte: a leading
    // space makes it fail.
    return content_type.find("svg") != std::string_view::npos || body.starts_with("<svg");
}

} // namespace

Result<MarkdownImageFetcher::Body> MarkdownImageFetcher::get(const std::string& url) const
{
    if (!is_fetchable_image_url(url))
        return platform::fail("unsupported image address");
    platform::http::Request request;
    request.url = url;
    // Shared between this function and the sink, which holds its own reference for as long as the
    // request keeps it.
    auto bytes = std::make_shared<std::string>();
    std::size_t limit = limits_.max_bytes;
    request.body_sink = [bytes, limit](std::string_view chunk) -> Result<void> {
        // Tested before the append, so the buffer does not grow past the limit even for a body of
        // unknown length.
        if (bytes->size() + chunk.size() > limit)
            return platform::fail("image larger than " + std::to_string(limit >> 20) + " MiB");
        bytes->append(chunk);
        return {};
    };
    auto response = TRY(client_.send(request));
    if (!response.is_success())
        return platform::fail(platform::http::status_text(response.status));
    // The body has a result of its own, checked before the collected bytes are used, as they may
    // be incomplete.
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
    // An address that could not be resolved is empty here; get() refuses it by its scheme, and the
    // wrapper is returned.
    auto wrapped = get(target);
    if (!wrapped)
        return std::move(body.bytes);
    return std::move(wrapped->bytes);
}

std::shared_ptr<const gui::RemoteImageFetcher> make_markdown_image_fetcher(ImageFetchLimits limits)
{
    platform::http::ClientOptions options;
    options.user_agent = std::string(kImageUserAgent);
    options.response_timeout = limits.response_timeout;
    options.body_timeout = limits.body_timeout;
    options.max_redirects = 5;
    auto client = platform::http::Client::create(options);
    // Callers get null when the client cannot be made.
    if (!client)
        return nullptr;
    return std::make_shared<MarkdownImageFetcher>(std::move(*client), limits);
}

} // namespace gfm_markdown_viewer
