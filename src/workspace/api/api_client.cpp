/*
 * Sets up the backend client and holds the pieces its endpoint operations share. create() passes
 * API_BASE_URL through resolve_api_base_url() to with_base_url(), which builds the HTTP client
 * with the user agent. authed_request() joins the URL with url_for() and reads the token through
 * bearer_token(), so a token set later does not change a request already built. The two static
 * functions turn a received status into telemetry and a failure response into an ApiCallError.
 * Copies of a client hold the same TokenSlot, and its mutex is taken for each read or write of the
 * token.
 */
#include "workspace/api/api_client.h"

#include "platform/http/status.h"
#include "workspace/core/build_target.h"
#include "workspace/core/build_version.h"
#include "workspace/core/unicode_text.h"
#include "workspace/telemetry/sentry_context.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace workspace::api {

namespace http = platform::http;

// Copying a client copies only the pointer to this slot. The mutex guards `token`; take it before
// touching the value.
struct ApiClient::TokenSlot {
    mutable std::mutex mutex;
    std::optional<std::string> token;
};

std::string resolve_api_base_url(const char* environment_value)
{
    std::string base(kDefaultApiBaseUrl);
    if (environment_value && is_valid_utf8(environment_value))
        base = environment_value;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

std::string api_user_agent()
{
    return fmt::format("Norla-Desktop/{} ({}; {})", app_update::resolved_build_version(app_update::kPackageVersion),
        kBuildTargetOs, kBuildTargetArch);
}

ApiClient::ApiClient(std::string base_url, http::Client http)
    : base_url_(std::move(base_url))
    , http_(std::move(http))
    , token_(std::make_shared<TokenSlot>())
{
}

ApiClient ApiClient::create()
{
    auto client = with_base_url(resolve_api_base_url(std::getenv("API_BASE_URL")));
    // create() returns a plain client and so has no way to report an error; a failed set-up ends
    // the process here.
    if (!client) {
        std::fprintf(stderr, "failed to build api client: %s\n", client.error().to_string().c_str());
        std::abort();
    }
    return std::move(*client);
}

Result<ApiClient> ApiClient::with_base_url(std::string base_url)
{
    // Callers may come here without resolve_api_base_url(), so the slashes are stripped again;
    // url_for() adds its own.
    while (!base_url.empty() && base_url.back() == '/')
        base_url.pop_back();
    // Defaults of the HTTP client are the service's: 30 s to the response, 30 s for a body,
    // at most 10 redirects, in-memory cookies.
    http::ClientOptions options;
    options.user_agent = api_user_agent();
    auto http = TRY(http::Client::create(std::move(options)));
    return ApiClient(std::move(base_url), std::move(http));
}

void ApiClient::set_bearer_token(std::string token)
{
    std::lock_guard lock(token_->mutex);
    token_->token = std::move(token);
}

void ApiClient::clear_bearer_token()
{
    std::lock_guard lock(token_->mutex);
    token_->token.reset();
}

std::optional<std::string> ApiClient::bearer_token() const
{
    std::lock_guard lock(token_->mutex);
    // The copy is made while the lock is still held, so a later set or clear cannot change what
    // the caller got.
    return token_->token;
}

std::string ApiClient::url_for(std::string_view path) const
{
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    return base_url_ + "/" + std::string(path);
}

http::Request ApiClient::authed_request(http::Method method, std::string_view path) const
{
    http::Request request;
    request.method = method;
    request.url = url_for(path);
    // Copy under the lock, send without it.
    if (auto token = bearer_token())
        request.add_header("Authorization", "Bearer " + *token);
    return request;
}

void ApiClient::record_http_status(std::string_view method, std::string_view route, std::uint16_t status)
{
    if (status < 400 && status != 401)
        return;
    sentry_context::Data data {
        { "method", std::string(method) },
        { "route", std::string(route) },
        { "status", status },
    };
    if (status == 401) {
        sentry_context::record_expected_error("api.http", "unauthorized", std::move(data));
        return;
    }
    sentry_context::capture_unexpected_error(
        "api.http", Error(fmt::format("unexpected HTTP status {}", status)), std::move(data));
}

ApiCallError ApiClient::api_error_from_response(const http::Response& response)
{
    std::string message = "unexpected status: " + http::status_text(response.status);
    if (response.body) {
        if (auto body = platform::json::read<ApiErrorResponse>(*response.body))
            message = std::move(body->error);
    }
    return ApiCallError(ApiError { response.status, std::move(message) });
}

} // namespace workspace::api
