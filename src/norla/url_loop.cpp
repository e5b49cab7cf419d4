#include "norla/url_loop.h"

#include "norla/auth_code.h"
#include "workspace/auth_callback/auth_callback_target.h"

#include "gui/executor.h"

#include <string>
#include <vector>

namespace norla {

namespace {

void drain(gui::App& app, UrlChannel& channel, const std::function<void(gui::App&)>& on_forwarded)
{
    while (auto batch = channel.try_receive()) {
        std::vector<std::string> codes;
        for (const auto& url : batch->urls)
            if (auto code = extract_auth_code(url))
                codes.push_back(std::move(*code));
        app.batch([&] {
            for (const auto& code : codes)
                workspace::auth_callback::AuthCallbackTarget::handle_auth_code(app, code);
            if (batch->forwarded && on_forwarded)
                on_forwarded(app);
        });
    }
}

} // namespace

void start_url_loop(gui::App& app, std::shared_ptr<UrlChannel> channel, std::function<void(gui::App&)> on_forwarded)
{
    // Weak: the channel keeps this in its notifier, which must not keep the channel.
    auto drain_now = [weak = std::weak_ptr<UrlChannel>(channel), on_forwarded = std::move(on_forwarded)] {
        if (auto channel = weak.lock())
            drain(gui::App::current(), *channel, on_forwarded);
    };
    // A batch wakes the main thread instead of a timer looking for one five times a second.
    channel->set_on_send([dispatcher = &app.dispatcher(), drain_now] { dispatcher->post_foreground(drain_now); });
    // What was sent while the program started.
    app.dispatcher().post_foreground(drain_now);
}

} // namespace norla
