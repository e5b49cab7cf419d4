#include "platform/sentry/client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <thread>

namespace {

using namespace platform::sentry;
using namespace std::chrono_literals;

class RecordingTransport : public Transport {
public:
    Result<void> send(const Envelope& envelope) override
    {
        std::lock_guard lock(mutex_);
        sent_.push_back(envelope);
        return {};
    }
    std::vector<Envelope> sent()
    {
        std::lock_guard lock(mutex_);
        return sent_;
    }

private:
    std::mutex mutex_;
    std::vector<Envelope> sent_;
};

// The event payload of an envelope, after checking the envelope's framing.
nlohmann::json payload_of(const Envelope& envelope)
{
    std::string_view body = envelope.body;
    size_t first = body.find('\n');
    size_t second = body.find('\n', first + 1);
    auto header = nlohmann::json::parse(body.substr(0, first));
    auto item = nlohmann::json::parse(body.substr(first + 1, second - first - 1));
    std::string_view payload = body.substr(second + 1);
    EXPECT_EQ(item["type"], "event");
    EXPECT_EQ(payload.size(), item["length"].get<size_t>() + 1); // + the closing line break
    auto event = nlohmann::json::parse(payload);
    EXPECT_EQ(header["event_id"], event["event_id"]);
    return event;
}

struct ClientFixture : testing::Test {
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();

    ClientGuard start(BeforeSend before_send = {}, size_t max_breadcrumbs = 100)
    {
        ClientOptions options;
        options.dsn = parse_dsn("https://public@errors.test/5").value();
        options.release = "app@1.0.0";
        options.max_breadcrumbs = max_breadcrumbs;
        options.before_send = std::move(before_send);
        options.transport = transport;
        return init(std::move(options));
    }

    std::vector<nlohmann::json> events()
    {
        EXPECT_TRUE(flush(5s));
        std::vector<nlohmann::json> out;
        for (const auto& envelope : transport->sent())
            out.push_back(payload_of(envelope));
        return out;
    }
};

TEST_F(ClientFixture, WithoutDsnNothingTakesEffect)
{
    ClientOptions options;
    options.transport = transport;
    auto guard = init(std::move(options));
    EXPECT_FALSE(is_active());
    bool configured = false;
    configure_scope([&](Scope&) { configured = true; });
    EXPECT_FALSE(configured);
    EXPECT_EQ(capture_error(Error("boom")), std::nullopt);
    EXPECT_TRUE(transport->sent().empty());
}

TEST_F(ClientFixture, EventCarriesScopeAndCauseChainToTheDsnAddress)
{
    auto guard = start();
    ASSERT_TRUE(is_active());
    configure_scope([](Scope& scope) {
        scope.set_tag("area", "git");
        scope.set_tag("gone", "x");
        scope.remove_tag("gone");
        scope.set_context("state", { { "mode", "split" }, { "count", 3 } });
        scope.set_user(User { "u1", "a@b.c", std::nullopt });
    });
    add_breadcrumb({ .category = "nav", .message = "moved", .data = { { "to", "git" } } });

    auto id = capture_error(Error("disk full").context("write index").context("commit"));
    ASSERT_TRUE(id);

    auto all = events();
    ASSERT_EQ(all.size(), 1u);
    auto sent = transport->sent();
    EXPECT_EQ(sent[0].url, "https://errors.test/api/5/envelope/");
    EXPECT_EQ(
        sent[0].headers[0], (std::pair<std::string, std::string> { "Content-Type", "application/x-sentry-envelope" }));
    EXPECT_EQ(
        sent[0].headers[1].second, "Sentry sentry_version=7, sentry_client=norla-sentry/0.2.0, sentry_key=public");

    const auto& event = all[0];
    EXPECT_EQ(event["event_id"], *id);
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["release"], "app@1.0.0");
    EXPECT_EQ(event["tags"], (nlohmann::json { { "area", "git" } }));
    EXPECT_EQ(event["contexts"]["state"]["count"], 3);
    EXPECT_EQ(event["user"], (nlohmann::json { { "id", "u1" }, { "email", "a@b.c" } }));
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["category"], "nav");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["level"], "info");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["type"], "default");
    EXPECT_EQ(event["breadcrumbs"]["values"][0]["data"]["to"], "git");
    auto values = event["exception"]["values"];
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0]["value"], "disk full");
    EXPECT_EQ(values[1]["value"], "write index: disk full");
    EXPECT_EQ(values[2]["value"], "commit: write index: disk full");
}

TEST_F(ClientFixture, PushedScopeDataLastsForOneCaptureOnly)
{
    auto guard = start();
    {
        auto pushed = push_scope();
        configure_scope([](Scope& scope) {
            scope.set_tag("error.op", "git.commit");
            scope.set_extra("detail", "x");
        });
        capture_error(Error("first"));
    }
    capture_error(Error("second"));

    auto all = events();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]["tags"]["error.op"], "git.commit");
    EXPECT_EQ(all[0]["extra"]["detail"], "x");
    EXPECT_FALSE(all[1].contains("tags"));
    EXPECT_FALSE(all[1].contains("extra"));
}

TEST_F(ClientFixture, BeforeSendCanChangeOrDropEvents)
{
    auto guard = start([](Event event) -> std::optional<Event> {
        if (event.exceptions.back().value == "drop me")
            return std::nullopt;
        event.extra["seen"] = true;
        return event;
    });
    EXPECT_EQ(capture_error(Error("drop me")), std::nullopt);
    EXPECT_TRUE(capture_error(Error("keep me")));

    auto all = events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]["extra"]["seen"], true);
}

TEST_F(ClientFixture, BreadcrumbBufferKeepsTheNewest)
{
    auto guard = start({}, 2);
    for (const char* message : { "one", "two", "three" })
        add_breadcrumb({ .message = message });
    capture_error(Error("x"));

    auto all = events();
    ASSERT_EQ(all.size(), 1u);
    auto crumbs = all[0]["breadcrumbs"]["values"];
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0]["message"], "two");
    EXPECT_EQ(crumbs[1]["message"], "three");
}

TEST_F(ClientFixture, DroppingTheGuardDeliversQueuedEventsAndDeactivates)
{
    // A slow service: the guard must still wait for the event it was handed.
    class SlowTransport : public RecordingTransport {
    public:
        Result<void> send(const Envelope& envelope) override
        {
            std::this_thread::sleep_for(50ms);
            return RecordingTransport::send(envelope);
        }
    };
    auto slow = std::make_shared<SlowTransport>();
    {
        ClientOptions options;
        options.dsn = parse_dsn("https://public@errors.test/5").value();
        options.transport = slow;
        auto guard = init(std::move(options));
        capture_error(Error("late"));
    }
    EXPECT_EQ(slow->sent().size(), 1u);
    EXPECT_FALSE(is_active());
}

} // namespace
