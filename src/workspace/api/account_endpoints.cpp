// Sign-in, account and application operations of the backend client.

#include "workspace/api/api_call.h"

namespace workspace::api {

using detail::Method;
using detail::StatusMapping;

// Sends nothing. It only builds the address where sign-in starts; the code that comes out of it
// goes to exchange_code_for_token.
std::string ApiClient::sign_in_with_github() const
{
    return url_for("/auth/desktop/start");
}

// The token is returned, not stored: the client keeps whatever token it had until set_bearer_token
// is called.
ApiResult<std::string> ApiClient::exchange_code_for_token(std::string_view code) const
{
    auto call = detail::anonymous_call(*this, Method::Post, "/auth/exchange");
    call.json(detail::JsonBody().text("code", code));
    auto response = TRY(detail::send(*this, call, StatusMapping::PlainWithout401));
    return TRY(detail::read_body<ExchangeCodeResponse>(response)).token;
}

ApiResult<std::optional<User>> ApiClient::fetch_me() const
{
    auto call = detail::authed_call(*this, Method::Get, "/users/me");
    // Uses transmit and not send, because send would turn the 401 into an error before it could be
    // read as signed out.
    auto response = TRY(detail::transmit(*this, call));
    // A token the service no longer accepts reads as signed out.
    if (response.status == 401)
        return std::nullopt;
    TRY(detail::map_status(response, StatusMapping::PlainWithout401));
    return TRY(detail::read_body<User>(response));
}

// Not const, since it drops the token, and copies of the client lose it too.
ApiResult<void> ApiClient::sign_out()
{
    auto call = detail::authed_call(*this, Method::Post, "/api/auth/sign-out");
    // An empty builder still sends a body, "{}".
    call.json(detail::JsonBody());
    // No TRY here: returning early on a failed connection would skip clearing the token.
    auto response = detail::transmit(*this, call);
    // Signing out must never leave the token behind, whatever the service did.
    clear_bearer_token();
    if (!response)
        return std::unexpected(std::move(response).error());
    return detail::map_status(*response, StatusMapping::PlainWithout401);
}

// Nothing is checked before sending, so an empty title goes out and the service's refusal comes
// back as an ApiError, while a 401 reads "unauthorized".
ApiResult<void> ApiClient::submit_feedback(
    std::string_view type, std::string_view title, std::string_view description) const
{
    auto call = detail::authed_call(*this, Method::Post, "/feedback");
    call.json(detail::JsonBody().text("type", type).text("title", title).text("description", description));
    TRY(detail::send(*this, call, StatusMapping::ApiErrors));
    return {};
}

ApiResult<void> ApiClient::submit_crash_report(const StartupCrashReport& report) const
{
    auto call = detail::authed_call(*this, Method::Post, "/crash-reports");
    // The report is a JSON record already, so it is written whole instead of key by key.
    call.request.set_json_body(platform::json::write(report));
    // With this mapping a 401 stays an ApiError with its status instead of becoming
    // "unauthorized".
    TRY(detail::send(*this, call, StatusMapping::ApiErrorsWithout401));
    return {};
}

// Carries no token, so the check also works when signed out.
ApiResult<DesktopUpdateCheckResponse> ApiClient::check_desktop_update(
    std::string_view current_version, std::string_view platform, std::string_view arch) const
{
    auto call = detail::anonymous_call(*this, Method::Post, "/desktop/update/check");
    call.json(detail::JsonBody().text("currentVersion", current_version).text("platform", platform).text("arch", arch));
    auto response = TRY(detail::send(*this, call, StatusMapping::PlainWithout401));
    return TRY(detail::read_body<DesktopUpdateCheckResponse>(response));
}

} // namespace workspace::api
