#include "platform/sentry/envelope.h"

#include <fmt/format.h>

#include <ctime>
#include <random>

namespace platform::sentry {
namespace {

const char* level_name(Level level)
{
    switch (level) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Warning:
        return "warning";
    case Level::Error:
        return "error";
    case Level::Fatal:
        return "fatal";
    }
    return "error";
}

nlohmann::json map_to_json(const Map& map)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, value] : map)
        object[key] = value;
    return object;
}

nlohmann::json breadcrumb_to_json(const Breadcrumb& crumb)
{
    nlohmann::json json = {
        { "timestamp", format_timestamp(crumb.timestamp) },
        { "type", crumb.type },
        { "level", level_name(crumb.level) },
    };
    if (!crumb.category.empty())
        json["category"] = crumb.category;
    if (!crumb.message.empty())
        json["message"] = crumb.message;
    if (!crumb.data.empty())
        json["data"] = map_to_json(crumb.data);
    return json;
}

void put_optional(nlohmann::json& json, const char* key, const std::optional<std::string>& value)
{
    if (value)
        json[key] = *value;
}

nlohmann::json request_to_json(const Request& request)
{
    nlohmann::json json = nlohmann::json::object();
    put_optional(json, "url", request.url);
    put_optional(json, "method", request.method);
    put_optional(json, "query_string", request.query_string);
    put_optional(json, "cookies", request.cookies);
    put_optional(json, "data", request.body);
    if (!request.headers.empty()) {
        nlohmann::json headers = nlohmann::json::array();
        for (const auto& [name, value] : request.headers)
            headers.push_back({ name, value });
        json["headers"] = headers;
    }
    return json;
}

} // namespace

std::string format_timestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    auto since_epoch = time.time_since_epoch();
    auto secs = floor<seconds>(since_epoch);
    auto millis = duration_cast<milliseconds>(since_epoch - secs).count();
    std::time_t t = secs.count();
    std::tm tm {};
    gmtime_r(&t, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
        tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
}

std::string new_event_id()
{
    thread_local std::mt19937_64 generator { std::random_device {}() };
    return fmt::format("{:016x}{:016x}", generator(), generator());
}

nlohmann::json event_to_json(const Event& event)
{
    nlohmann::json json = {
        { "event_id", event.event_id },
        { "timestamp", format_timestamp(event.timestamp) },
        { "platform", "native" },
        { "level", level_name(event.level) },
    };
    if (!event.release.empty())
        json["release"] = event.release;
    if (event.message)
        json["message"] = { { "formatted", *event.message } };
    if (!event.tags.empty())
        json["tags"] = event.tags;
    if (!event.contexts.empty()) {
        nlohmann::json contexts = nlohmann::json::object();
        for (const auto& [name, fields] : event.contexts)
            contexts[name] = map_to_json(fields);
        json["contexts"] = contexts;
    }
    if (event.user) {
        nlohmann::json user = nlohmann::json::object();
        put_optional(user, "id", event.user->id);
        put_optional(user, "email", event.user->email);
        put_optional(user, "username", event.user->username);
        json["user"] = user;
    }
    if (!event.extra.empty())
        json["extra"] = map_to_json(event.extra);
    if (!event.breadcrumbs.empty()) {
        nlohmann::json values = nlohmann::json::array();
        for (const auto& crumb : event.breadcrumbs)
            values.push_back(breadcrumb_to_json(crumb));
        json["breadcrumbs"] = { { "values", values } };
    }
    if (!event.exceptions.empty()) {
        nlohmann::json values = nlohmann::json::array();
        for (const auto& exception : event.exceptions)
            values.push_back({ { "type", exception.type }, { "value", exception.value } });
        json["exception"] = { { "values", values } };
    }
    if (event.request)
        json["request"] = request_to_json(*event.request);
    return json;
}

std::string make_event_envelope(const Event& event, std::chrono::system_clock::time_point sent_at)
{
    // Invalid UTF-8 in a message must not stop the report; replace it.
    auto dump = [](const nlohmann::json& json) {
        return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    std::string payload = dump(event_to_json(event));
    nlohmann::json header = { { "event_id", event.event_id }, { "sent_at", format_timestamp(sent_at) } };
    nlohmann::json item = { { "type", "event" }, { "length", payload.size() } };
    return dump(header) + "\n" + dump(item) + "\n" + payload + "\n";
}

} // namespace platform::sentry
