#include "platform/sentry/http_transport.h"

#include "platform/http/client.h"
#include "platform/http/status.h"

namespace platform::sentry {
namespace {

class HttpTransport final : public Transport {
public:
    explicit HttpTransport(http::Client client)
        : client_(std::move(client))
    {
    }

    Result<void> send(const Envelope& envelope) override
    {
        http::Request request;
        request.method = http::Method::Post;
        request.url = envelope.url;
        for (const auto& [name, value] : envelope.headers)
            request.add_header(name, value);
        request.body = envelope.body;
        auto response = TRY_CONTEXT(client_.send(request), "post crash report");
        if (!response.is_success())
            return fail("post crash report: unexpected status: " + http::status_text(response.status));
        return {};
    }

private:
    http::Client client_;
};

// Used only when no HTTP client can be set up: reports are dropped, the program goes on.
class UnavailableTransport final : public Transport {
public:
    explicit UnavailableTransport(Error error)
        : error_(std::move(error))
    {
    }
    Result<void> send(const Envelope&) override { return std::unexpected(error_); }

private:
    Error error_;
};

} // namespace

std::shared_ptr<Transport> make_http_transport()
{
    http::ClientOptions options;
    options.user_agent = "norla-sentry/0.2.0";
    auto client = http::Client::create(options);
    if (!client)
        return std::make_shared<UnavailableTransport>(client.error());
    return std::make_shared<HttpTransport>(std::move(*client));
}

} // namespace platform::sentry
