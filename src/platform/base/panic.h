#pragma once

// The program's unrecoverable failure. `norla::panic` runs the process-wide panic hook on
// the failing thread, with the message and where the failure happened, and then aborts.
// The hook can be read and replaced, so a reporter can add its own work and still hand
// the failure on to the hook it found.

#include <functional>
#include <optional>
#include <source_location>
#include <string_view>

namespace norla {

struct PanicInfo {
    // The failure's message; none when the failure carried no text.
    std::optional<std::string_view> message;
    // Where the failure was raised; none when nobody knows (an uncaught exception).
    std::optional<std::source_location> location;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The hook installed now (the default one prints "panicked at <file>:<line>:<column>:
// <message>" to standard error). Any thread.
[[nodiscard]] PanicHook panic_hook();
// Installs `hook`, returning the one it replaces. Any thread.
PanicHook set_panic_hook(PanicHook hook);
// The default hook, for hooks that want to end as it does.
void default_panic_hook(const PanicInfo& info);

// Runs the hook, then aborts. A panic inside the hook aborts at once.
[[noreturn]] void panic(std::string_view message, std::source_location location = std::source_location::current());

} // namespace norla
