#include "tests/support/fake_backend/fake_backend.h"

#include "tests/support/fake_backend/world.h"

namespace test_support {

namespace {

std::unique_ptr<world::Data> make_data(const FakeBackendOptions& options)
{
    auto data = options.world == world::Size::large ? world::make_large_data() : world::make_fixed_data();
    data->keeps_writes = options.writes == world::Writes::kept;
    if (options.pull_request_head && options.world == world::Size::fixed) {
        auto& pr = data->pull_requests.at({ "acme/widgets", 42 });
        pr.details["head_sha"] = *options.pull_request_head;
        for (auto [record, key] : { std::pair { &pr.checks, "head_sha" }, { &pr.readiness, "current_head_sha" } })
            if (record->contains(key))
                (*record)[key] = *options.pull_request_head;
        auto& refs = data->repositories.at("acme/widgets").refs;
        refs[*options.pull_request_head] = refs.at(std::string(world::kHeadSha));
    }
    return data;
}

} // namespace

FakeBackend::FakeBackend()
    : FakeBackend(FakeBackendOptions {}, 0)
{
}

FakeBackend::FakeBackend(int port)
    : FakeBackend(FakeBackendOptions {}, port)
{
}

FakeBackend::FakeBackend(FakeBackendOptions options, int port)
    : world_(std::make_shared<world::World>(make_data(options)))
    , server_(port)
{
    server_.set_fallback([world = world_](const RecordedRequest& request) { return world->answer(request); });
}

// Out of line: World is complete only here.
FakeBackend::~FakeBackend() = default;

void FakeBackend::respond(std::string method, std::string target, int status, std::string body)
{
    server_.respond_json(std::move(method), std::move(target), std::move(body), status);
}

} // namespace test_support
