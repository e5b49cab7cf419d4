#pragma once

// Images from the network for elements. A URL is fetched and decoded on the image pool
// (a few at a time, never on the UI thread nor on the blocking pool), and the result (image or error) is kept for
// the life of the app, so each URL is fetched once. A load that has not started yet is
// dropped when no element asked for its URL during the last frame; later elements start
// it again. Finished loads refresh the windows.
//
// Fetching is injected (`RemoteImageFetcher`): `gui` has no network client of its own.
// Without an installed fetcher every remote image fails.
//
//   gui::img(gui::remote_image(url)).loading(...).fallback(...)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/img.h"
#include "platform/base/error.h"

namespace gui {

class App;
class Window;

// Blocking: the bytes of the image at `url`. Called on worker threads, several at once;
// the implementation bounds size and time.
class RemoteImageFetcher {
public:
    virtual ~RemoteImageFetcher() = default;
    virtual Result<std::string> fetch(const std::string& url) const = 0;
};

struct RemoteImageOptions {
    // Loads running at once.
    std::size_t max_concurrent = 4;
    // Decoded images larger than this fail instead of being allocated.
    std::int64_t max_pixels = 32'000'000;
    // Decoded bytes kept for images no element showed in the last frame; beyond it the
    // least recently shown are forgotten (and fetched again if shown again).
    std::size_t cache_bytes = std::size_t { 256 } << 20;
};

// Installs the fetcher every later load uses (replacing an earlier one; cached images stay).
void install_remote_image_fetcher(
    App& app, std::shared_ptr<const RemoteImageFetcher> fetcher, RemoteImageOptions options = {});

bool has_remote_image_fetcher(App& app);

// The state of `url` for an element of `window` that shows it this frame: the image, an
// error, or loading (a load is queued if none ran yet). Main thread.
ImageLoadState request_remote_image(Window& window, App& app, const std::string& url);

// A loader for `img` that shows `url`.
ImageLoader remote_image(std::string url);

} // namespace gui
