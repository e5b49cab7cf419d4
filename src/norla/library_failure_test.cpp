// A library that fails its load on a worker thread is shown once in the main window,
// naming the library, its file and the reason.

#include "norla/library_failure.h"

#include "gui/test/test_app.h"
#include "kit/root.h"
#include "platform/deferred/deferred_library.h"
#include "tests/support/kit/kit_test_window.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace norla {
namespace {

TEST(LibraryFailure, ALoadThatFailsOnAWorkerIsShownOnceInTheWindow)
{
    test_support::ScratchDir folder;
    std::ofstream(folder / "libnorla-app-test.so.1") << "not a library\n";
    const char names[] = "norla_app_test_function";
    const std::uint32_t offsets[] = { 0 };
    void* slots[] = { nullptr };
    const std::string build_folder = folder.string();
    platform::deferred::Library library;
    library.soname = "libnorla-app-test.so.1";
    library.build_folder = build_folder.c_str();
    library.names = names;
    library.offsets = offsets;
    library.slots = slots;
    library.count = 1;

    gui::test::TestApp t;
    auto window = kit::test::open_kit_window(t, [](gui::Window&, gui::App&) { return gui::AnyElement("Page"); });
    report_library_failures();
    std::thread([&] { EXPECT_FALSE(platform::deferred::load(library)); }).join();
    std::thread([&] { EXPECT_FALSE(platform::deferred::load(library)); }).join();
    t.run_until_parked();
    (void)platform::deferred::set_load_failure_hook(nullptr);

    window.draw();
    auto shown = kit::root_of(window.window(), t)->read(t).notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, kit::NotificationType::Error);
    EXPECT_EQ(shown[0].title, "A library could not be loaded");
    EXPECT_EQ(shown[0].message,
        "Could not load libnorla-app-test.so.1 from " + (folder / "libnorla-app-test.so.1").string()
            + ": not an ELF file. Features that need it are unavailable until Norla is started with a working copy.");
    EXPECT_FALSE(shown[0].autohide);
    EXPECT_EQ(shown[0].identity, library_failure_notification_id("libnorla-app-test.so.1"));
    // A load's failure is kept for the process' life; this library ends with the test.
    delete library.failure;
}

} // namespace
} // namespace norla
