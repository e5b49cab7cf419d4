#pragma once

// Fetching the images of rendered documents for gui's remote images: over http or https
// only, one request per image, size-capped and time-limited. An SVG that only wraps one
// raster image (a status badge embedding a PNG, say) is replaced by the picture it
// wraps: decoded from its data URI, or fetched once more from its address.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gfm_markdown_viewer/image_readers.h"
#include "gui/remote_image.h"
#include "platform/http/client.h"

namespace gfm_markdown_viewer {

// Sent with every image request, avatars included.
inline constexpr std::string_view kImageUserAgent = "norla";

struct ImageFetchLimits {
    std::size_t max_bytes = std::size_t { 20 } << 20;
    std::chrono::milliseconds response_timeout = std::chrono::seconds(10);
    std::chrono::milliseconds body_timeout = std::chrono::seconds(30);
};

class MarkdownImageFetcher final : public gui::RemoteImageFetcher {
public:
    MarkdownImageFetcher(platform::http::Client client, ImageFetchLimits limits)
        : client_(std::move(client))
        , limits_(limits)
    {
    }
    // The image's bytes; fails on another scheme, a failed request, a status other than
    // 2xx and a body over the size limit.
    Result<std::string> fetch(const std::string& url) const override;

private:
    struct Body {
        std::string bytes;
        std::string content_type;
    };
    Result<Body> get(const std::string& url) const;

    platform::http::Client client_;
    ImageFetchLimits limits_;
};

// A fetcher on a client of its own (no cookies or credentials shared with the backend),
// sending `kImageUserAgent`.
[[nodiscard]] std::shared_ptr<const gui::RemoteImageFetcher> make_markdown_image_fetcher(ImageFetchLimits limits = {});

} // namespace gfm_markdown_viewer
