/*
 * Answers each frame's request for a URL at once with the state of its entry, while the load runs
 * elsewhere. A request marks the entry as wanted and queues it if it is new; pump starts queued
 * loads up to the limit; finish stores the outcome, trims the cache, pumps again and refreshes the
 * windows so that they ask again. The entries, queue and counters live in one app global, used
 * without a lock, so only load, which touches none of it, may run on a worker.
 */
#include "gui/remote_image.h"

#include <deque>
#include <unordered_map>

#include "gui/app.h"
#include "gui/task.h"
#include "gui/window.h"

namespace gui {

namespace {

// Held in a window's element state while a frame shows the URL; the queue looks at it
// through a weak pointer to know whether anyone still waits.
struct Wanted {
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

struct Entry {
    ImageLoadState state = ImageLoading {};
    bool started = false;
    // Expires once no window state holds the token; a later request replaces it, so it follows the
    // latest requester.
    std::weak_ptr<int> wanted;
    float scale = 1;
    std::uint64_t last_used = 0;
    // Stays 0 while loading and after an error, which keeps such entries out of the budget and out
    // of trim.
    std::size_t bytes = 0;
};

struct RemoteImages {
    std::shared_ptr<const RemoteImageFetcher> fetcher;
    RemoteImageOptions options;
    std::unordered_map<std::string, Entry> entries;
    std::deque<std::string> queue;
    std::size_t running = 0;
    std::uint64_t clock = 0;
    std::size_t cached_bytes = 0;
};

RemoteImages& images(App& app)
{
    if (!app.has_global<RemoteImages>())
        app.set_global(RemoteImages {});
    return app.global<RemoteImages>();
}

ImageLoadState load(const RemoteImageFetcher& fetcher, const std::string& url, float scale, std::int64_t max_pixels)
{
    auto bytes = fetcher.fetch(url);
    if (!bytes)
        return ImageLoadError { bytes.error().to_string() };
    auto image = Image::decode(*bytes, scale, max_pixels);
    if (!image)
        return ImageLoadError { image.error().to_string() };
    return *image;
}

// Forgets decoded images nobody showed last frame, oldest first, while over budget.
void trim(RemoteImages& all)
{
    // Images still wanted are passed over, so the total may stay above the budget: with a budget
    // of 100, a wanted 60 and an unwanted 70, the 70 goes; had both been wanted, the search finds
    // nothing and returns.
    while (all.cached_bytes > all.options.cache_bytes) {
        auto oldest = all.entries.end();
        for (auto it = all.entries.begin(); it != all.entries.end(); ++it) {
            if (it->second.bytes == 0 || !it->second.wanted.expired())
                continue;
            if (oldest == all.entries.end() || it->second.last_used < oldest->second.last_used)
                oldest = it;
        }
        if (oldest == all.entries.end())
            return;
        all.cached_bytes -= oldest->second.bytes;
        all.entries.erase(oldest);
    }
}

// Declared early because pump and finish call each other.
void finish(App& app, const std::string& url, ImageLoadState state);

void pump(App& app)
{
    auto& all = images(app);
    while (all.running < all.options.max_concurrent && !all.queue.empty()) {
        std::string url = std::move(all.queue.front());
        all.queue.pop_front();
        auto found = all.entries.find(url);
        if (found == all.entries.end() || found->second.started)
            continue;
        if (found->second.wanted.expired()) {
            // Nobody shows it any more: forget it, a later request queues it again.
            all.entries.erase(found);
            continue;
        }
        found->second.started = true;
        ++all.running;
        // The task holds its own reference to the fetcher and copies of the settings, so
        // installing another fetcher does not disturb a running load.
        spawn_image_load([fetcher = all.fetcher, url, scale = found->second.scale, max = all.options.max_pixels] {
            return load(*fetcher, url, scale, max);
        }).then([url](ImageLoadState state) {
              finish(App::current(), url, std::move(state));
          }).detach();
    }
}

void finish(App& app, const std::string& url, ImageLoadState state)
{
    auto& all = images(app);
    // Freed before pump below, which could otherwise find no slot for the next queued URL.
    --all.running;
    if (auto found = all.entries.find(url); found != all.entries.end()) {
        if (auto* image = std::get_if<Image>(&state)) {
            // Four bytes a pixel: 100 by 50 pixels count as 20,000. Read before the state is moved
            // away.
            found->second.bytes = std::size_t(image->pixel_width()) * std::size_t(image->pixel_height()) * 4;
            all.cached_bytes += found->second.bytes;
        }
        found->second.state = std::move(state);
        trim(all);
    }
    pump(app);
    app.refresh_windows();
}

} // namespace

void install_remote_image_fetcher(
    App& app, std::shared_ptr<const RemoteImageFetcher> fetcher, RemoteImageOptions options)
{
    auto& all = images(app);
    all.fetcher = std::move(fetcher);
    all.options = options;
}

bool has_remote_image_fetcher(App& app)
{
    return images(app).fetcher != nullptr;
}

ImageLoadState request_remote_image(Window& window, App& app, const std::string& url)
{
    auto& all = images(app);
    if (!all.fetcher)
        return ImageLoadError { "remote images are not available" };
    auto& wanted = window.state_by_key<Wanted>("remote-image:" + url);
    auto [found, inserted] = all.entries.try_emplace(url);
    Entry& entry = found->second;
    entry.last_used = ++all.clock;
    // Must precede pump, which erases unwanted entries and would leave the reference `entry`
    // dangling.
    entry.wanted = wanted.token;
    if (inserted) {
        entry.scale = window.scale_factor();
        all.queue.push_back(url);
        pump(app);
    }
    return entry.state;
}

ImageLoader remote_image(std::string url)
{
    return [url = std::move(url)](Window& window, App& app) { return request_remote_image(window, app, url); };
}

} // namespace gui
