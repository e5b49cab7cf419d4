#include "norla/url_loop.h"

#include "norla/auth_code.h"
#include "workspace/auth_callback/auth_callback_target.h"

#include "gui/task.h"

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

void schedule(std::shared_ptr<UrlChannel> channel, std::function<void(gui::App&)> on_forwarded)
{
    gui::timer(kUrlLoopInterval)
        .then([channel = std::move(channel), on_forwarded = std::move(on_forwarded)]() mutable {
            gui::App& app = gui::App::current();
            drain(app, *channel, on_forwarded);
            schedule(std::move(channel), std::move(on_forwarded));
        })
        .detach();
}

} // namespace

void start_url_loop(gui::App&, std::shared_ptr<UrlChannel> channel, std::function<void(gui::App&)> on_forwarded)
{
    schedule(std::move(channel), std::move(on_forwarded));
}

} // namespace norla
