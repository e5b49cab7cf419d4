#pragma once

// The loop that turns URLs opened with the program into sign-in codes.

#include "norla/url_channel.h"

#include "gui/app.h"

#include <functional>
#include <memory>

namespace norla {

// On the main thread, on its next turn and whenever a batch arrives: drains `channel`;
// each batch's callback codes are handed, in order and in one update, to the sign-in
// callback target (which drops them unless a sign-in started here is pending). A batch
// forwarded by a second start also calls `on_forwarded`, which brings the window to the
// front. Nothing runs while no batch comes. Lasts until the process ends; the app's
// dispatcher must outlive `channel`'s senders.
void start_url_loop(gui::App& app, std::shared_ptr<UrlChannel> channel, std::function<void(gui::App&)> on_forwarded);

} // namespace norla
