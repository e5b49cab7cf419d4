/*
 * Carries a backend call from its parts to its result. Repository names are checked before they
 * become part of a path or query, a Call is then built with or without the token, and send passes
 * it through transmit and map_status. Operations that must see a status themselves call the last
 * two separately. Nothing is kept here between calls.
 */
#include "workspace/api/api_call.h"

#include "platform/http/status.h"

#include <fmt/format.h>

#include <algorithm>

namespace workspace::api::detail {

namespace {

bool is_name_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
        || c == '-';
}

} // namespace

Result<void> check_repository_name(std::string_view what, std::string_view name)
{
    // The empty name needs its own test because all_of is true for an empty range. "." and ".."
    // pass the character test but mean the current and parent directory in a path. So "my.repo"
    // passes and "a/b" fails.
    bool valid
        = !name.empty() && name != "." && name != ".." && std::all_of(name.begin(), name.end(), is_name_character);
    if (!valid) {
        // Written as a JSON string, so quotes and control characters in a bad name appear escaped
        // in the message.
        platform::json::Writer quoted;
        quoted.string(name);
        return platform::fail(fmt::format("invalid {} name {}", what, quoted.take()));
    }
    return {};
}

Result<void> check_repository(std::string_view owner, std::string_view repo)
{
    TRY(check_repository_name("owner", owner));
    return check_repository_name("repository", repo);
}

Result<std::string> repository_path(std::string_view owner, std::string_view repo)
{
    TRY(check_repository(owner, repo));
    return "/github/repos/" + encode_path_segment(owner) + "/" + encode_path_segment(repo);
}

Call authed_call(const ApiClient& client, Method method, std::string path)
{
    // The request is built first, because the next line moves the path away into the route.
    auto request = client.authed_request(method, path);
    return Call { std::move(path), std::move(request) };
}

Call anonymous_call(const ApiClient& client, Method method, std::string path)
{
    platform::http::Request request;
    request.method = method;
    request.url = client.url_for(path);
    return Call { std::move(path), std::move(request) };
}

// Number 12 with suffix "/files" gives the route "/github/pr/12/files"; owner and repository
// travel in the query, so the reported route does not contain them.
Result<Call> pull_request_call(const ApiClient& client, Method method, std::string_view owner, std::string_view repo,
    std::uint64_t number, std::string_view suffix)
{
    TRY(check_repository(owner, repo));
    auto call = authed_call(client, method, fmt::format("/github/pr/{}{}", number, suffix));
    call.query("org", std::string(owner)).query("repo", std::string(repo));
    return call;
}

Result<platform::http::Response> transmit(const ApiClient& client, const Call& call)
{
    auto response = TRY(client.http_client().send(call.request));
    // Reported before any mapping, so refused calls are counted with their status as well.
    ApiClient::record_http_status(platform::http::method_name(call.request.method), call.route, response.status);
    return response;
}

ApiResult<void> map_status(const platform::http::Response& response, StatusMapping mapping)
{
    if (response.is_success())
        return {};
    // A 401 under the two Without401 mappings is not caught here and falls through to the same
    // handling as any other failure.
    bool unauthorized
        = response.status == 401 && (mapping == StatusMapping::Plain || mapping == StatusMapping::ApiErrors);
    if (unauthorized)
        return platform::fail("unauthorized");
    if (mapping == StatusMapping::ApiErrors || mapping == StatusMapping::ApiErrorsWithout401)
        return std::unexpected(ApiClient::api_error_from_response(response));
    return platform::fail("unexpected status: " + platform::http::status_text(response.status));
}

// Fails in two ways: with the HTTP client's error when no response came, or with the mapped error
// for a status outside 2xx.
ApiResult<platform::http::Response> send(const ApiClient& client, const Call& call, StatusMapping mapping)
{
    auto response = TRY(transmit(client, call));
    TRY(map_status(response, mapping));
    return response;
}

} // namespace workspace::api::detail
