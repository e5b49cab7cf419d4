/*
 * Checks, on a headless platform, when queued effects run, when weak handles and subscriptions
 * stop delivering, and how globals notify. Callbacks write to a local log or counter, which is
 * compared after an entity or global has changed. The comparisons can follow the change directly
 * because the queue is flushed when the outermost update ends, without running the event loop.
 */
#include "gui/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/platform.h"

namespace gui {
namespace {

struct Counter {
    int value = 0;
};

struct Changed {
    int value;
};

struct Log {
    std::vector<std::string> lines;
};

class AppTest : public testing::Test {
protected:
    // Outlives the locals of a test body, so entity handles and subscriptions are released while
    // the app still exists.
    App app { std::make_unique<HeadlessPlatform>(), std::make_unique<ManualClock>() };
};

TEST_F(AppTest, EffectsRunAfterTheOutermostUpdateInOrder)
{
    std::vector<std::string> log;
    auto counter = app.new_entity(Counter {});
    // The observer receives no value with the notification; it reads the entity when it runs, so
    // it logs the state at flush time.
    auto observation = app.observe<Counter>(counter,
        [&](const Entity<Counter>& c, App& a) { log.push_back("observed " + std::to_string(c.read(a).value)); });
    auto subscription = app.subscribe<Changed, Counter>(counter,
        [&](const Entity<Counter>&, const Changed& e, App&) { log.push_back("event " + std::to_string(e.value)); });

    counter.update(app, [&](Counter& c, Context<Counter>& cx) {
        c.value = 1;
        cx.notify();
        // The event carries its own 1, so its subscriber logs 1 although the counter has moved on
        // to 2 by then.
        cx.emit(Changed { 1 });
        cx.notify(); // coalesced with the first
        cx.defer([&](Counter& c, Context<Counter>&) { log.push_back("deferred " + std::to_string(c.value)); });
        c.value = 2;
        log.push_back("update done");
    });

    // The merged notification keeps the place of the first notify, which puts the observer ahead
    // of the event.
    EXPECT_EQ(log, (std::vector<std::string> { "update done", "observed 2", "event 1", "deferred 2" }));
}

TEST_F(AppTest, NestedUpdatesQueueTheirEffectsUntilTheOuterOneEnds)
{
    std::vector<std::string> log;
    auto a = app.new_entity(Counter {});
    auto b = app.new_entity(Counter {});
    auto watch_b = app.observe<Counter>(b, [&](const Entity<Counter>&, App&) { log.push_back("b notified"); });
    a.update(app, [&](Counter&, Context<Counter>& cx) {
        // The update depth goes from 1 to 2 and back to 1 here, so the end of b's update does not
        // flush; that waits until a's update brings the depth to 0.
        b.update(cx, [](Counter& c, Context<Counter>& cx) {
            c.value = 5;
            cx.notify();
        });
        log.push_back("a still updating");
    });
    EXPECT_EQ(log, (std::vector<std::string> { "a still updating", "b notified" }));
}

TEST_F(AppTest, SubscriberContextsDropEventsOnceTheSubscriberIsGone)
{
    auto emitter = app.new_entity(Counter {});
    int received = 0;
    {
        // Subscribing while the listener is still being built works because the callback holds
        // only a weak handle and looks the entity up on delivery.
        auto listener = app.new_entity<Log>([&](Context<Log>& cx) {
            Log log;
            // Kept by the emitter's side only; the listener entity itself is dropped.
            cx.subscribe(emitter, [&](Log&, const Entity<Counter>&, const Changed&, Context<Log>&) {
                  ++received;
              }).detach();
            return log;
        });
        emitter.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed { 1 }); });
        EXPECT_EQ(received, 1);
    }
    // The last strong handle went with the block, so the weak update fails before it reaches the
    // lambda, and its error is discarded.
    emitter.update(app, [](Counter&, Context<Counter>& cx) { cx.emit(Changed { 2 }); });
    EXPECT_EQ(received, 1);
}

TEST_F(AppTest, DroppedSubscriptionStopsCallbacks)
{
    auto counter = app.new_entity(Counter {});
    int calls = 0;
    auto subscription = app.observe<Counter>(counter, [&](const Entity<Counter>&, App&) { ++calls; });
    // No update is open, so this notification has to arrive before the reset below; the second one
    // finds no observer and calls stays at 1.
    app.notify(counter.entity_id());
    subscription.reset();
    app.notify(counter.entity_id());
    EXPECT_EQ(calls, 1);
}

TEST_F(AppTest, WeakUpdateFailsQuietlyOnceTheEntityIsReleased)
{
    WeakEntity<Counter> weak;
    {
        auto counter = app.new_entity(Counter { 3 });
        weak = counter.downgrade();
        auto value = weak.update(app, [](Counter& c, Context<Counter>&) { return c.value; });
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, 3);
    }
    bool ran = false;
    // Locking the weak handle fails first, so the lambda is never entered and the result holds the
    // error.
    auto result = weak.update(app, [&](Counter&, Context<Counter>&) { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().to_string(), "entity released");
}

struct Theme {
    int size = 16;
};

TEST_F(AppTest, SettingAGlobalNotifiesEvenWithTheSameValue)
{
    int notified = 0;
    // Observers are keyed by type, so one can be registered before the global has a value.
    auto observation = app.observe_global<Theme>([&](App&) { ++notified; });
    EXPECT_EQ(app.try_global<Theme>(), nullptr);
    app.set_global(Theme { 16 });
    app.set_global(Theme { 16 });
    EXPECT_EQ(notified, 2);
    // The notification is queued once the callback has returned, so observers see size 18.
    app.update_global<Theme>([](Theme& t, App&) { t.size = 18; });
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(app.global<Theme>().size, 18);
}

} // namespace
} // namespace gui
