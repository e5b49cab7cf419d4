#include "platform/sentry/client.h"

#include "platform/sentry/background_sender.h"
#include "platform/sentry/envelope.h"
#include "platform/sentry/http_transport.h"

#include <mutex>
#include <random>
#include <vector>

namespace platform::sentry {
namespace {

constexpr const char* kClientName = "norla-sentry/0.2.0";

struct Client {
    ClientOptions options;
    uint64_t generation = 0;
    std::unique_ptr<BackgroundSender> sender; // none without a DSN
    std::mutex scope_mutex;
    Scope scope;

    bool active() const { return sender != nullptr; }
};

std::mutex g_client_mutex;
std::shared_ptr<Client> g_client;
uint64_t g_next_generation = 1;

thread_local std::vector<Scope> t_pushed_scopes;

std::shared_ptr<Client> current_client()
{
    std::lock_guard lock(g_client_mutex);
    return g_client;
}

std::shared_ptr<Client> active_client()
{
    auto client = current_client();
    return client && client->active() ? client : nullptr;
}

bool sampled_out(double rate)
{
    if (rate >= 1.0)
        return false;
    thread_local std::mt19937_64 generator { std::random_device {}() };
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator) >= rate;
}

Scope current_scope_copy(Client& client)
{
    if (!t_pushed_scopes.empty())
        return t_pushed_scopes.back();
    std::lock_guard lock(client.scope_mutex);
    return client.scope;
}

} // namespace

ClientGuard::ClientGuard(ClientGuard&& other) noexcept
    : generation_(std::exchange(other.generation_, 0))
{
}

ClientGuard& ClientGuard::operator=(ClientGuard&& other) noexcept
{
    if (this != &other) {
        release();
        generation_ = std::exchange(other.generation_, 0);
    }
    return *this;
}

ClientGuard::~ClientGuard()
{
    release();
}

void ClientGuard::release()
{
    if (generation_ == 0)
        return;
    std::shared_ptr<Client> client;
    {
        std::lock_guard lock(g_client_mutex);
        if (g_client && g_client->generation == generation_)
            client = std::exchange(g_client, nullptr);
    }
    generation_ = 0;
    if (client && client->sender)
        client->sender->shutdown(client->options.shutdown_timeout);
}

ClientGuard init(ClientOptions options)
{
    auto client = std::make_shared<Client>();
    client->scope = Scope(options.max_breadcrumbs);
    if (options.dsn) {
        auto transport = options.transport ? options.transport : make_http_transport();
        client->sender = std::make_unique<BackgroundSender>(std::move(transport));
    }
    client->options = std::move(options);

    std::shared_ptr<Client> previous;
    {
        std::lock_guard lock(g_client_mutex);
        client->generation = g_next_generation++;
        previous = std::exchange(g_client, client);
    }
    if (previous && previous->sender)
        previous->sender->shutdown(previous->options.shutdown_timeout);
    return ClientGuard(client->generation);
}

bool is_active()
{
    return active_client() != nullptr;
}

void configure_scope(const std::function<void(Scope&)>& configure)
{
    auto client = active_client();
    if (!client)
        return;
    if (!t_pushed_scopes.empty()) {
        configure(t_pushed_scopes.back());
        return;
    }
    std::lock_guard lock(client->scope_mutex);
    configure(client->scope);
}

void add_breadcrumb(Breadcrumb breadcrumb)
{
    configure_scope([&](Scope& scope) { scope.add_breadcrumb(std::move(breadcrumb)); });
}

PushedScope push_scope()
{
    auto client = active_client();
    if (!client)
        return PushedScope(false);
    t_pushed_scopes.push_back(current_scope_copy(*client));
    return PushedScope(true);
}

PushedScope::~PushedScope()
{
    if (pushed_ && !t_pushed_scopes.empty())
        t_pushed_scopes.pop_back();
}

std::vector<ExceptionValue> exception_chain(const Error& error)
{
    const auto& chain = error.chain();
    std::vector<ExceptionValue> values;
    for (size_t k = chain.size(); k-- > 0;) {
        std::string text;
        for (size_t i = k; i < chain.size(); ++i)
            text += (i == k ? "" : ": ") + chain[i];
        values.push_back({ "Error", std::move(text) });
    }
    if (values.empty())
        values.push_back({ "Error", "" });
    return values;
}

std::optional<std::string> capture_error(const Error& error)
{
    Event event;
    event.level = Level::Error;
    event.exceptions = exception_chain(error);
    return capture_event(std::move(event));
}

std::optional<std::string> capture_event(Event event)
{
    auto client = active_client();
    if (!client)
        return std::nullopt;
    if (event.event_id.empty())
        event.event_id = new_event_id();
    if (event.release.empty())
        event.release = client->options.release;
    current_scope_copy(*client).apply_to(event);
    if (sampled_out(client->options.sample_rate))
        return std::nullopt;
    if (client->options.before_send) {
        auto kept = client->options.before_send(std::move(event));
        if (!kept)
            return std::nullopt;
        event = std::move(*kept);
    }

    Envelope envelope;
    envelope.url = envelope_url(*client->options.dsn);
    envelope.headers = {
        { "Content-Type", "application/x-sentry-envelope" },
        { "X-Sentry-Auth", auth_header(*client->options.dsn, kClientName) },
    };
    envelope.body = make_event_envelope(event, std::chrono::system_clock::now());
    if (!client->sender->enqueue(std::move(envelope)))
        return std::nullopt;
    return event.event_id;
}

bool flush(std::chrono::milliseconds timeout)
{
    auto client = active_client();
    return !client || client->sender->flush(timeout);
}

} // namespace platform::sentry
