#pragma once

// Test set-up that reads a repository while the test's own thread is the UI thread (a page
// test): the read runs on a thread of its own, as the page's reads run on the pool.

#include <future>
#include <utility>

namespace test_support {

// Runs `f` on a new thread and returns what it returns.
template<typename F> auto off_ui_thread(F f)
{
    return std::async(std::launch::async, std::move(f)).get();
}

} // namespace test_support
