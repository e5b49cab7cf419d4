#pragma once

// The process-wide crash-report client. `init` installs it; while it is installed with a
// DSN it is active and scope, breadcrumb and capture calls take effect; otherwise they do
// nothing. Callable from any thread.
//
// Scopes: one process-wide scope holds tags, contexts, the user, extras and breadcrumbs.
// `push_scope` layers a copy of it over the calling thread only, for data that belongs to
// one capture; the layer disappears when its guard goes.

#include "platform/base/error.h"
#include "platform/sentry/dsn.h"
#include "platform/sentry/event.h"
#include "platform/sentry/scope.h"
#include "platform/sentry/transport.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::sentry {

// Sees every event before it is sent; may change it, or drop it by returning none. Runs on
// the capturing thread.
using BeforeSend = std::function<std::optional<Event>(Event)>;

struct ClientOptions {
    std::optional<Dsn> dsn; // none: the client is installed but sends nothing
    std::string release;
    double sample_rate = 1.0; // share of events sent, 0.0 to 1.0
    size_t max_breadcrumbs = 100;
    BeforeSend before_send;
    // Where envelopes go; none posts them to the DSN's address over HTTP.
    std::shared_ptr<Transport> transport;
    std::chrono::milliseconds shutdown_timeout { 2000 };
};

// Keeps the client installed; dropping it flushes pending events (waiting at most the
// shutdown timeout) and uninstalls the client.
class ClientGuard {
public:
    ClientGuard() = default;
    ClientGuard(ClientGuard&& other) noexcept;
    ClientGuard& operator=(ClientGuard&& other) noexcept;
    ~ClientGuard();

private:
    friend ClientGuard init(ClientOptions options);
    explicit ClientGuard(uint64_t generation)
        : generation_(generation)
    {
    }
    void release();
    uint64_t generation_ = 0;
};

// Installs the client, replacing any installed one.
[[nodiscard]] ClientGuard init(ClientOptions options);

// Installed and given a DSN.
[[nodiscard]] bool is_active();

// Runs `configure` on the calling thread's innermost pushed scope, else on the
// process-wide scope. Not run while the client is inactive.
void configure_scope(const std::function<void(Scope&)>& configure);

void add_breadcrumb(Breadcrumb breadcrumb);

// A scope layered over the calling thread until the guard goes.
class PushedScope {
public:
    PushedScope(const PushedScope&) = delete;
    PushedScope& operator=(const PushedScope&) = delete;
    ~PushedScope();

private:
    friend PushedScope push_scope();
    explicit PushedScope(bool pushed)
        : pushed_(pushed)
    {
    }
    bool pushed_;
};

[[nodiscard]] PushedScope push_scope();

// Builds an error event from `error`, its causes as the exception chain (innermost first,
// `error` itself last), applies the current scope and the before-send hook, and queues it.
// Returns the event id, or none when nothing was queued.
std::optional<std::string> capture_error(const Error& error);

// As capture_error, for a prepared event (its id is set when empty).
std::optional<std::string> capture_event(Event event);

// Waits at most `timeout` for queued events to be delivered; true when all were.
bool flush(std::chrono::milliseconds timeout);

// The exception chain of `error`: one value per cause, innermost first; each value is the
// display text of the error from that cause outwards.
[[nodiscard]] std::vector<ExceptionValue> exception_chain(const Error& error);

} // namespace platform::sentry
