#include "tests/support/fake_backend/fake_backend.h"

namespace test_support {

FakeBackend::FakeBackend()
    : FakeBackend(0)
{
}

FakeBackend::FakeBackend(int port)
    : server_(port)
{
    server_.set_fallback([](const RecordedRequest& request) { return world::answer(request); });
}

void FakeBackend::respond(std::string method, std::string target, int status, std::string body)
{
    server_.respond_json(std::move(method), std::move(target), std::move(body), status);
}

} // namespace test_support
