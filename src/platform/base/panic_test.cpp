/*
 * Checks what the panic hook is given, that the process dies after it, and that replacing it hands
 * back the old one. The death tests run their statement in a child process, so hooks installed
 * there don't reach the other tests.
 */
#include "platform/base/panic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(PanicDeathTest, RunsTheHookWithMessageAndPlaceThenAborts)
{
    EXPECT_DEATH(
        {
            norla::set_panic_hook([](const norla::PanicInfo& info) {
                std::fprintf(stderr, "hook saw '%s' at line %u of %s\n", std::string(*info.message).c_str(),
                    info.location->line(), info.location->file_name());
            });
            norla::panic("index 7 out of range");
        },
        "hook saw 'index 7 out of range' at line [0-9]+ of .*panic_test.cpp");
}

TEST(PanicDeathTest, DefaultHookNamesThePlace)
{
    EXPECT_DEATH(norla::panic("boom"), "panicked at .*panic_test.cpp:[0-9]+:[0-9]+: boom");
}

TEST(PanicDeathTest, APanicInsideTheHookAbortsWithoutLooping)
{
    EXPECT_DEATH(
        {
            norla::set_panic_hook([](const norla::PanicInfo&) {
                std::fprintf(stderr, "outer hook\n");
                // Finds this thread already panicking and aborts before the hook could be entered
                // again.
                norla::panic("again");
            });
            norla::panic("first");
        },
        "outer hook");
}

TEST(Panic, SetHookHandsBackTheOneItReplaces)
{
    int calls = 0;
    norla::PanicHook original = norla::set_panic_hook([&](const norla::PanicInfo&) { ++calls; });
    // `mine` refers to the local `calls`, so it must not stay installed once the test returns.
    norla::PanicHook mine = norla::set_panic_hook(original);
    ASSERT_TRUE(mine);
    mine(norla::PanicInfo { "x", std::nullopt });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(norla::panic_hook());
}

} // namespace
