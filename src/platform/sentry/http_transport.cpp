#include "platform/sentry/http_transport.h"

namespace platform::sentry {
namespace {

// Stand-in: drops envelopes until the shared HTTP client is available.
class HttpTransport final : public Transport {
public:
    Result<void> send(const Envelope&) override { return fail("no http client"); }
};

} // namespace

std::shared_ptr<Transport> make_http_transport() { return std::make_shared<HttpTransport>(); }

} // namespace platform::sentry
