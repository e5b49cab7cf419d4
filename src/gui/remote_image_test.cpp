#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui/div.h"
#include "gui/remote_image.h"
#include "gui/task.h"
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

// Pictures that hang (a name lookup or a server that never answers) keep their loads
// running; the calls a page opens with meanwhile each get a thread at once.
TEST(RemoteImage, HangingLoadsHoldUpNoBlockingCall)
{
    using namespace std::chrono_literals;
    test::TestApp t;
    auto fetcher = std::make_shared<FakeFetcher>();
    std::vector<std::string> urls;
    for (int i = 0; i < 6; ++i) {
        urls.push_back("https://img/" + std::to_string(i) + ".svg");
        fetcher->held.insert(urls.back());
    }
    install_remote_image_fetcher(t, fetcher);
    auto view = t.app().new_entity(Gallery {});
    auto window = t.open_window<Gallery>([&](Window&, App&) { return view; });
    // A frame drawn without waiting for the pools, which the held loads would stop.
    view.update(t, [&](Gallery& g, Context<Gallery>& cx) {
        g.urls = urls;
        cx.notify();
    });
    window.window().draw();
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         fetcher->calls().size() < 4 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(fetcher->calls().size(), 4u);

    // As many calls as a pull request opens with, and some more; each waits for all. The
    // calls share their state with the test through the heap, so none touches the test's
    // stack once it has gone on.
    constexpr int kCalls = 12;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        bool over = false;
    };
    auto meeting = std::make_shared<Meeting>();
    for (int i = 0; i < kCalls; ++i) {
        spawn_blocking([meeting] {
            std::unique_lock lock(meeting->mutex);
            ++meeting->running;
            meeting->changed.notify_all();
            meeting->changed.wait(lock, [&] { return meeting->running == kCalls || meeting->over; });
        }).detach();
    }
    {
        std::unique_lock lock(meeting->mutex);
        meeting->changed.wait_for(lock, 10s, [&] { return meeting->running == kCalls; });
        EXPECT_EQ(meeting->running, kCalls);
        meeting->over = true;
        meeting->changed.notify_all();
    }
    fetcher->release();
    t.run_until_parked();
    EXPECT_EQ(fetcher->calls().size(), urls.size());
}

} // namespace
} // namespace gui
