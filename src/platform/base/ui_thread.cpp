/*
 * Keeps the marked thread's id and the switch for the checks in process-wide atomics, so any
 * thread can ask without a lock.
 */
#include "platform/base/ui_thread.h"

#include "platform/base/panic.h"

#include <atomic>
#include <string>
#include <thread>

namespace norla {
namespace {

#ifdef NDEBUG
constexpr bool kChecksByDefault = false;
#else
constexpr bool kChecksByDefault = true;
#endif

// The default id belongs to no running thread, so on_ui_thread() is false until one is marked.
std::atomic<std::thread::id> g_ui_thread {};
std::atomic<bool> g_checks { kChecksByDefault };

} // namespace

void mark_ui_thread()
{
    g_ui_thread.store(std::this_thread::get_id());
}

void unmark_ui_thread()
{
    // Swapped only if the mark still holds this id, so another thread's later mark survives.
    auto self = std::this_thread::get_id();
    (void)g_ui_thread.compare_exchange_strong(self, std::thread::id {});
}

bool on_ui_thread()
{
    return g_ui_thread.load() == std::this_thread::get_id();
}

void enable_ui_thread_checks()
{
    g_checks.store(true);
}

void expect_off_ui_thread(std::string_view call, std::source_location location)
{
    if (!g_checks.load(std::memory_order_relaxed) || !on_ui_thread())
        return;
    panic(std::string(call) + " called on the UI thread", location);
}

} // namespace norla
