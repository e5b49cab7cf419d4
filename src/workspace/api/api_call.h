#pragma once

// Internal to the backend client: the steps every endpoint operation shares, so that each
// operation only states its method, path, query, body, failure mapping and answer.
//
//     ApiResult<Thing> ApiClient::fetch_thing(std::string_view owner, std::string_view repo) const
//     {
//         auto path = TRY(detail::repository_path(owner, repo)) + "/thing";
//         auto call = detail::authed_call(*this, Method::Get, std::move(path));
//         call.query("page", "1");
//         auto response = TRY(detail::send(*this, call, detail::StatusMapping::Plain));
//         return TRY(detail::read_body<ThingResponse>(response)).thing;
//     }

#include "platform/http/path_segment.h"
#include "platform/http/request.h"
#include "platform/http/response.h"
#include "platform/json/record.h"
#include "platform/json/writer.h"
#include "workspace/api/api_client.h"
#include "workspace/api/api_error.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace workspace::api::detail {

using platform::http::Method;

// How a received status becomes the call's result.
enum class StatusMapping {
    // 401: "unauthorized"; other non-2xx: "unexpected status: 404 Not Found".
    Plain,
    // Every non-2xx, 401 included: "unexpected status: …".
    PlainWithout401,
    // 401: "unauthorized"; other non-2xx: the `ApiError` of the answer.
    ApiErrors,
    // Every non-2xx, 401 included: the `ApiError` of the answer.
    ApiErrorsWithout401,
};

using platform::http::encode_path_keeping_slashes;
using platform::http::encode_path_segment;

// Fails unless `name` matches [A-Za-z0-9._-]+ and is not "." or "..". `what` names it in
// the message ("owner", "repository").
Result<void> check_repository_name(std::string_view what, std::string_view name);
// Both names checked.
Result<void> check_repository(std::string_view owner, std::string_view repo);
// "/github/repos/{owner}/{repo}" with both names checked.
Result<std::string> repository_path(std::string_view owner, std::string_view repo);

// A compact JSON object written key by key, in call order.
class JsonBody {
public:
    JsonBody() { writer_.begin_object(); }

    JsonBody& text(std::string_view key, std::string_view value)
    {
        writer_.key(key);
        writer_.string(value);
        return *this;
    }
    // Any value the JSON writer knows: numbers, booleans, lists, enumerations, records.
    template<typename T> JsonBody& value(std::string_view key, const T& value)
    {
        writer_.key(key);
        platform::json::write_value(writer_, value);
        return *this;
    }
    [[nodiscard]] std::string finish() &&
    {
        writer_.end_object();
        return writer_.take();
    }

private:
    platform::json::Writer writer_;
};

// One backend request on its way: the route that telemetry reports (the path as built,
// without base URL and query) and the request.
struct Call {
    std::string route;
    platform::http::Request request;

    // Appends a query pair; pairs are form-encoded in the order added.
    Call& query(std::string key, std::string value)
    {
        request.add_query(std::move(key), std::move(value));
        return *this;
    }
    // The body as JSON, with "Content-Type: application/json".
    Call& json(JsonBody body)
    {
        request.set_json_body(std::move(body).finish());
        return *this;
    }
};

// A call for `path` (starting with "/") carrying the token when one is set.
[[nodiscard]] Call authed_call(const ApiClient& client, Method method, std::string path);
// A call for `path` that never carries the token.
[[nodiscard]] Call anonymous_call(const ApiClient& client, Method method, std::string path);
// A call for "/github/pr/{number}{suffix}" with the query pairs `org` and `repo`, after
// checking both names.
Result<Call> pull_request_call(const ApiClient& client, Method method, std::string_view owner, std::string_view repo,
    std::uint64_t number, std::string_view suffix = {});

// Sends the call and reports the status it got. No response (connection failure, time-out,
// a bad URL or header) fails with the HTTP client's error and reports nothing.
Result<platform::http::Response> transmit(const ApiClient& client, const Call& call);
// The call's result for a received status.
ApiResult<void> map_status(const platform::http::Response& response, StatusMapping mapping);
// `transmit`, then `map_status`: the response of a 2xx answer.
ApiResult<platform::http::Response> send(const ApiClient& client, const Call& call, StatusMapping mapping);

// The body of a received answer read as `T`; fails with the HTTP client's error when the
// body did not arrive, else with the JSON reader's.
template<typename T> Result<T> read_body(const platform::http::Response& response)
{
    if (!response.body)
        return std::unexpected(response.body.error());
    return platform::json::read<T>(*response.body);
}

} // namespace workspace::api::detail
