#include "platform/base/panic.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace norla {
namespace {

struct HookSlot {
    std::mutex mutex;
    PanicHook hook = default_panic_hook;
};

// Never freed: a panic may happen while static objects are being destroyed.
HookSlot& slot()
{
    static auto* slot = new HookSlot();
    return *slot;
}

thread_local bool t_panicking = false;

} // namespace

void default_panic_hook(const PanicInfo& info)
{
    std::string_view message = info.message.value_or("(no message)");
    if (info.location)
        std::fprintf(stderr, "panicked at %s:%u:%u: %.*s\n", info.location->file_name(), info.location->line(),
            info.location->column(), static_cast<int>(message.size()), message.data());
    else
        std::fprintf(stderr, "panicked: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
}

PanicHook panic_hook()
{
    std::lock_guard lock(slot().mutex);
    return slot().hook;
}

PanicHook set_panic_hook(PanicHook hook)
{
    std::lock_guard lock(slot().mutex);
    return std::exchange(slot().hook, std::move(hook));
}

void panic(std::string_view message, std::source_location location)
{
    if (t_panicking)
        std::abort();
    t_panicking = true;
    // Copied out so that the hook runs without the slot's lock: it may read the slot.
    PanicHook hook = panic_hook();
    if (hook)
        hook(PanicInfo { message, location });
    std::abort();
}

} // namespace norla
