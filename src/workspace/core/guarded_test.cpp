#include "workspace/core/guarded.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using workspace::Guarded;

TEST(Guarded, AccessReturnsResultAndChangesStick)
{
    Guarded<std::string> guarded("a");
    EXPECT_TRUE(guarded.with_lock([](std::string& v) { v += "b"; }));
    EXPECT_EQ(guarded.with_lock([](std::string& v) { return v; }), "ab");
}

TEST(Guarded, ThrowingAccessPoisonsEveryLaterAccess)
{
    Guarded<int> guarded(1);
    EXPECT_THROW(guarded.with_lock([](int& v) {
        v = 99;
        throw std::runtime_error("left half-done");
    }),
        std::runtime_error);

    EXPECT_TRUE(guarded.is_poisoned());
    EXPECT_EQ(guarded.with_lock([](int& v) { return v; }), std::nullopt);
    bool ran = false;
    EXPECT_FALSE(guarded.with_lock([&](int&) { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(Guarded, TryAccessGivesUpWhileAnotherThreadHoldsTheLock)
{
    Guarded<int> guarded(7);
    EXPECT_EQ(guarded.try_with_lock([](int& v) { return v; }), 7);

    std::promise<void> holding;
    std::promise<void> release;
    std::thread holder([&] {
        guarded.with_lock([&](int&) {
            holding.set_value();
            release.get_future().wait();
        });
    });
    holding.get_future().wait();
    EXPECT_EQ(guarded.try_with_lock([](int& v) { return v; }), std::nullopt);
    release.set_value();
    holder.join();
    EXPECT_EQ(guarded.try_with_lock([](int& v) { return v; }), 7);
}

} // namespace
