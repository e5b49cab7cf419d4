#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/remote_image.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

std::string svg(int width, int height)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\""
        + std::to_string(height) + "\"><rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>";
}

// Serves fixed bodies and counts requests; a URL in `held` waits until released.
struct FakeFetcher final : RemoteImageFetcher {
    std::map<std::string, std::string> bodies;
    mutable std::mutex mutex;
    mutable std::condition_variable released_cv;
    mutable std::vector<std::string> fetched;
    std::set<std::string> held;
    bool released = false;

    Result<std::string> fetch(const std::string& url) const override
    {
        std::unique_lock lock(mutex);
        fetched.push_back(url);
        if (held.contains(url))
            released_cv.wait(lock, [&] { return released; });
        auto found = bodies.find(url);
        if (found == bodies.end())
            return platform::fail("404 Not Found");
        return found->second;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        released_cv.notify_all();
    }
    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex);
        return fetched;
    }
};

// Shows the images in `urls`, each with a placeholder while loading and on failure.
struct Gallery {
    std::vector<std::string> urls;
    AnyElement render(Window&, Context<Gallery>&)
    {
        Div row = div().flex_row().items_start();
        for (const auto& url : urls)
            row.child(
                div().id(url).child(img(remote_image(url)).loading([] { return AnyElement("loading"); }).fallback([] {
                    return AnyElement("failed");
                })));
        return row;
    }
};

TEST(RemoteImage, LoadsOffTheUiThreadOnceAndShowsTheImage)
{
    test::TestApp t;
    auto fetcher = std::make_shared<FakeFetcher>();
    fetcher->bodies["https://img/a.svg"] = svg(40, 30);
    install_remote_image_fetcher(t, fetcher);
    auto view = t.app().new_entity(Gallery {});
    auto window = t.open_window<Gallery>([&](Window&, App&) { return view; });
    view.update(t, [](Gallery& g, Context<Gallery>& cx) {
        g.urls = { "https://img/a.svg", "https://img/gone.png" };
        cx.notify();
    });
    window.window().draw();
    // (`find` would wait for the pool first.)
    EXPECT_EQ(window.window().find_record("https://img/a.svg")->text, "loading");

    t.run_until_parked();
    window.draw();
    EXPECT_EQ(window.find("https://img/a.svg")->bounds.size, (Size { 40, 30 }));
    EXPECT_EQ(window.find("https://img/gone.png")->text, "failed");

    // More frames, and a second window, reuse the results.
    window.window().refresh();
    window.draw();
    auto second = t.open_window<Gallery>([](Window&, App& app) {
        return app.new_entity(Gallery { { "https://img/a.svg", "https://img/gone.png" } });
    });
    t.run_until_parked();
    EXPECT_EQ(second.find("https://img/a.svg")->bounds.size, (Size { 40, 30 }));
    EXPECT_EQ(fetcher->calls(), (std::vector<std::string> { "https://img/a.svg", "https://img/gone.png" }));
}

TEST(RemoteImage, RefusesPicturesTooLargeToDecode)
{
    test::TestApp t;
    auto fetcher = std::make_shared<FakeFetcher>();
    fetcher->bodies["https://img/huge.svg"] = svg(20000, 20000);
    install_remote_image_fetcher(t, fetcher, { .max_pixels = 1'000'000 });
    auto window = t.open_window<Gallery>(
        [](Window&, App& app) { return app.new_entity(Gallery { { "https://img/huge.svg" } }); });
    t.run_until_parked();
    window.draw();
    EXPECT_EQ(window.find("https://img/huge.svg")->text, "failed");
}

TEST(RemoteImage, DropsQueuedLoadsNoElementShowsAnyMore)
{
    test::TestApp t;
    auto fetcher = std::make_shared<FakeFetcher>();
    fetcher->bodies["https://img/first.svg"] = svg(10, 10);
    fetcher->bodies["https://img/second.svg"] = svg(10, 10);
    fetcher->held = { "https://img/first.svg" };
    install_remote_image_fetcher(t, fetcher, { .max_concurrent = 1 });
    auto view = t.app().new_entity(Gallery {});
    auto window = t.open_window<Gallery>([&](Window&, App&) { return view; });

    // Frames drawn without waiting for the pool: the first image loads (held), the
    // second waits in the queue, then goes away while the first still loads.
    view.update(t, [](Gallery& g, Context<Gallery>& cx) {
        g.urls = { "https://img/first.svg", "https://img/second.svg" };
        cx.notify();
    });
    window.window().draw();
    view.update(t, [](Gallery& g, Context<Gallery>& cx) {
        g.urls = { "https://img/first.svg" };
        cx.notify();
    });
    window.window().draw();
    fetcher->release();
    t.run_until_parked();
    EXPECT_EQ(fetcher->calls(), (std::vector<std::string> { "https://img/first.svg" }));

    // Shown again, it loads.
    view.update(t, [](Gallery& g, Context<Gallery>& cx) {
        g.urls = { "https://img/second.svg" };
        cx.notify();
    });
    window.draw();
    t.run_until_parked();
    window.draw();
    EXPECT_EQ(window.find("https://img/second.svg")->bounds.size, (Size { 10, 10 }));
}

} // namespace
} // namespace gui
