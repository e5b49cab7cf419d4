#pragma once

// The loop that turns URLs opened with the program into sign-in codes.

#include "norla/url_channel.h"

#include "gui/app.h"

#include <chrono>
#include <functional>
#include <memory>

namespace norla {

inline constexpr std::chrono::milliseconds kUrlLoopInterval { 200 };

// Every 200 ms, on the main thread: drains `channel`; each batch's callback codes are
// handed, in order and in one update, to the sign-in callback target (which drops them
// unless a sign-in started here is pending). A batch forwarded by a second start also
// calls `on_forwarded`, which brings the window to the front. Runs until the process
// ends.
void start_url_loop(gui::App& app, std::shared_ptr<UrlChannel> channel, std::function<void(gui::App&)> on_forwarded);

} // namespace norla
