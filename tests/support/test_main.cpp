#include "platform/base/ui_thread.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Every test program holds the rule of debug builds: no blocking git call on the UI thread.
    norla::enable_ui_thread_checks();
    return RUN_ALL_TESTS();
}
