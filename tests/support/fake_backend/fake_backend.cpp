/*
 * Serves an in-memory world of repositories, pull requests and notifications over a local server
 * for tests. The options choose the fixed or the large world, and the data is altered once, before
 * the World takes it over. Those alterations are made to the fixed world only, since they look up
 * acme/widgets and its pull request 42 by name. Requests reach the world through the server's
 * fallback, while respond() registers single answers on the server itself.
 */
#include "tests/support/fake_backend/fake_backend.h"

#include "tests/support/fake_backend/world.h"

#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace test_support {

namespace {

// `count` labels "l1", "l2", …; the first few coloured. Short, so that a million fit an answer.
void add_labels(world::Json& labels, std::size_t count)
{
    static constexpr const char* kColors[] = { "d73a4a", "0e8a16", "1d76db", "fbca04", "7057ff", "a2eeef" };
    for (std::size_t i = 1; i <= count; ++i) {
        world::Json label { { "name", "l" + std::to_string(i) } };
        // The index wraps around the six colours: "l1" takes the second, "l6" the first again, and
        // from "l61" on a label has no colour.
        if (i <= 60)
            label["color"] = kColors[i % std::size(kColors)];
        labels.push_back(std::move(label));
    }
}

// `count` users "<prefix>1", "<prefix>2", …, without avatars.
void add_users(world::Json& users, std::string_view prefix, std::size_t count)
{
    for (std::size_t i = 1; i <= count; ++i)
        users.push_back(world::Json { { "login", std::string(prefix) + std::to_string(i) } });
}

// `text` repeated, with a space between, to `bytes`.
std::string repeated_to(std::string_view text, std::size_t bytes)
{
    std::string out;
    // The loop may overshoot by one text and its space, so that much extra is reserved and the
    // string is not reallocated.
    out.reserve(bytes + text.size() + 1);
    while (out.size() < bytes)
        out.append(text).push_back(' ');
    // Cuts the overshoot to the exact size: "ab" to 5 bytes grows to "ab ab " and ends as "ab ab".
    // A text longer than `bytes` is simply shortened.
    out.resize(bytes);
    return out;
}

// The title is held in the details, the list item and the notifications of the pull request. All
// of them get the same text, so the answers agree with each other.
void inflate_title(world::Data& data, std::size_t bytes)
{
    auto& details = data.pull_requests.at({ "acme/widgets", 42 }).details;
    const std::string title = repeated_to(details["title"].get<std::string>(), bytes);
    details["title"] = title;
    if (world::Json* item = data.pull_request_item({ "acme/widgets", 42 }))
        (*item)["title"] = title;
    for (world::Json& notification : data.notifications)
        if (notification["subject"].value("url", "").ends_with("/acme/widgets/pulls/42"))
            notification["subject"]["title"] = title;
}

// New entries are appended to those already there. A count of 0 adds nothing, so this can run with
// default options and leave the data unchanged.
void inflate(world::Data& data, const FakeBackendOptions::Inflated& inflated)
{
    auto& details = data.pull_requests.at({ "acme/widgets", 42 }).details;
    add_labels(details["labels"], inflated.labels);
    add_users(details["requested_reviewers"], "r", inflated.reviewers);
    add_users(details["assignees"], "a", inflated.assignees);
    if (world::Json* issue = data.issue_item({ "acme/widgets", 17 }))
        add_labels((*issue)["labels"], inflated.issue_labels);
    if (inflated.title > 0)
        inflate_title(data, inflated.title);
}

void add_deep_path(world::Data& data, std::size_t levels)
{
    std::string path;
    // Exactly the final length: two bytes for each "a/" and eight for "deep.txt". Two levels give
    // "a/a/deep.txt".
    path.reserve(levels * 2 + 8);
    for (std::size_t i = 0; i < levels; ++i)
        path += "a/";
    path += "deep.txt";
    auto& pr = data.pull_requests.at({ "acme/widgets", 42 });
    pr.files.push_back(
        world::Json { { "filename", path }, { "status", "added" }, { "patch", "@@ -0,0 +1 @@\n+deep" } });
    // Kept equal to the length of the file list, which has just grown by one.
    pr.details["changed_files"] = pr.files.size();
    // One layer over each commit, shared by the refs that shared the commit.
    std::map<const world::Snapshot*, std::shared_ptr<const world::Snapshot>> layered;
    for (auto& [ref, snapshot] : data.repositories.at("acme/widgets").refs) {
        // Keyed by the old snapshot's address, looked up before the ref is changed. Two refs on
        // one commit therefore get the same layer and still share a commit afterwards, instead of
        // two equal copies.
        auto& layer = layered[snapshot.get()];
        if (!layer)
            layer = std::make_shared<const world::Snapshot>(
                world::Snapshot { world::object_id(snapshot->tree_sha + " deep"), snapshot,
                    { { path, world::FileVersion { "deep\n" } } } });
        snapshot = layer;
    }
}

std::unique_ptr<world::Data> make_data(const FakeBackendOptions& options)
{
    auto data = options.world == world::Size::large ? world::make_large_data() : world::make_fixed_data();
    data->keeps_writes = options.writes == world::Writes::kept;
    if (options.pull_request_head && options.world == world::Size::fixed) {
        auto& pr = data->pull_requests.at({ "acme/widgets", 42 });
        pr.details["head_sha"] = *options.pull_request_head;
        // The checks and the readiness name the head under different keys. A record without its
        // key is left as it is rather than gaining a field.
        for (auto [record, key] : { std::pair { &pr.checks, "head_sha" }, { &pr.readiness, "current_head_sha" } })
            if (record->contains(key))
                (*record)[key] = *options.pull_request_head;
        auto& refs = data->repositories.at("acme/widgets").refs;
        // The new head points to the same snapshot as the built-in one, which stays reachable, so
        // files can be read at either.
        refs[*options.pull_request_head] = refs.at(std::string(world::kHeadSha));
    }
    if (options.world == world::Size::fixed)
        inflate(*data, options.inflated);
    // Runs after the head was replaced, so that the ref added for it gets the deep file as well.
    if (options.deep_path_levels > 0 && options.world == world::Size::fixed)
        add_deep_path(*data, options.deep_path_levels);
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
    // The handler holds its own shared pointer to the world instead of `this`, so the world lives
    // as long as the handler does, whichever member is destroyed first.
    server_.set_fallback([world = world_](const RecordedRequest& request) { return world->answer(request); });
}

// Out of line: World is complete only here.
FakeBackend::~FakeBackend() = default;

// Asks the world directly and bypasses the server, so answers registered with respond() do not
// show here.
CannedResponse FakeBackend::world_answer(std::string_view target) const
{
    return world_->answer(world::request("GET", target));
}

void FakeBackend::respond(std::string method, std::string target, int status, std::string body)
{
    // respond_json takes the body before the status, the other way round from this method.
    server_.respond_json(std::move(method), std::move(target), std::move(body), status);
}

} // namespace test_support
